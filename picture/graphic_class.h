#pragma once
// A reference to a picture kind: its name, a factory for an empty instance and
// the kind it derives from, so that registries can ask "is or derives from".
#include <string>

class TGraphic;

struct TGraphicClassInfo {
    const char* Name;
    const TGraphicClassInfo* Parent;
    TGraphic* (*Factory)(const TGraphicClassInfo* self); // nullptr for an abstract kind

    bool InheritsFrom(const TGraphicClassInfo* other) const {
        for (const TGraphicClassInfo* c = this; c != nullptr; c = c->Parent)
            if (c == other)
                return true;
        return false;
    }
    TGraphic* Create() const { return Factory ? Factory(this) : nullptr; }
    std::string ClassName() const { return Name; }
};

using TGraphicClass = const TGraphicClassInfo*;

// Inside a class body: gives the class its class reference.
#define PELORIM_GRAPHIC_CLASS(Name)                                                                          \
  public:                                                                                                    \
    static TGraphicClass StaticClass();                                                                      \
    TGraphicClass ClassType() const override {                                                               \
        return StaticClass();                                                                                \
    }                                                                                                        \
                                                                                                             \
  private:

// In one source file: defines the class reference of a creatable kind.
#define PELORIM_DEFINE_GRAPHIC_CLASS(Name, Parent)                                                           \
    TGraphicClass Name::StaticClass() {                                                                      \
        static const TGraphicClassInfo info{#Name, Parent::StaticClass(),                                    \
                                            [](TGraphicClass) -> TGraphic* { return new Name; }};            \
        return &info;                                                                                        \
    }

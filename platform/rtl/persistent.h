#pragma once
// Persistent objects: assignment between compatible objects and the binary
// properties a stored form carries.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/streams.h"

class TFiler;

class TPersistent {
  public:
    virtual ~TPersistent() = default;
    virtual const char* ClassName() const { return "TPersistent"; }

    // Asks source to assign itself to this object; fails with EConvertError unless it can.
    virtual void Assign(TPersistent* source);
    // Fails with EConvertError "Cannot assign a %s to a %s".
    virtual void AssignTo(TPersistent* dest);
    virtual void DefineProperties(TFiler& filer);
};

// Declares properties that are stored as blocks of bytes.
class TFiler {
  public:
    using ReadProc = std::function<void(TStream&)>;
    using WriteProc = std::function<void(TStream&)>;

    explicit TFiler(TPersistent* ancestor = nullptr) : FAncestor(ancestor) {}
    virtual ~TFiler() = default;
    TPersistent* Ancestor() const { return FAncestor; }
    virtual void DefineBinaryProperty(const std::string& name, ReadProc readData, WriteProc writeData,
                                      bool hasData) = 0;

  private:
    TPersistent* FAncestor;
};

// Collects the binary properties an object has data for.
class TBinaryPropertyWriter : public TFiler {
  public:
    using TFiler::TFiler;
    void DefineBinaryProperty(const std::string& name, ReadProc, WriteProc writeData, bool hasData) override;
    const std::map<std::string, std::vector<std::byte>>& Properties() const { return FProperties; }

  private:
    std::map<std::string, std::vector<std::byte>> FProperties;
};

// Feeds stored binary properties back to the object that declares them.
class TBinaryPropertyReader : public TFiler {
  public:
    explicit TBinaryPropertyReader(std::map<std::string, std::vector<std::byte>> properties)
        : FProperties(std::move(properties)) {}
    void DefineBinaryProperty(const std::string& name, ReadProc readData, WriteProc, bool) override;

  private:
    std::map<std::string, std::vector<std::byte>> FProperties;
};

/*
 * Supplies the behaviour picture kinds share unless they override it. Files, stored properties and
 * comparison all end in LoadFromStream or SaveToStream, so a kind that implements those two gets
 * the rest. Changes go through Changed, which marks the graphic and then calls its listener.
 */
#include "picture/graphic.h"

#include <cstring>

TGraphicClass TGraphic::StaticClass() {
    static const TGraphicClassInfo info{"TGraphic", nullptr, nullptr};
    return &info;
}

// With an ancestor, the data is written only when it differs from the ancestor's; without one,
// only when the graphic is not empty.
void TGraphic::DefineProperties(TFiler& filer) {
    bool hasData;
    TPersistent* ancestor = filer.Ancestor();
    if (ancestor != nullptr) {
        auto* ancestorGraphic = dynamic_cast<TGraphic*>(ancestor);
        hasData = ancestorGraphic == nullptr || !Equals(ancestorGraphic);
    } else {
        hasData = !GetEmpty();
    }
    filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, hasData);
}

// The flag is set first, so the listener already sees Modified() as true. The listener receives
// this graphic, whatever sender was passed in.
void TGraphic::Changed(TPersistent*) {
    FModified = true;
    if (FOnChange)
        FOnChange(this);
}

void TGraphic::DrawTransparent(TCanvas* canvas, const TRect& rect, std::uint8_t) {
    Draw(canvas, rect);
}

bool TGraphic::Equals(TGraphic* graphic) {
    if (graphic == nullptr)
        return false;
    // Emptiness is settled before the kinds are compared, so two empty graphics of different kinds
    // are equal and an empty one is never serialised here.
    bool thisEmpty = GetEmpty();
    bool otherEmpty = graphic->GetEmpty();
    if (thisEmpty || otherEmpty)
        return thisEmpty && otherEmpty;
    if (ClassType() != graphic->ClassType())
        return false;
    // Equality means identical stored bytes, which costs a full save of both graphics.
    TMemoryStream mine;
    TMemoryStream theirs;
    WriteData(mine);
    graphic->WriteData(theirs);
    return mine.Size() == theirs.Size() &&
           std::memcmp(mine.Memory(), theirs.Memory(), static_cast<std::size_t>(mine.Size())) == 0;
}

HPALETTE TGraphic::GetPalette() {
    return nullptr;
}
bool TGraphic::GetTransparent() {
    return FTransparent;
}
void TGraphic::ReadData(TStream& stream) {
    LoadFromStream(stream);
}
void TGraphic::SetPalette(HPALETTE) {}

void TGraphic::SetTransparent(bool value) {
    if (value == FTransparent)
        return;
    FTransparent = value;
    Changed(this);
}

void TGraphic::WriteData(TStream& stream) {
    SaveToStream(stream);
}
bool TGraphic::GetSupportsPartialTransparency() {
    return false;
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

// The graphic passes through a state with the new width and the old height; a kind that cannot
// accept this has to override the method.
void TGraphic::SetSize(int width, int height) {
    SetWidth(width);
    SetHeight(height);
}

void TGraphic::Progress(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                        TRect& r, std::string& msg) {
    if (FOnProgress)
        FOnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// Setting true notifies the listener even if the flag was already set; clearing it is silent.
void TGraphic::SetModified(bool value) {
    if (value)
        Changed(this);
    else
        FModified = false;
}

/*
 * Separates the calls that users of a picture make from the virtual methods that a kind overrides:
 * Width() goes to GetWidth(), Empty() to GetEmpty(). A kind must supply drawing, size, stream and
 * clipboard methods, and inherits defaults for the others. ClassType ties an object to its class
 * reference, which is compared by address along the parent chain. Two callback slots, one for
 * changes and one for progress, connect a graphic to whoever holds it.
 */
#pragma once
// The abstract picture: every picture kind loads itself from a stream, reports
// its size, draws itself stretched into a rectangle and tells its owner when it
// changed or how far a long load has come.
#include <cstdint>
#include <functional>
#include <string>

#include "picture/graphic_class.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/persistent.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/types.h"

class TCanvas;

enum TProgressStage { psStarting, psRunning, psEnding };

using TNotifyEvent = std::function<void(TPersistent* sender)>;
using TProgressEvent = std::function<void(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone,
                                          bool redrawNow, TRect& r, std::string& msg)>;

class TGraphic : public TPersistent {
  public:
    TGraphic() = default;
    ~TGraphic() override = default;
    // A member-wise copy would also duplicate the callbacks, which may capture the holder of the
    // original. Contents are transferred with Assign instead.
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    static TGraphicClass StaticClass();
    virtual TGraphicClass ClassType() const = 0;
    // Relies on a pure virtual method, so it must not be called while the TGraphic constructor or
    // destructor is running.
    const char* ClassName() const override { return ClassType()->Name; }

    // Overridable operations, in the order of the contract.
    void DefineProperties(TFiler& filer) override;
    virtual void Changed(TPersistent* sender);
    virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
    virtual void DrawTransparent(TCanvas* canvas, const TRect& rect, std::uint8_t opacity);
    virtual bool Equals(TGraphic* graphic);
    virtual bool GetEmpty() = 0;
    virtual int GetHeight() = 0;
    virtual HPALETTE GetPalette();
    virtual bool GetTransparent();
    virtual int GetWidth() = 0;
    // Must accept exactly what WriteData produces. The default Equals compares WriteData output,
    // so an override should write the same bytes for the same picture.
    virtual void ReadData(TStream& stream);
    virtual void SetHeight(int value) = 0;
    virtual void SetPalette(HPALETTE value);
    virtual void SetTransparent(bool value);
    virtual void SetWidth(int value) = 0;
    virtual void WriteData(TStream& stream);
    virtual bool GetSupportsPartialTransparency();
    virtual void LoadFromFile(const std::string& fileName);
    virtual void SaveToFile(const std::string& fileName);
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) = 0;
    virtual void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) = 0;
    virtual void SetSize(int width, int height);
    virtual void Progress(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                          TRect& r, std::string& msg);

    // Properties.
    bool Empty() { return GetEmpty(); }
    // Not const, because a kind may do real work when measured, such as checking its image for the
    // first time, and that work can throw.
    int Width() { return GetWidth(); }
    int Height() { return GetHeight(); }
    bool Modified() const { return FModified; }
    void SetModified(bool value);
    HPALETTE Palette() { return GetPalette(); }
    bool PaletteModified() const { return FPaletteModified; }
    // Stores the flag only; unlike SetModified(true), it does not call Changed.
    void SetPaletteModified(bool value) { FPaletteModified = value; }
    bool Transparent() { return GetTransparent(); }
    bool SupportsPartialTransparency() { return GetSupportsPartialTransparency(); }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    // There is one slot, so this replaces the previous listener; an empty function turns
    // notification off.
    void SetOnChange(TNotifyEvent e) { FOnChange = std::move(e); }
    const TProgressEvent& OnProgress() const { return FOnProgress; }
    void SetOnProgress(TProgressEvent e) { FOnProgress = std::move(e); }

  protected:
    // Both callbacks are tested for being empty, but not for whether the objects they capture
    // still exist. An owner that captures itself has to outlive the graphic or clear them.
    TNotifyEvent FOnChange;
    TProgressEvent FOnProgress;
    bool FModified = false;
    bool FTransparent = false;
    bool FPaletteModified = false;
};

// Whether the object is a graphic of the given kind (or derives from it).
inline bool IsKind(const TPersistent* object, TGraphicClass kind) {
    // The cast yields null for a null object and for persistent objects that are not graphics, so
    // both give false.
    auto* g = dynamic_cast<const TGraphic*>(object);
    return g != nullptr && g->ClassType()->InheritsFrom(kind);
}

#pragma once
// The holder of one picture of any kind: loads a file by its extension, reads a
// stored picture by its class name, and tells its owner about every change.
#include <functional>
#include <memory>
#include <string>

#include "picture/graphic.h"

// A second listener told after OnChange (the picture adapter).
class IChangeNotifier {
  public:
    virtual ~IChangeNotifier() = default;
    virtual void Changed() = 0;
};

class TBitmap;
class TIcon;
class TMetafile;

class TPicture : public TPersistent {
  public:
    TPicture();
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    const char* ClassName() const override { return "TPicture"; }

    void LoadFromFile(const std::string& fileName);
    // As above, `prepare` getting the new picture once it has read the file
    // and before it is first measured (a thumbnailer aims an icon at the
    // thumbnail's size there, knowing the sizes of its images).
    void LoadFromFile(const std::string& fileName, const std::function<void(TGraphic&)>& prepare);
    void SaveToFile(const std::string& fileName);
    // A stream is always read and written as a bitmap. The kind is a template
    // argument so that this layer never needs the bitmap unit at link time:
    // callers that use these include "bitmap/bitmap.h".
    template <class Kind = TBitmap> void LoadFromStream(TStream& stream) {
        As<Kind>()->LoadFromStream(stream);
    }
    template <class Kind = TBitmap> void SaveToStream(TStream& stream) { As<Kind>()->SaveToStream(stream); }

    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* dest) override;
    void DefineProperties(TFiler& filer) override;
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);

    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(TGraphic* value);
    // The held graphic forced to the given kind: another kind is replaced by an empty one.
    TGraphic* ForceType(TGraphicClass graphicClass);
    // The held graphic as the given kind (replaced by an empty one of that kind
    // when it is another). The typed accessors below reach each kind through
    // its class reference, instantiated where the kind's header is included.
    template <class Kind> Kind* As() { return static_cast<Kind*>(ForceType(Kind::StaticClass())); }
    template <class Kind = TBitmap> Kind* Bitmap() { return As<Kind>(); }
    template <class Kind = TIcon> Kind* Icon() { return As<Kind>(); }
    template <class Kind = TMetafile> Kind* Metafile() { return As<Kind>(); }

    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    IChangeNotifier* PictureAdapter() const { return FNotify; }
    void SetPictureAdapter(IChangeNotifier* notifier) { FNotify = notifier; }
    void SetOnChange(TNotifyEvent e) { FOnChange = std::move(e); }
    void SetOnProgress(TProgressEvent e) { FOnProgress = std::move(e); }

    virtual void Changed(TPersistent* sender);
    virtual void Progress(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                          TRect& r, std::string& msg);

    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   TGraphicClass graphicClass);
    static void RegisterFileFormatRes(const std::string& extension, int descriptionResID,
                                      TGraphicClass graphicClass);
    static void UnregisterGraphicClass(TGraphicClass graphicClass);

  private:
    void HookProgress(TGraphic& graphic);
    void Hook(TGraphic& graphic);
    void Install(std::unique_ptr<TGraphic> graphic);

    std::unique_ptr<TGraphic> FGraphic;
    TNotifyEvent FOnChange;
    IChangeNotifier* FNotify = nullptr;
    TProgressEvent FOnProgress;
};

// The extension of a file name: the text after the last full stop, provided
// no folder separator follows it; empty when there is none.
std::string FileNameExtension(const std::string& fileName);
// The kind the registry reads a file as, by its extension; null when no kind
// has it.
TGraphicClass FindGraphicClassOfFile(const std::string& fileName);
// The same, raising EInvalidGraphic naming the extension when no kind has it.
TGraphicClass GraphicClassOfFile(const std::string& fileName);

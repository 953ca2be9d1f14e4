#pragma once
// The icon picture: keeps the icon file's bytes exactly as read, and only when
// its size, handle or drawing is first needed chooses one image of the file,
// turns it into a platform icon and caches that. Drawn at its own size, never
// stretched.
#include <cstdint>
#include <memory>

#include "bitmap/shared_image.h"
#include "picture/graphic.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/types.h"

// The icon's data and handle, shared between icons assigned from one another.
class TIconImage : public TSharedImage {
  public:
    HICON FHandle{};
    std::unique_ptr<TMemoryStream> FMemoryImage; // the icon file as read; null for a handle-only icon
    TPoint FSize;                                // of the handle made from the data; (0, 0) before

  protected:
    void FreeHandle() override;
};

class TIcon : public TGraphic {
    PELORIM_GRAPHIC_CLASS(TIcon)

  public:
    TIcon();
    ~TIcon() override;

    // --- TGraphic ---
    void AssignTo(TPersistent* dest) override;
    // A TIcon shares its image (handle included); nullptr empties the icon.
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() override;
    int GetHeight() override;
    int GetWidth() override;
    void SetHeight(int value) override;
    void SetTransparent(bool value) override;
    void SetWidth(int value) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;
    void SetSize(int width, int height) override;

    // The platform icon, built from the data on first use.
    HICON Handle() { return GetHandle(); }
    HICON GetHandle();
    // Takes ownership of the icon; the data is rebuilt from it when saved.
    void SetHandle(HICON value);
    bool HandleAllocated() const { return FImage != nullptr && static_cast<bool>(FImage->FHandle); }
    void HandleNeeded();
    void ImageNeeded();

    // The size the next handle aims at; (0, 0) means the system's icon size.
    TPoint RequestedSize() const { return FRequestedSize; }

    // The shared image, for code that checks sharing.
    const TIconImage* Image() const { return FImage; }

  private:
    void NewImage(HICON newHandle, std::unique_ptr<TMemoryStream> newImage);
    void RejectSizeChangeWithHandle() const;

    TIconImage* FImage = nullptr;
    TPoint FRequestedSize;
};

// The shared application icon an icon file of type 0 stands for.
HICON StockIcon();

// Module start-up: declares the "ico" default entry of the format registry.
void InitializeIconUnit();
void FinalizeIconUnit();

#pragma once
// The vector picture: enhanced metafiles, and placeable Windows metafiles
// converted into enhanced ones while they load. The picture is one platform
// metafile handle and its size in 0.01 mm, kept in a shared, copy-on-write
// image; drawing plays it into whatever rectangle it is given.
#include <cstdint>
#include <string>

#include "bitmap/shared_image.h"
#include "picture/graphic.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/streams.h"

class TMetafileImage : public TSharedImage {
  public:
    ~TMetafileImage() override;

    HENHMETAFILE FHandle{}; // always the enhanced form; 0 when there is none
    int FWidth = 0;         // 0.01 mm
    int FHeight = 0;
    HPALETTE FPalette{}; // from the metafile's own entries, made on first need
    WORD FInch = 0;      // units per inch of a placeable header; 0 otherwise
    int FTempWidth = 0;  // pixels asked for while there is neither handle nor inch
    int FTempHeight = 0;

    // FWidth and FHeight from a header's frame (right - left, bottom - top),
    // wrapping as 32-bit arithmetic does: a header may hold any value.
    void SetFrameSize(const RECTL& frame);

  protected:
    void FreeHandle() override {}
};

// The 22-byte header in front of a placeable Windows metafile.
#pragma pack(push, 2)
struct TMetafileHeader {
    DWORD Key;
    std::int16_t Handle;
    std::int16_t Left, Top, Right, Bottom; // the picture's box in metafile units
    WORD Inch;
    DWORD Reserved;
    WORD CheckSum;
};
#pragma pack(pop)
static_assert(sizeof(TMetafileHeader) == 22);

constexpr DWORD WMFKey = 0x9AC6CDD7;

// Exclusive or of the ten 16-bit words before CheckSum.
WORD ComputeAldusChecksum(const TMetafileHeader& header);

// The screen's vertical pixels per inch, read when the metafile unit starts.
extern int ScreenLogPixels;

class TMetafile : public TGraphic {
    PELORIM_GRAPHIC_CLASS(TMetafile)

  public:
    TMetafile();
    ~TMetafile() override;

    // A TMetafile (or nullptr) shares its image; other kinds assign themselves.
    void Assign(TPersistent* source) override;

    // --- TGraphic ---
    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() override;
    int GetHeight() override;
    HPALETTE GetPalette() override;
    int GetWidth() override;
    void ReadData(TStream& stream) override;
    void SetHeight(int value) override;
    void SetTransparent(bool value) override;
    void SetWidth(int value) override;
    void WriteData(TStream& stream) override;
    void SaveToFile(const std::string& fileName) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;
    void SetSize(int width, int height) override;

    void Clear();
    // The enhanced-metafile handle; SetHandle takes ownership, ReleaseHandle
    // hands it to the caller.
    HENHMETAFILE Handle() const;
    void SetHandle(HENHMETAFILE value);
    HENHMETAFILE ReleaseHandle();
    bool HandleAllocated() const;

    bool Enhanced() const { return FEnhanced; }
    void SetEnhanced(bool value) { FEnhanced = value; }
    int MMWidth() const;
    int MMHeight() const;
    void SetMMWidth(int value);
    void SetMMHeight(int value);
    WORD Inch() const;
    void SetInch(WORD value);
    // The two parts of the metafile's description; empty when it has none.
    std::string CreatedBy() const;
    std::string Description() const;

    const TMetafileImage* Image() const { return FImage; }

  private:
    bool TestEMF(TStream& stream);
    void ReadEMFStream(TStream& stream);
    void ReadWMFStream(TStream& stream, std::int64_t length);
    void Loaded();
    void NewImage();
    void UniqueImage();
    ENHMETAHEADER HandleHeader() const;
    std::string DescriptionPart(int index) const;

    TMetafileImage* FImage = nullptr;
    bool FEnhanced = true;
};

// Unit start-up: reads ScreenLogPixels and declares the "wmf" and "emf"
// registry entries (before the registry is first created).
void InitializeMetafileUnit();

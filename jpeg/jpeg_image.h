#pragma once
// The JPEG picture: keeps the compressed bytes exactly as read (shareable
// between pictures), reads only the header at load, and decodes into a
// TBitmap the first time pixels are needed.
#include <cstdint>
#include <memory>
#include <vector>

#include "bitmap/shared_image.h"
#include "picture/graphic.h"
#include "picture/graphic_errors.h"
#include "platform/gdi/gdi.h"
#include "platform/imaging/orientation.h"
#include "platform/rtl/streams.h"

class TBitmap;
struct TJPEGContext;
struct jpeg_common_struct;
struct jpeg_decompress_struct;

PELORIM_EXCEPTION(EJPEG, EInvalidGraphic);

enum TJPEGPerformance { jpBestQuality, jpBestSpeed };
enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };
enum TJPEGPixelFormat { jf24Bit, jf8Bit };
using TJPEGQualityRange = std::uint8_t; // 1..100

// The settings every new picture starts with.
struct TJPEGDefaults {
    TJPEGQualityRange CompressionQuality = 90;
    bool Grayscale = false;
    TJPEGPerformance Performance = jpBestQuality;
    TJPEGPixelFormat PixelFormat = jf24Bit;
    bool ProgressiveDisplay = false;
    bool ProgressiveEncoding = false;
    TJPEGScale Scale = jsFullSize;
    bool Smoothing = true;
};
extern TJPEGDefaults JPEGDefaults;

// Chooses the default pixel format from the screen: 8-bit output on screens
// of 256 colours or fewer, where the library's quantizer beats the blit's.
void InitDefaults();

// The compressed bytes and what the header told about them.
class TJPEGData : public TSharedImage {
  public:
    std::unique_ptr<TMemoryStream> FData; // nil until bytes are loaded
    // The picture as it is shown: a camera's Exif orientation swaps the
    // stored width and height when it turns the picture a quarter.
    int FHeight = 0;
    int FWidth = 0;
    bool FGrayscale = false;
    imaging::Orientation FOrientation = imaging::Orientation::TopLeft;
    std::vector<std::uint8_t> FColourProfile; // embedded ICC profile; empty without one

  protected:
    void FreeHandle() override {}
};

class TJPEGImage : public TGraphic {
    PELORIM_GRAPHIC_CLASS(TJPEGImage)

  public:
    TJPEGImage();
    ~TJPEGImage() override;

    // --- TGraphic ---
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* dest) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool Equals(TGraphic* graphic) override;
    bool GetEmpty() override;
    int GetHeight() override;
    HPALETTE GetPalette() override;
    int GetWidth() override;
    void ReadData(TStream& stream) override;
    void SetHeight(int value) override;
    // Takes ownership of the palette.
    void SetPalette(HPALETTE value) override;
    void SetWidth(int value) override;
    void WriteData(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

    // Decodes when needed; nil when there is neither data nor a bitmap.
    TBitmap* GetBitmap();
    void DIBNeeded() { GetBitmap(); }
    // Makes compressed data from the bitmap when there is none.
    void JPEGNeeded();
    void Compress();

    bool Grayscale() const { return FGrayScale || FImage->FGrayscale; }
    void SetGrayscale(bool value);
    TJPEGPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TJPEGPixelFormat value);
    TJPEGPerformance Performance() const { return FPerformance; }
    void SetPerformance(TJPEGPerformance value);
    TJPEGScale Scale() const { return FScale; }
    void SetScale(TJPEGScale value);
    bool Smoothing() const { return FSmoothing; }
    void SetSmoothing(bool value);
    // Read by the next decode only.
    bool ProgressiveDisplay() const { return FProgressiveDisplay; }
    void SetProgressiveDisplay(bool value) { FProgressiveDisplay = value; }
    bool ProgressiveEncoding() const { return FProgressiveEncoding; }
    void SetProgressiveEncoding(bool value) { FProgressiveEncoding = value; }
    TJPEGQualityRange CompressionQuality() const { return FQuality; }
    void SetCompressionQuality(TJPEGQualityRange value) { FQuality = value; }

    // The shared data object, for code that checks sharing (tests, Equals).
    const TJPEGData* Data() const { return FImage; }

  private:
    friend void InitDecompressor(TJPEGImage* image, TJPEGContext& jc);
    friend void ProgressCallback(jpeg_common_struct* cinfo);

    void ReadStream(std::int64_t size, TStream& stream);
    void ReadHeader();
    void NewImage();
    void NewBitmap();
    void FreeBitmap();
    void CalcOutputDimensions();
    void DecodeInto(TJPEGContext& jc);
    void FinishDecodedPixels(const TJPEGContext& jc);
    void InstallColormapPalette(const TJPEGContext& jc, bool generatePalette);
    void DecodeRows(TJPEGContext& jc);
    void ProgressiveDisplayLoop(TJPEGContext& jc, bool generatePalette);
    void NotifyDecode(TProgressStage stage, std::uint8_t percentDone, bool redrawNow);

    TJPEGData* FImage = nullptr;
    std::unique_ptr<TBitmap> FBitmap;
    int FScaledWidth = 0;
    int FScaledHeight = 0;
    HPALETTE FTempPal{};
    bool FSmoothing = true;
    bool FGrayScale = false;
    TJPEGPixelFormat FPixelFormat = jf24Bit;
    TJPEGQualityRange FQuality = 90;
    bool FProgressiveDisplay = false;
    bool FProgressiveEncoding = false;
    TJPEGPerformance FPerformance = jpBestQuality;
    TJPEGScale FScale = jsFullSize;
    bool FNeedRecalc = false;
};

// Module start-up: defaults, then the "jpeg" and "jpg" registrations.
void InitializeJPEGUnit();
void FinalizeJPEGUnit();

#pragma once
// The codec picture: any container the imaging codecs recognise from its
// bytes (TIFF, PNG, JPEG, GIF, BMP, WebP), first frame only. Loading keeps the
// bytes and decodes once; the first drawing makes a 32-bit copy with alpha,
// which is then blended into every rectangle it is drawn to.
#include <memory>

#include "formats/codec_bytes_stream.h"
#include "picture/graphic.h"
#include "platform/imaging/imaging.h"
#include "platform/rtl/streams.h"

class TBitmap;

enum TWICImageFormat { wifBmp, wifPng, wifJpeg, wifGif, wifTiff, wifWMPhoto, wifOther };

using TWICContainerFormat = imaging::ContainerId;
// The decoded image; holders share it, its pixels never change.
using TWICBitmapHandle = std::shared_ptr<imaging::Bitmap>;

class TWICImage : public TGraphic {
    PELORIM_GRAPHIC_CLASS(TWICImage)

  public:
    TWICImage();
    ~TWICImage() override;

    // --- TGraphic ---
    void AssignTo(TPersistent* dest) override;
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() override;
    int GetHeight() override;
    int GetWidth() override;
    void SetHeight(int value) override;
    void SetWidth(int value) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

    TWICBitmapHandle GetHandle() const { return FWicBitmap; }
    TWICBitmapHandle Handle() const { return GetHandle(); }
    void SetHandle(TWICBitmapHandle value);

    TWICImageFormat ImageFormat() const { return FImageFormat; }
    void SetImageFormat(TWICImageFormat value);
    TWICContainerFormat EncoderContainerFormat() const { return FEncoderContainerFormat; }
    void SetEncoderContainerFormat(const TWICContainerFormat& value);

    // The factory every codec picture alive shares; null when none is alive
    // or the codecs could not be set up.
    static imaging::Factory* ImagingFactory() { return FImagingFactory; }

  private:
    void RequireBitmap();
    void CreateWicBitmap();
    // The 32-bit premultiplied section the copy is made of, sharing the
    // decoded pixels when they already read that way.
    HBITMAP SectionForCopy(std::shared_ptr<TBitmap>& keeper);
    imaging::Factory& Factory() const;
    std::span<const std::uint8_t> DataBytes() const;

    static imaging::Factory* FImagingFactory;

    unsigned FWidth = 0;
    unsigned FHeight = 0;
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TCodecBytesStream> FData;
    TWICBitmapHandle FWicBitmap;
    TWICImageFormat FImageFormat = wifBmp;
    TWICContainerFormat FEncoderContainerFormat;
    bool FFormatChanged = false;
    bool FHoldsFactory = false; // this picture holds one of the factory's references
};

// Module start-up: the picture kind of the "tiff" and "tif" default entries.
void InitializeWICImageUnit();

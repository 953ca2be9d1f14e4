// libFuzzer target: any bytes as an enhanced metafile, validated and, when
// accepted, played onto a 32-bit surface and onto an 8-bit bitmap (the
// scratch path). Refusals are expected; crashes, overruns, hangs and leaks
// are not.
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/metafile_player.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void PlayOnSurface(HENHMETAFILE emf, const RECT& rect) {
    std::vector<std::uint32_t> pixels(48 * 32, 0x00808080);
    HDC dc = CreateSurfaceDC(pixels.data(), 48, 32, 48 * 4);
    PlayEnhMetaFile(dc, emf, &rect);
    DeleteDC(dc);
}

void PlayOnPalettedBitmap(HENHMETAFILE emf, const RECT& rect) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = 20;
    info.header.biHeight = 12; // bottom-up
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    for (int i = 0; i < 256; ++i)
        info.colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    PlayEnhMetaFile(dc, emf, &rect);
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Bitmaps inside records must fail at the allocation gate, well inside
    // the fuzzer's memory limit.
    SetMaxPictureBytes(std::size_t(1) << 22);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv); // text playback needs the font engine
    RegisterEnhMetaFilePlayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(size), data);
    if (!emf)
        return 0;
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(emf, sizeof header, &header);
    std::vector<WCHAR> description(GetEnhMetaFileDescription(emf, 0, nullptr));
    GetEnhMetaFileDescription(emf, UINT(description.size()), description.data());
    std::vector<PALETTEENTRY> palette(GetEnhMetaFilePaletteEntries(emf, 0, nullptr));
    GetEnhMetaFilePaletteEntries(emf, UINT(palette.size()), palette.data());
    PlayOnSurface(emf, RECT{0, 0, 47, 31});
    PlayOnSurface(emf, RECT{40, -3, 2, 30}); // mirrored
    PlayOnPalettedBitmap(emf, RECT{0, 0, 19, 11});
    DeleteEnhMetaFile(emf);
    return 0;
}

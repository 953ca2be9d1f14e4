// One bitmap as both the source and the destination of a call: whatever
// the rectangles share, the result is what the same call gives when it
// reads a copy of the source taken before it started.
#include "gdi_test_support.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>

using namespace gdi_test;

namespace {

class SameSurface : public GdiTest {};

constexpr int kWidth = 16, kHeight = 12;
// The source area every call reads: 6 x 5 pixels at (4, 3).
constexpr int kSx = 4, kSy = 3, kSw = 6, kSh = 5;

// A call that reads the source area from `src` and writes an area of `dst`
// whose origin is moved by (dx, dy) from the source area's.
struct Call {
    const char* name;
    std::function<void(HDC dst, HDC src, int dx, int dy)> run;
};

BLENDFUNCTION blend(BYTE constant, BYTE format) {
    return BLENDFUNCTION{AC_SRC_OVER, 0, constant, format};
}

std::vector<Call> calls(HBITMAP mask) {
    const auto stretch = [](int mode, int w, int h, DWORD rop) {
        return [=](HDC d, HDC s, int dx, int dy) {
            SetStretchBltMode(d, mode);
            StretchBlt(d, kSx + dx, kSy + dy, w, h, s, kSx, kSy, kSw, kSh, rop);
        };
    };
    return {
        {"BitBlt SRCCOPY",
         [](HDC d, HDC s, int dx, int dy) { BitBlt(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx, kSy, SRCCOPY); }},
        {"BitBlt SRCINVERT", [](HDC d, HDC s, int dx,
                                int dy) { BitBlt(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx, kSy, SRCINVERT); }},
        {"BitBlt PSDPxax", [](HDC d, HDC s, int dx,
                              int dy) { BitBlt(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx, kSy, 0x00B8074A); }},
        {"StretchBlt mirrored", stretch(COLORONCOLOR, -kSw, -kSh, SRCCOPY)},
        {"StretchBlt mirrored across", stretch(COLORONCOLOR, -kSw, kSh, SRCCOPY)},
        {"StretchBlt enlarged", stretch(COLORONCOLOR, 9, 7, SRCCOPY)},
        // The source area given from its far corner: read the other way round.
        {"StretchBlt from a mirrored source",
         [](HDC d, HDC s, int dx, int dy) {
             SetStretchBltMode(d, COLORONCOLOR);
             StretchBlt(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx + kSw, kSy + kSh, -kSw, -kSh, SRCCOPY);
         }},

        {"StretchBlt shrunk", stretch(COLORONCOLOR, 4, 3, SRCCOPY)},
        {"StretchBlt shrunk, black on white", stretch(BLACKONWHITE, 4, 3, SRCCOPY)},
        {"StretchBlt shrunk, white on black, SRCAND", stretch(WHITEONBLACK, 4, 3, SRCAND)},
        {"StretchBlt enlarged across, shrunk down, black on white", stretch(BLACKONWHITE, 9, 3, SRCCOPY)},
        {"StretchBlt halftone enlarged", stretch(HALFTONE, 9, 7, SRCCOPY)},
        {"StretchBlt halftone shrunk", stretch(HALFTONE, 4, 3, SRCCOPY)},
        {"StretchBlt halftone, SRCPAINT", stretch(HALFTONE, 9, 7, SRCPAINT)},
        {"MaskBlt",
         [mask](HDC d, HDC s, int dx, int dy) {
             MaskBlt(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx, kSy, mask, 1, 2, 0xCCAA0029);
         }},
        {"AlphaBlend per pixel",
         [](HDC d, HDC s, int dx, int dy) {
             AlphaBlend(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx, kSy, kSw, kSh, blend(255, AC_SRC_ALPHA));
         }},
        {"AlphaBlend per pixel and constant, enlarged",
         [](HDC d, HDC s, int dx, int dy) {
             AlphaBlend(d, kSx + dx, kSy + dy, 9, 7, s, kSx, kSy, kSw, kSh, blend(100, AC_SRC_ALPHA));
         }},
        {"AlphaBlend constant, shrunk",
         [](HDC d, HDC s, int dx, int dy) {
             AlphaBlend(d, kSx + dx, kSy + dy, 4, 3, s, kSx, kSy, kSw, kSh, blend(77, 0));
         }},
        {"TransparentBlt",
         [](HDC d, HDC s, int dx, int dy) {
             TransparentBlt(d, kSx + dx, kSy + dy, kSw, kSh, s, kSx, kSy, kSw, kSh, RGB(0, 0, 0));
         }},
        {"TransparentBlt enlarged",
         [](HDC d, HDC s, int dx, int dy) {
             TransparentBlt(d, kSx + dx, kSy + dy, 9, 7, s, kSx, kSy, kSw, kSh, RGB(0, 0, 0));
         }},
        {"PlgBlt turned a quarter",
         [](HDC d, HDC s, int dx, int dy) {
             // The area's top edge runs down its left side, its left edge along the top.
             const POINT corners[3] = {
                 {kSx + dx, kSy + dy}, {kSx + dx, kSy + dy + kSw}, {kSx + dx + kSh, kSy + dy}};
             PlgBlt(d, corners, s, kSx, kSy, kSw, kSh, nullptr, 0, 0);
         }},
        {"PlgBlt masked",
         [mask](HDC d, HDC s, int dx, int dy) {
             const POINT corners[3] = {
                 {kSx + dx, kSy + dy}, {kSx + dx + kSw, kSy + dy}, {kSx + dx, kSy + dy + kSh}};
             PlgBlt(d, corners, s, kSx, kSy, kSw, kSh, mask, 0, 0);
         }},
    };
}

// Pixels whose colours carry a few exact values (black for the transparent
// colour, both mask colours, alpha 0 and 255) among random ones.
void fillPixels(const Dib& dib, int bytes, std::mt19937& random) {
    for (int i = 0; i < bytes; ++i)
        dib.bits[i] = BYTE(random());
    for (int i = 0; i + 4 <= bytes; i += 12)
        std::memset(dib.bits + i, random() % 2 ? 0x00 : 0xFF, 4);
}

TEST_F(SameSurface, EveryCallGivesWhatACopyOfTheSourceGives) {
    std::mt19937 random(7);
    std::vector<BYTE> maskBits(2 * kHeight);
    for (BYTE& m : maskBits)
        m = BYTE(random());
    HBITMAP mask = CreateBitmap(kWidth, kHeight, 1, 1, maskBits.data());
    HBRUSH brush = CreateSolidBrush(RGB(0x5A, 0xC3, 0x3C));
    // Moves by one pixel each way, diagonally, in place, by all but one
    // column or row, so that a single one is shared, and by the whole area,
    // so that none is (the rows just above or below, or the same rows).
    const POINT moves[] = {{1, 0},       {-1, 0},      {0, 1},       {0, -1},     {3, 2},
                           {-3, 2},      {2, -3},      {-2, -3},     {0, 0},      {kSw - 1, 0},
                           {1 - kSw, 0}, {0, kSh - 1}, {0, 1 - kSh}, {0, kSh},    {0, -kSh},
                           {kSw, 0},     {-kSw, 1},    {kSw, kSh},   {0, kSh + 2}};
    // The source is the destination's own DC, or a surface DC over its
    // memory (for a bottom-up bitmap one that sees its rows the other way up).
    struct Layout {
        int bpp;
        bool topDown;
        bool surfaceView = false;
    };
    for (const Call& call : calls(mask)) {
        bool drew = false; // a call that failed on every input would prove nothing
        for (Layout layout :
             {Layout{32, true}, Layout{32, false}, Layout{24, false}, Layout{32, false, true}})
            for (bool fast : {true, false})
                for (POINT move : moves) {
                    pelorim::gdi::setFastPathsEnabled(fast);
                    const DibInfo info =
                        DibInfo::make(kWidth, layout.topDown ? -kHeight : kHeight, layout.bpp);
                    Dib shared = makeDib(info), expected = makeDib(info), source = makeDib(info);
                    const int bytes = shared.stride * kHeight;
                    fillPixels(shared, bytes, random);
                    std::memcpy(expected.bits, shared.bits, std::size_t(bytes));
                    std::memcpy(source.bits, shared.bits, std::size_t(bytes));
                    {
                        MemoryDc one(shared.handle), d(expected.handle), s(source.handle);
                        HDC view = layout.surfaceView
                                       ? CreateSurfaceDC(shared.bits, kWidth, kHeight, shared.stride)
                                       : HDC(one);
                        HDC copyView = layout.surfaceView
                                           ? CreateSurfaceDC(source.bits, kWidth, kHeight, source.stride)
                                           : HDC(s);
                        SelectObject(one, brush);
                        SelectObject(d, brush);
                        call.run(one, view, move.x, move.y);
                        call.run(d, copyView, move.x, move.y);
                        SelectObject(one, GetStockObject(WHITE_BRUSH));
                        SelectObject(d, GetStockObject(WHITE_BRUSH));
                        if (layout.surfaceView) {
                            DeleteDC(view);
                            DeleteDC(copyView);
                        }
                    }
                    drew = drew || std::memcmp(expected.bits, source.bits, std::size_t(bytes)) != 0;
                    EXPECT_EQ(std::memcmp(shared.bits, expected.bits, std::size_t(bytes)), 0)
                        << call.name << ", " << layout.bpp << " bits "
                        << (layout.topDown ? "top-down" : "bottom-up")
                        << (layout.surfaceView ? ", read through a surface DC" : "")
                        << (fast ? "" : ", generic path") << ", moved by (" << move.x << ", " << move.y
                        << ")";
                    for (HBITMAP h : {shared.handle, expected.handle, source.handle})
                        DeleteObject(h);
                }
        EXPECT_TRUE(drew) << call.name;
    }
    DeleteObject(brush);
    DeleteObject(mask);
}

// A surface over some rows of a bitmap's memory, as a surface DC sees them,
// read into the bitmap itself or written from it: whichever rows of memory
// the two share (one, a few, none when the rows are just next to each
// other, all when one holds the other), wherever the source area starts,
// partly outside its surface too, the result is what a copy of the memory
// taken before gives.
TEST_F(SameSurface, AViewOfPartOfTheMemoryReadsWhatWasThereBefore) {
    constexpr int kSide = 16;
    std::mt19937 random(11);
    struct View {
        int firstRow, rows; // of memory
    };
    // `rows` of the source from row `sy`, to (dx, dy); stretched to twice as many.
    const auto blit = [](HDC d, int dx, int dy, HDC s, int sy, int rows, bool stretched) {
        if (stretched) {
            SetStretchBltMode(d, COLORONCOLOR);
            StretchBlt(d, dx, dy, kSide, 2 * rows, s, 0, sy, kSide, rows, SRCCOPY);
        } else {
            BitBlt(d, dx, dy, kSide, rows, s, 0, sy, SRCCOPY);
        }
    };
    int compared = 0;
    for (const bool topDown : {true, false})
        for (const View view : {View{0, 1}, View{0, 4}, View{6, 4}, View{12, 4}, View{14, 2}, View{15, 1}})
            for (const bool intoView : {false, true})
                for (const bool stretched : {false, true})
                    for (int sy = -2; sy <= (intoView ? kSide : 2); sy += 2)
                        for (int dy = intoView ? -3 : -9; dy <= (intoView ? view.rows : kSide); ++dy)
                            for (const int dx : {-1, 0, 1}) {
                                const DibInfo info = DibInfo::make(kSide, topDown ? -kSide : kSide, 32);
                                Dib shared = makeDib(info), expected = makeDib(info), before = makeDib(info);
                                const int bytes = shared.stride * kSide;
                                fillPixels(shared, bytes, random);
                                std::memcpy(expected.bits, shared.bits, std::size_t(bytes));
                                std::memcpy(before.bits, shared.bits, std::size_t(bytes));
                                const std::size_t at =
                                    std::size_t(view.firstRow) * std::size_t(shared.stride);
                                {
                                    // Into the copy's view, from the picture as it was.
                                    MemoryDc one(shared.handle), other(expected.handle), old(before.handle);
                                    HDC oneView =
                                        CreateSurfaceDC(shared.bits + at, kSide, view.rows, shared.stride);
                                    HDC otherView = CreateSurfaceDC(expected.bits + at, kSide, view.rows,
                                                                    expected.stride);
                                    HDC oldView =
                                        CreateSurfaceDC(before.bits + at, kSide, view.rows, before.stride);
                                    const int rows = intoView ? 3 : view.rows;
                                    if (intoView) {
                                        blit(oneView, dx, dy, one, sy, rows, stretched);
                                        blit(otherView, dx, dy, old, sy, rows, stretched);
                                    } else {
                                        blit(one, dx, dy, oneView, sy, rows, stretched);
                                        blit(other, dx, dy, oldView, sy, rows, stretched);
                                    }
                                    for (HDC v : {oneView, otherView, oldView})
                                        DeleteDC(v);
                                }
                                EXPECT_EQ(std::memcmp(shared.bits, expected.bits, std::size_t(bytes)), 0)
                                    << (topDown ? "top-down" : "bottom-up") << ", memory rows "
                                    << view.firstRow << " to " << view.firstRow + view.rows
                                    << (intoView ? " written" : " read") << (stretched ? ", stretched" : "")
                                    << ", from row " << sy << " to (" << dx << ", " << dy << ")";
                                compared += std::memcmp(expected.bits, before.bits, std::size_t(bytes)) != 0;
                                for (HBITMAP h : {shared.handle, expected.handle, before.handle})
                                    DeleteObject(h);
                            }
    EXPECT_GT(compared, 0);
}

// Rows copied aside are the rows read, no more: a copy of the whole source
// could pass the picture limit where the rows the call reads do not.
TEST_F(SameSurface, OnlyTheRowsReadAreCopiedAside) {
    constexpr int kSide = 16;
    std::mt19937 random(5);
    const DibInfo info = DibInfo::make(kSide, -kSide, 32);
    Dib shared = makeDib(info), expected = makeDib(info), source = makeDib(info);
    const int bytes = shared.stride * kSide;
    fillPixels(shared, bytes, random);
    std::memcpy(expected.bits, shared.bits, std::size_t(bytes));
    std::memcpy(source.bits, shared.bits, std::size_t(bytes));
    // The last two rows turned upside down: the copy needs two rows of the sixteen.
    const auto turn = [](HDC d, HDC s) {
        SetStretchBltMode(d, COLORONCOLOR);
        return StretchBlt(d, 0, kSide, kSide, -2, s, 0, 14, kSide, 2, SRCCOPY);
    };
    {
        MemoryDc d(expected.handle), s(source.handle);
        ASSERT_TRUE(turn(d, s));
    }
    const std::size_t saved = MaxPictureBytes();
    SetMaxPictureBytes(std::size_t(bytes) / 2);
    BOOL drawn = FALSE;
    {
        MemoryDc one(shared.handle);
        drawn = turn(one, one);
    }
    SetMaxPictureBytes(saved);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(std::memcmp(shared.bits, expected.bits, std::size_t(bytes)), 0);
    for (HBITMAP h : {shared.handle, expected.handle, source.handle})
        DeleteObject(h);
}

} // namespace

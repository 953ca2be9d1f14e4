// The bitmap canvas: a memory DC over the bitmap, registered in one list so
// that the DCs can be given back after every window message.
#include <algorithm>
#include <mutex>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "picture/graphic_errors.h"

namespace {

// Creates a memory DC for a bitmap on demand and tracks it until it is freed. CreateHandle selects
// the bitmap and its palette into the DC and adds the canvas to a list; FreeContext undoes both.
// DeselectBitmap and FreeMemoryContexts walk a copy of that list, because the FreeContext calls
// they make erase entries from the list itself. The list lock is held just for the copy or the
// edit, not while another canvas is being locked.
std::recursive_mutex& CanvasListLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Every bitmap canvas whose memory DC currently exists.
std::vector<TBitmapCanvas*>& BitmapCanvasList() {
    static std::vector<TBitmapCanvas*> list;
    return list;
}

std::vector<TBitmapCanvas*> SnapshotOfCanvasList() {
    std::lock_guard guard(CanvasListLock());
    return BitmapCanvasList();
}

} // namespace

TBitmapCanvas::TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}

TBitmapCanvas::~TBitmapCanvas() {
    FreeContext();
}

void TBitmapCanvas::CreateHandle() {
    Lock();
    try {
        FBitmap->HandleNeeded();
        // GDI lets a bitmap be selected into one DC at a time, and bitmaps sharing this image may
        // have it selected in theirs, so those DCs go first.
        DeselectBitmap(FBitmap->FImage->FHandle);
        FBitmap->PaletteNeeded();
        HDC dc = GDICheck(CreateCompatibleDC(nullptr));
        const TBitmapImage& image = *FBitmap->FImage;
        if (image.FHandle)
            FOldBitmap = SelectObject(dc, image.FHandle);
        else
            FOldBitmap = {};
        if (image.FPalette) {
            FOldPalette = SelectPalette(dc, image.FPalette, TRUE);
            RealizePalette(dc);
        } else {
            FOldPalette = {};
        }
        FHandle = dc;
        {
            std::lock_guard guard(CanvasListLock());
            BitmapCanvasList().push_back(this);
        }
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
}

void TBitmapCanvas::FreeContext() {
    if (!FHandle)
        return;
    Lock();
    HDC dc = FHandle;
    // The DC must not hold the bitmap or palette when it is deleted, so the objects saved by
    // CreateHandle go back first.
    if (FOldBitmap)
        SelectObject(dc, FOldBitmap);
    if (FOldPalette)
        SelectPalette(dc, FOldPalette, TRUE);
    FOldBitmap = {};
    FOldPalette = {};
    SetHandle({});
    DeleteDC(dc);
    {
        std::lock_guard guard(CanvasListLock());
        auto& list = BitmapCanvasList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    Unlock();
}

void TBitmapCanvas::Changing() {
    FBitmap->Changing();
}

void TBitmapCanvas::Changed() {
    FBitmap->Changed(FBitmap);
}

void DeselectBitmap(HBITMAP bitmap) {
    if (!bitmap)
        return;
    // Matches on the handle, not on the TBitmap, since several bitmaps can share one image.
    for (TBitmapCanvas* canvas : SnapshotOfCanvasList()) {
        const TBitmapImage* image = canvas->Bitmap()->Image();
        if (image != nullptr && image->FHandle == bitmap)
            canvas->FreeContext();
    }
}

void FreeMemoryContexts() {
    for (TBitmapCanvas* canvas : SnapshotOfCanvasList()) {
        if (!canvas->TryLock())
            continue;
        canvas->FreeContext();
        canvas->Unlock();
    }
}

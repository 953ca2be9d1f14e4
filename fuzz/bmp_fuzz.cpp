// libFuzzer target: any bytes as a BMP file, then drawing whatever loaded and
// writing it back. Errors are expected; crashes, overruns and leaks are not.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "fuzz/fuzz_support.h"
#include "jpeg/jpeg_image.h"
#include "picture/canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A lying header must fail at the allocation gate, well inside the
    // fuzzer's memory limit.
    SetMaxPictureBytes(std::size_t(1) << 20);
    InitializeBitmapUnit();
    InitializeJPEGUnit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBytesStream stream(std::as_bytes(std::span(data, size)));
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    DrawOnSmallSurface(bitmap, 24, 16, Rect(3, 2, 5, 3));
    try {
        TMemoryStream written;
        bitmap.SaveToStream(written);
        if (bitmap.Height() > 0)
            bitmap.ScanLine(0);
    } catch (const Exception&) {
    }
    FreeMemoryContexts();
    return 0;
}

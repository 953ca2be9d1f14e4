// libFuzzer target: any bytes as an icon file, with the requested size taken
// from the input, then the handle built, the icon drawn, converted to a
// bitmap and written back. Errors are expected; crashes, reads outside the
// data and leaks are not.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "fuzz/fuzz_support.h"
#include "picture/canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

void ConvertAndSave(TIcon& icon) {
    try {
        TBitmap bitmap;
        bitmap.Assign(&icon);
        TIcon fromHandle;
        fromHandle.SetHandle(CopyIcon(icon.Handle()));
        TMemoryStream written;
        fromHandle.SaveToStream(written);
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A lying header must fail at the allocation gate, well inside the
    // fuzzer's memory limit.
    SetMaxPictureBytes(std::size_t(1) << 20);
    InitializeBitmapUnit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBytesStream stream(std::as_bytes(std::span(data, size)));
    TIcon icon;
    // The last byte, when it is not part of a plausible file, asks for a size.
    if (size > 0 && (data[size - 1] & 0x80))
        icon.SetSize(data[size - 1] & 0x3F, (data[size - 1] >> 1) & 0x1F);
    try {
        icon.LoadFromStream(stream);
        icon.Width();
        icon.Height();
    } catch (const Exception&) {
        return 0;
    }
    DrawOnSmallSurface(icon, 40, 40, Rect(-3, 5, 2, 9));
    ConvertAndSave(icon);
    FreeMemoryContexts();
    return 0;
}

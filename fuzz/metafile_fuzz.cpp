// libFuzzer target: any bytes as a metafile file (enhanced or placeable
// Windows format, decided by the content), then playing whatever loaded and
// writing it back. Errors are expected; crashes, hangs, overruns and leaks
// are not.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/metafile.h"
#include "fuzz/fuzz_support.h"
#include "picture/canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/metafile_player.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetMaxPictureBytes(std::size_t(1) << 20);
    SetScreenSize(640, 480);
    RegisterEnhMetaFilePlayer();
    InitializeMetafileUnit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBytesStream stream(std::as_bytes(std::span(data, size)));
    TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    metafile.Width();
    metafile.Height();
    metafile.CreatedBy();
    DrawOnSmallSurface(metafile, 32, 24, Rect(3, 2, 5, 3));
    try {
        TMemoryStream written;
        metafile.SaveToStream(written);
    } catch (const Exception&) {
    }
    return 0;
}

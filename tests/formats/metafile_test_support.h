// Shared helpers of the metafile picture's tests: loading bytes and a small
// enhanced metafile.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formats/metafile.h"
#include "tests/platform/gdi/metafiles/emf_builder.h"
#include "tests/platform/gdi/metafiles/wmf_builder.h"
#include "tests/test_files.h"

namespace metafile_test {

inline void LoadBytes(TGraphic& graphic, const std::vector<std::uint8_t>& bytes) {
    TBytesStream stream(std::as_bytes(std::span(bytes)));
    graphic.LoadFromStream(stream);
}

inline std::vector<std::uint8_t> StreamBytes(TMemoryStream& stream) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(stream.Memory());
    return {p, p + stream.Size()};
}

// An enhanced metafile with one rectangle, on a 1920 x 1080 pixel,
// 508 x 286 mm reference device.
inline std::vector<std::uint8_t> SmallEmf(RECTL frame = {0, 0, 21000, 29700},
                                          const std::u16string& description = u"",
                                          const std::vector<PALETTEENTRY>& palette = {}) {
    emf_test::EmfBuilder b(frame, {1920, 1080}, {508, 286}, description);
    b.add(EMR_RECTANGLE, emf_test::Fields().rect(0, 0, 100, 100));
    return b.finish(palette);
}

// A placeable Windows metafile: a window of 100 x 50 units filled by a red
// rectangle with a black frame.
inline wmf_test::WmfBuilder RedRectangle() {
    wmf_test::WmfBuilder b;
    b.Window(0, 0, 100, 50).Brush(0, 0x0000FF).Select(0).Pen(5, 0, 0).Select(1).Rectangle(0, 0, 101, 51);
    return b;
}

} // namespace metafile_test

// The object behind an enhanced-metafile handle: the validated bytes and the
// places of what the header points at. Playback keeps its parsed record list
// here too, made on first play and shared by copies of the handle.
#pragma once

#include "platform/gdi/gdi_internal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pelorim::gdi {

// Whatever the player makes of the records; the raster layer only keeps it.
struct EnhMetafilePlayList {
    virtual ~EnhMetafilePlayList() = default;
};

// Where things are in the bytes, as the validating walk found them.
struct EnhMetafileLayout {
    std::uint32_t headerSize = 0; // nSize of the header record
    std::uint32_t descriptionOffset = 0, descriptionChars = 0;
    std::uint32_t paletteOffset = 0, paletteEntries = 0; // inside the end record
    std::uint32_t recordCount = 0;                       // header to end record
    std::uint32_t endRecordOffset = 0;
};

struct EnhMetafileObject : GdiObject {
    EnhMetafileObject() : GdiObject(ObjectKind::EnhMetafile) {}
    std::vector<std::uint8_t> bytes; // the whole metafile, nBytes long
    EnhMetafileLayout layout;
    std::shared_ptr<const EnhMetafilePlayList> playList; // immutable once made
};

inline EnhMetafileObject* lookupEnhMetafile(HGDIOBJ h) {
    return lookup<EnhMetafileObject>(h, ObjectKind::EnhMetafile);
}

} // namespace pelorim::gdi

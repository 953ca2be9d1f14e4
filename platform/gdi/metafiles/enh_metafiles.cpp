// Enhanced-metafile handles: the whole record stream is walked once before a
// handle exists, so every later reader can trust the record boundaries, the
// description and the palette place.
#include "platform/gdi/metafiles/enh_metafile_object.h"
#include "platform/gdi/metafiles/little_endian.h"

#include <cstring>
#include <new>

namespace pelorim::gdi {
namespace {

// What the walk learns; false when the bytes break the stream's structure.
struct StreamLayout : EnhMetafileLayout {
    std::uint32_t totalBytes = 0;
};

constexpr std::size_t kSignatureOffset = 40, kBytesOffset = 48, kDescriptionCountOffset = 60,
                      kDescriptionOffsetOffset = 64;

bool readHeader(const BYTE* data, std::uint32_t size, StreamLayout& out) {
    if (size < ENHMETAHEADER_MIN_SIZE || readLe32(data, 0) != EMR_HEADER ||
        readLe32(data, kSignatureOffset) != ENHMETA_SIGNATURE)
        return false;
    const std::uint32_t headerSize = readLe32(data, 4);
    const std::uint32_t nBytes = readLe32(data, kBytesOffset);
    if (headerSize < ENHMETAHEADER_MIN_SIZE || headerSize % 4 != 0 || headerSize > nBytes || nBytes > size)
        return false;
    out.totalBytes = nBytes;
    out.headerSize = headerSize;
    const std::uint32_t chars = readLe32(data, kDescriptionCountOffset);
    const std::uint32_t offset = readLe32(data, kDescriptionOffsetOffset);
    if (chars != 0) {
        // Writers place the text inside the header record; some put it just
        // after. Anywhere inside the metafile is accepted, nothing beyond.
        if (offset < ENHMETAHEADER_MIN_SIZE || std::uint64_t(offset) + std::uint64_t(chars) * 2 > nBytes)
            return false;
        out.descriptionOffset = offset;
        out.descriptionChars = chars;
    }
    return true;
}

// The end record: nPalEntries, offPalEntries (from the record's start), nSizeLast.
bool readEndRecord(const BYTE* data, std::uint32_t at, std::uint32_t recordSize, StreamLayout& out) {
    if (recordSize < 16)
        return true; // a bare end record: no palette
    const std::uint32_t entries = readLe32(data, at + 8);
    const std::uint32_t offset = readLe32(data, at + 12);
    if (entries == 0)
        return true;
    if (offset < 8 || std::uint64_t(offset) + std::uint64_t(entries) * 4 > recordSize)
        return false;
    out.paletteOffset = at + offset;
    out.paletteEntries = entries;
    return true;
}

// Every record's size is a multiple of 4, at least 8 and inside the data;
// the walk ends at the end record. The header's nRecords is not checked:
// writers miscount it, and nothing depends on it.
bool walkRecords(const BYTE* data, StreamLayout& layout) {
    std::uint32_t at = 0;
    while (layout.totalBytes - at >= 8) {
        const std::uint32_t type = readLe32(data, at);
        const std::uint32_t recordSize = readLe32(data, at + 4);
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > layout.totalBytes - at)
            return false;
        ++layout.recordCount;
        if (type == EMR_EOF) {
            layout.endRecordOffset = at;
            return readEndRecord(data, at, recordSize, layout);
        }
        at += recordSize;
    }
    return false; // no end record
}

HENHMETAFILE makeHandle(const BYTE* data, std::uint32_t size, const EnhMetafileLayout& layout,
                        std::shared_ptr<const EnhMetafilePlayList> playList) {
    auto object = std::make_unique<EnhMetafileObject>();
    try {
        object->bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    object->layout = layout;
    object->playList = std::move(playList);
    return HENHMETAFILE(addObject(std::move(object)));
}

} // namespace
} // namespace pelorim::gdi

using namespace pelorim::gdi;

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    StreamLayout layout;
    if (!readHeader(data, size, layout) || !walkRecords(data, layout)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return makeHandle(data, layout.totalBytes, layout, nullptr);
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) {
    EnhMetafileObject* object = lookupEnhMetafile(metafile);
    if (!object)
        return 0;
    if (!header)
        return object->layout.headerSize;
    const UINT filled = std::min<UINT>(size, sizeof(ENHMETAHEADER));
    std::memset(header, 0, filled);
    std::memcpy(header, object->bytes.data(), std::min<UINT>(filled, object->layout.headerSize));
    return filled;
}

UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* buffer) {
    EnhMetafileObject* object = lookupEnhMetafile(metafile);
    if (!object)
        return 0;
    const UINT total = UINT(object->bytes.size());
    if (!buffer)
        return total;
    if (size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, object->bytes.data(), total);
    return total;
}

UINT GetEnhMetaFileDescription(HENHMETAFILE metafile, UINT chars, WCHAR* buffer) {
    EnhMetafileObject* object = lookupEnhMetafile(metafile);
    if (!object)
        return 0;
    if (!buffer)
        return object->layout.descriptionChars;
    const UINT n = std::min(chars, object->layout.descriptionChars);
    const BYTE* text = object->bytes.data() + object->layout.descriptionOffset;
    for (UINT i = 0; i < n; ++i)
        buffer[i] = WCHAR(text[2 * i] | (text[2 * i + 1] << 8));
    return n;
}

UINT GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, UINT count, PALETTEENTRY* entries) {
    EnhMetafileObject* object = lookupEnhMetafile(metafile);
    if (!object)
        return 0;
    if (!entries)
        return object->layout.paletteEntries;
    const UINT n = std::min(count, object->layout.paletteEntries);
    std::memcpy(entries, object->bytes.data() + object->layout.paletteOffset,
                std::size_t(n) * sizeof(PALETTEENTRY));
    return n;
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE metafile, const char* fileName) {
    EnhMetafileObject* object = lookupEnhMetafile(metafile);
    if (!object)
        return nullptr;
    if (fileName) {
        SetLastError(ERROR_INVALID_PARAMETER); // copies are made in memory only
        return nullptr;
    }
    return makeHandle(object->bytes.data(), std::uint32_t(object->bytes.size()), object->layout,
                      object->playList);
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    if (!lookupEnhMetafile(metafile))
        return FALSE;
    return removeObject(metafile) ? TRUE : FALSE;
}

// Walking the Windows-format records: sizes are counted in 16-bit words and
// nothing in the file is trusted beyond what lies inside the data.
#include "platform/gdi/metafiles/wmf_records.h"

namespace pelorim::gdi {

namespace {

std::uint16_t ReadU16(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint16_t(d[at] | (d[at + 1] << 8));
}
std::uint32_t ReadU32(std::span<const std::uint8_t> d, std::size_t at) {
    return ReadU16(d, at) | (std::uint32_t(ReadU16(d, at + 2)) << 16);
}

} // namespace

std::optional<WmfFile> ParseWmfRecords(std::span<const std::uint8_t> data) {
    if (data.size() < kWmfHeaderBytes)
        return std::nullopt;
    WmfFile file;
    WmfHeader& h = file.header;
    h.type = ReadU16(data, 0);
    h.headerWords = ReadU16(data, 2);
    h.version = ReadU16(data, 4);
    h.sizeWords = ReadU32(data, 6);
    h.objectCount = ReadU16(data, 10);
    h.maxRecordWords = ReadU32(data, 12);
    if ((h.type != 1 && h.type != 2) || h.headerWords != 9)
        return std::nullopt;

    std::size_t at = kWmfHeaderBytes;
    while (data.size() - at >= kWmfRecordHeaderBytes) {
        const std::uint64_t bytes = std::uint64_t(ReadU32(data, at)) * 2;
        const std::uint16_t function = ReadU16(data, at + 4);
        // A record of fewer than three words would never advance the walk.
        if (bytes < kWmfRecordHeaderBytes || bytes > data.size() - at)
            return std::nullopt;
        if (function == META_EOF)
            return file;
        file.records.push_back(
            {function, WmfParams(data.subspan(at + kWmfRecordHeaderBytes,
                                              std::size_t(bytes) - kWmfRecordHeaderBytes))});
        at += std::size_t(bytes);
    }
    return file;
}

} // namespace pelorim::gdi

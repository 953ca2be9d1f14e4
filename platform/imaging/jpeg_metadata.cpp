/*
 * Picks the orientation and the colour profile out of the marker list that libjpeg hangs on the
 * decompressor. KeepPictureMetadata has to run before the header is read, or the other two
 * functions walk an empty list and report the defaults. Both hand back values of their own, so the
 * results outlive the library's markers.
 */
#include "platform/imaging/jpeg_metadata.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace imaging {
namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kProfileMarker = JPEG_APP0 + 2;
constexpr std::uint8_t kProfileSignature[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// The signature, then the chunk's number (from 1) and the number of chunks.
constexpr std::size_t kChunkHeader = sizeof kProfileSignature + 2;

std::span<const std::uint8_t> PayloadOf(const jpeg_marker_struct& marker) {
    return {marker.data, marker.data_length};
}

bool IsProfileChunk(const jpeg_marker_struct& marker) {
    // The length test comes before memcmp and also covers the two numbering bytes, so
    // JpegColourProfile can read them and cut off the header without checking again.
    return marker.marker == kProfileMarker && marker.data_length >= kChunkHeader &&
           std::memcmp(marker.data, kProfileSignature, sizeof kProfileSignature) == 0;
}

} // namespace

void KeepPictureMetadata(j_decompress_ptr cinfo) {
    // A segment's length field has 16 bits, so this limit never cuts a payload short.
    jpeg_save_markers(cinfo, kExifMarker, 0xFFFF);
    jpeg_save_markers(cinfo, kProfileMarker, 0xFFFF);
}

Orientation JpegOrientation(const jpeg_decompress_struct& cinfo) {
    for (const jpeg_marker_struct* m = cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == kExifMarker)
            return ExifOrientation(PayloadOf(*m));
    return Orientation::TopLeft;
}

std::vector<std::uint8_t> JpegColourProfile(const jpeg_decompress_struct& cinfo) {
    // Chunks by their number; a file has at most 255 of them.
    const jpeg_marker_struct* chunks[256] = {};
    int count = 0;
    for (const jpeg_marker_struct* m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (!IsProfileChunk(*m))
            continue;
        const int number = m->data[sizeof kProfileSignature];
        const int total = m->data[sizeof kProfileSignature + 1];
        // One inconsistent chunk drops the whole profile: after a chunk "1 of 3", a chunk "2 of 4"
        // or a second "1 of 3" returns empty. Since number <= total <= 255, the index stays inside
        // the array.
        if (total == 0 || number == 0 || number > total || (count != 0 && total != count) || chunks[number])
            return {};
        count = total;
        chunks[number] = m;
    }
    std::vector<std::uint8_t> profile;
    // Without chunks count is 0 and the result stays empty; chunks 1 and 3 of 3 fail here at
    // number 2.
    for (int number = 1; number <= count; ++number) {
        if (chunks[number] == nullptr)
            return {};
        const std::span<const std::uint8_t> part = PayloadOf(*chunks[number]).subspan(kChunkHeader);
        profile.insert(profile.end(), part.begin(), part.end());
    }
    return profile;
}

} // namespace imaging

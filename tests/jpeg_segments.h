#pragma once
// Small JPEG files made by the tests, and the segments cameras add to them:
// an Exif block with an orientation tag (APP1) and a colour profile cut into
// ICC_PROFILE chunks (APP2).
#include <algorithm>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace jpeg_segments {

using Bytes = std::vector<std::uint8_t>;

inline void BestQuality(jpeg_compress_struct& c) {
    jpeg_set_quality(&c, 100, TRUE);
}

// A JPEG whose `components` samples (1 gray, 3 RGB, 4 CMYK stored as given)
// come from sample(x, y, component); `settings` adjusts the compressor after
// its defaults (baseline, quality 100 unless it says otherwise).
inline Bytes Encode(int width, int height, int components,
                    const std::function<std::uint8_t(int x, int y, int component)>& sample,
                    const std::function<void(jpeg_compress_struct&)>& settings = BestQuality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    settings(c);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row(std::size_t(width) * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                row[std::size_t(x * components + k)] = sample(x, y, k);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// A picture no turn or mirror leaves unchanged: a gradient each way and a
// corner of its own colour.
inline Bytes EncodeAsymmetric(int width, int height, int components) {
    return Encode(width, height, components, [=](int x, int y, int k) {
        if (x < width / 4 && y < height / 3)
            return std::uint8_t(k == 0 ? 240 : 20);
        return std::uint8_t(k % 2 == 0 ? 8 + x * 200 / width : 30 + y * 180 / height);
    });
}

// The file with one more segment (marker FF `code`) right after its start.
inline Bytes WithSegment(const Bytes& jpeg, std::uint8_t code, const Bytes& payload) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, code, std::uint8_t(length >> 8), std::uint8_t(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

struct ExifLayout {
    bool bigEndian = false;
    std::uint32_t directoryOffset = 8; // from the TIFF header
    std::uint16_t type = 3;            // SHORT
    std::uint32_t count = 1;
};

// An APP1 payload: "Exif", two zero bytes, a TIFF header and a first
// directory of two entries, a width tag and then the orientation tag.
inline Bytes ExifBlock(std::uint16_t orientation, const ExifLayout& layout = {}) {
    Bytes tiff = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](std::uint16_t v) {
        if (layout.bigEndian)
            tiff.insert(tiff.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else
            tiff.insert(tiff.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto put32 = [&](std::uint32_t v) {
        if (layout.bigEndian) {
            put16(std::uint16_t(v >> 16));
            put16(std::uint16_t(v));
        } else {
            put16(std::uint16_t(v));
            put16(std::uint16_t(v >> 16));
        }
    };
    tiff.insert(tiff.end(), layout.bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                             : std::initializer_list<std::uint8_t>{'I', 'I'});
    put16(42);
    put32(layout.directoryOffset);
    put16(2);
    put16(0x0100), put16(3), put32(1), put16(640), put16(0); // ImageWidth
    put16(0x0112), put16(layout.type), put32(layout.count), put16(orientation), put16(0);
    put32(0); // no next directory
    return tiff;
}

inline Bytes WithOrientation(const Bytes& jpeg, std::uint16_t orientation, const ExifLayout& layout = {}) {
    return WithSegment(jpeg, 0xE1, ExifBlock(orientation, layout));
}

// The profile cut into APP2 chunks of at most `chunkSize` bytes, numbered
// from 1, inserted in the given order of their numbers (empty: in order).
inline Bytes WithColourProfile(const Bytes& jpeg, const Bytes& profile, std::size_t chunkSize = 65519,
                               std::vector<int> order = {}) {
    const int count = int((profile.size() + chunkSize - 1) / chunkSize);
    if (order.empty())
        for (int i = 1; i <= count; ++i)
            order.push_back(i);
    Bytes out = jpeg;
    // Each insertion goes right after the start, so the last inserted comes first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::size_t from = std::size_t(*it - 1) * chunkSize;
        Bytes payload = {
            'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, std::uint8_t(*it), std::uint8_t(count)};
        payload.insert(payload.end(), profile.begin() + std::ptrdiff_t(from),
                       profile.begin() + std::ptrdiff_t(std::min(profile.size(), from + chunkSize)));
        out = WithSegment(out, 0xE2, payload);
    }
    return out;
}

} // namespace jpeg_segments

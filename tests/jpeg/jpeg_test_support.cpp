/*
 * Supplies the JPEG tests with pictures loaded from bytes, with reference pixels from the external
 * djpeg program, and with offsets into a JPEG stream. Djpeg runs the program through a pipe and
 * uses ReadNumber to step through the text header up to the raw pixels. LongestScanData walks from
 * scan to scan with FindMarker. Failures of the program are thrown as exceptions, while a marker
 * that is not found is reported as npos.
 */
#include "jpeg_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "platform/rtl/streams.h"

std::string FixturePath(const std::string& name) {
    return std::string(PELORIM_JPEG_FIXTURES) + "/" + name;
}

std::unique_ptr<TJPEGImage> LoadJpeg(const Bytes& bytes) {
    auto image = std::make_unique<TJPEGImage>();
    TMemoryStream stream;
    if (!bytes.empty())
        stream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    stream.SetPosition(0);
    image->LoadFromStream(stream);
    return image;
}

namespace {

int ReadNumber(FILE* f) {
    int c = std::fgetc(f);
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '#') {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(f);
        c = std::fgetc(f);
    }
    int value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        c = std::fgetc(f);
    }
    return value; // the one whitespace after the number is consumed
}

} // namespace

RefImage Djpeg(const std::string& args, const std::string& file) {
    std::string command = "djpeg " + args + " -pnm '" + file + "'";
    FILE* f = ::popen(command.c_str(), "r");
    if (f == nullptr)
        throw std::runtime_error("cannot run " + command);
    RefImage image;
    char magic[2] = {};
    if (std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6')) {
        image.channels = magic[1] == '6' ? 3 : 1;
        image.width = ReadNumber(f);
        image.height = ReadNumber(f);
        // The value is not needed, but reading it also takes the whitespace after it, so the next
        // byte is the first pixel.
        ReadNumber(f); // maxval
        image.pixels.resize(std::size_t(image.width) * image.height * image.channels);
        std::size_t got = std::fread(image.pixels.data(), 1, image.pixels.size(), f);
        // Cutting the buffer to what arrived lets the size check below catch output that ended
        // early.
        image.pixels.resize(got);
    }
    // The pipe is closed before the checks, so it is not left open when they throw.
    int status = ::pclose(f);
    if (status != 0 || image.pixels.empty() ||
        image.pixels.size() != std::size_t(image.width) * image.height * image.channels)
        throw std::runtime_error("djpeg failed: " + command);
    return image;
}

std::size_t FindMarker(const Bytes& bytes, std::uint8_t code, std::size_t from) {
    for (std::size_t i = from; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == code)
            return i;
    return std::string::npos;
}

std::pair<std::size_t, std::size_t> LongestScanData(const Bytes& bytes) {
    std::pair<std::size_t, std::size_t> longest{0, 0};
    for (std::size_t sos = FindMarker(bytes, 0xDA); sos != std::string::npos;
         sos = FindMarker(bytes, 0xDA, sos + 2)) {
        // The big-endian length after the marker counts its own two bytes. With the marker at 600
        // and a length of 00 0C, the scan data start at 600 + 2 + 12 = 614.
        std::size_t start = sos + 2 + (std::size_t(bytes[sos + 2]) << 8 | bytes[sos + 3]);
        std::size_t end = start;
        // FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers, so both stay inside
        // the stretch; FF before another value ends it.
        while (end + 1 < bytes.size() && !(bytes[end] == 0xFF && bytes[end + 1] != 0 &&
                                           (bytes[end + 1] < 0xD0 || bytes[end + 1] > 0xD7)))
            ++end;
        if (end - start > longest.second - longest.first)
            longest = {start, end};
    }
    return longest;
}

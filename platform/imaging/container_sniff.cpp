// Containers are told apart by their signatures, never by a file name.
#include <cstring>

#include "platform/imaging/codecs.h"

namespace imaging {
namespace {

// Tells an image container by comparing its bytes with fixed signatures, tried in turn until one
// matches. SniffContainer runs this test for each candidate and writes the format only on a match,
// so the caller's variable keeps its value when the answer is false.
bool StartsWith(Bytes data, std::initializer_list<std::uint8_t> signature, std::size_t at = 0) {
    // Checked before the compare so that memcmp stays inside the data: WEBP at offset 8 needs at
    // least 12 bytes.
    if (data.size() < at + signature.size())
        return false;
    return std::memcmp(data.data() + at, signature.begin(), signature.size()) == 0;
}

} // namespace

bool SniffContainer(Bytes data, ContainerFormat& format) {
    if (StartsWith(data, {'I', 'I', 42, 0}) || StartsWith(data, {'M', 'M', 0, 42}) ||
        StartsWith(data, {'I', 'I', 43, 0}) || StartsWith(data, {'M', 'M', 0, 43}))
        format = ContainerFormat::Tiff;
    else if (StartsWith(data, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        format = ContainerFormat::Png;
    else if (StartsWith(data, {0xFF, 0xD8, 0xFF}))
        format = ContainerFormat::Jpeg;
    else if (StartsWith(data, {'G', 'I', 'F', '8', '7', 'a'}) ||
             StartsWith(data, {'G', 'I', 'F', '8', '9', 'a'}))
        format = ContainerFormat::Gif;
    else if (StartsWith(data, {'B', 'M'}) && data.size() >= 18)
        format = ContainerFormat::Bmp;
    else if (StartsWith(data, {'R', 'I', 'F', 'F'}) && StartsWith(data, {'W', 'E', 'B', 'P'}, 8))
        format = ContainerFormat::Webp;
    else
        return false;
    return true;
}

} // namespace imaging

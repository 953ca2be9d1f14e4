// Reading metafiles: the content, not the extension, decides whether the
// bytes are an enhanced metafile (handed to the platform as they are) or a
// placeable Windows metafile (its header checked, its records converted).
#include <cstring>
#include <vector>

#include "formats/metafile.h"
#include "picture/graphic_errors.h"

namespace {

constexpr std::int64_t kEnhancedHeaderBytes = 108;

// Deletes a handle unless the read gets as far as keeping it.
struct HandleGuard {
    HENHMETAFILE handle{};
    ~HandleGuard() {
        if (handle)
            DeleteEnhMetaFile(handle);
    }
    HENHMETAFILE Release() {
        HENHMETAFILE h = handle;
        handle = {};
        return h;
    }
};

} // namespace

WORD ComputeAldusChecksum(const TMetafileHeader& header) {
    std::uint8_t bytes[sizeof(TMetafileHeader)];
    std::memcpy(bytes, &header, sizeof(bytes));
    WORD sum = 0;
    for (std::size_t i = 0; i < offsetof(TMetafileHeader, CheckSum); i += 2)
        sum ^= WORD(bytes[i] | (bytes[i + 1] << 8));
    return sum;
}

void TMetafile::LoadFromStream(TStream& stream) {
    if (TestEMF(stream))
        ReadEMFStream(stream);
    else
        ReadWMFStream(stream, stream.Size() - stream.Position());
    Loaded();
}

void TMetafile::Loaded() {
    FPaletteModified = static_cast<bool>(GetPalette());
    Changed(this);
}

bool TMetafile::TestEMF(TStream& stream) {
    if (Remaining(stream) <= kEnhancedHeaderBytes)
        return false;
    ENHMETAHEADER header{};
    stream.Read(&header, kEnhancedHeaderBytes);
    stream.Seek(-kEnhancedHeaderBytes, TSeekOrigin::soCurrent);
    return header.iType == EMR_HEADER && header.dSignature == ENHMETA_SIGNATURE;
}

void TMetafile::ReadEMFStream(TStream& stream) {
    NewImage();
    ENHMETAHEADER header{};
    stream.ReadBuffer(&header, kEnhancedHeaderBytes);
    if (header.dSignature != ENHMETA_SIGNATURE)
        InvalidMetafile();
    // The block must hold the header copied into it.
    if (header.nBytes < kEnhancedHeaderBytes)
        InvalidMetafile();
    // A size past the end of the data is found out before the block is made.
    if (std::int64_t(header.nBytes) - kEnhancedHeaderBytes > Remaining(stream))
        ReadError();
    std::vector<BYTE> block(header.nBytes);
    std::memcpy(block.data(), &header, kEnhancedHeaderBytes);
    stream.ReadBuffer(block.data() + kEnhancedHeaderBytes,
                      std::int64_t(header.nBytes) - kEnhancedHeaderBytes);

    FImage->FHandle = SetEnhMetaFileBits(header.nBytes, block.data());
    if (!FImage->FHandle)
        InvalidMetafile();
    FImage->FInch = 0;
    FImage->SetFrameSize(header.rclFrame);
    FEnhanced = true;
}

void TMetafile::ReadWMFStream(TStream& stream, std::int64_t length) {
    NewImage();
    TMetafileHeader header{};
    if (stream.Read(&header, sizeof(header)) != std::int64_t(sizeof(header)))
        InvalidMetafile();
    if (header.Key != WMFKey || ComputeAldusChecksum(header) != header.CheckSum)
        InvalidMetafile();

    // A stored length may claim more than the stream holds; only what is
    // there can be records.
    length = std::min(length - std::int64_t(sizeof(header)), Remaining(stream));
    if (length <= 0)
        InvalidMetafile();
    // The conversion is handed the header in front of the records: records
    // that set up no window of their own are mapped through its box.
    std::vector<BYTE> file(sizeof(header) + static_cast<std::size_t>(length));
    std::memcpy(file.data(), &header, sizeof(header));
    file.resize(sizeof(header) + static_cast<std::size_t>(std::max<std::int64_t>(
                                     0, stream.Read(file.data() + sizeof(header), length))));

    FImage->FInch = header.Inch;
    const int inch = header.Inch == 0 ? 96 : header.Inch;
    FImage->FWidth = MulDiv(int(header.Right) - int(header.Left), 2540, inch);
    FImage->FHeight = MulDiv(int(header.Bottom) - int(header.Top), 2540, inch);

    // The first conversion finds the extent of the records; the second gives
    // the picture that extent as its suggested size.
    METAFILEPICT picture{MM_ANISOTROPIC, 0, 0, {}};
    HandleGuard first;
    first.handle = SetWinMetaFileBits(UINT(file.size()), file.data(), {}, &picture);
    if (!first.handle)
        InvalidMetafile();
    ENHMETAHEADER converted{};
    GetEnhMetaFileHeader(first.handle, sizeof(converted), &converted);
    picture = {MM_ANISOTROPIC, converted.rclFrame.right, converted.rclFrame.bottom, {}};
    DeleteEnhMetaFile(first.Release());

    FImage->FHandle = SetWinMetaFileBits(UINT(file.size()), file.data(), {}, &picture);
    if (!FImage->FHandle)
        InvalidMetafile();
    FEnhanced = false;
}

void TMetafile::ReadData(TStream& stream) {
    std::int32_t length = 0;
    stream.Read(&length, sizeof(length));
    if (length <= 4) {
        Assign(nullptr);
        return;
    }
    if (TestEMF(stream))
        ReadEMFStream(stream);
    else
        ReadWMFStream(stream, std::int64_t(length) - 4);
    Loaded();
}

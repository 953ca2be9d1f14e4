/*
 * Implements a picture whose content is a plain byte string and whose class is chosen at run time
 * by name. Streams hold the bare bytes up to their end, while the stored form puts a four-byte
 * count first.
 */
#include "fake_graphic.h"

#include <map>
#include <memory>

#include "picture/graphic_errors.h"

namespace {
struct KindRecord {
    TGraphicClassInfo info;
};
std::map<std::string, std::unique_ptr<KindRecord>>& Kinds() {
    static std::map<std::string, std::unique_ptr<KindRecord>> kinds;
    return kinds;
}
} // namespace

TGraphicClass FakeGraphic::Kind(const char* name, TGraphicClass parent) {
    // A name seen before returns its first record and ignores the parent passed now. Records sit
    // behind unique_ptr and are never removed, so the returned pointer stays valid.
    auto& slot = Kinds()[name];
    if (!slot) {
        slot = std::make_unique<KindRecord>();
        slot->info.Name = name;
        slot->info.Parent = parent ? parent : TGraphic::StaticClass();
        slot->info.Factory = [](TGraphicClass self) -> TGraphic* { return new FakeGraphic(self); };
    }
    return &slot->info;
}

void FakeGraphic::LoadFromStream(TStream& stream) {
    std::string data(static_cast<std::size_t>(stream.Size() - stream.Position()), '\0');
    stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    // Tested before FData is assigned, so an exception here leaves the old content in place.
    if (!data.empty() && data[0] == 'X')
        InvalidBitmap();
    FData = data;
    Changed(this);
}

void FakeGraphic::SaveToStream(TStream& stream) {
    stream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void FakeGraphic::ReadData(TStream& stream) {
    std::uint32_t n = 0;
    stream.ReadBuffer(&n, 4);
    // Reads just the counted bytes, so data following in the stream remain unread.
    FData.resize(n);
    stream.ReadBuffer(FData.data(), n);
}

void FakeGraphic::WriteData(TStream& stream) {
    auto n = static_cast<std::uint32_t>(FData.size());
    stream.WriteBuffer(&n, 4);
    stream.WriteBuffer(FData.data(), n);
}

void FakeGraphic::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<FakeGraphic*>(source)) {
        FData = other->FData;
        Changed(this);
        return;
    }
    TGraphic::Assign(source);
}

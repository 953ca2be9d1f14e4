#include "decoder/decoded_graphic.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "decoder/decoder_client.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace decoder {

// The pixels of the last draw: the part of the picture's rectangle drawn
// (in the rectangle's own coordinates) for a rectangle of this size, packed
// rows in the memory that draw shared with the decoder, which each picture
// has of its own (so they stay without a copy).
struct KeptPixels {
    int RectWidth = 0;
    int RectHeight = 0;
    TRect Area{};
    std::unique_ptr<SharedSurface> Surface;
    const std::uint32_t* Pixels() const { return Surface ? Surface->Pixels() : nullptr; }
};

// One picture the decoder holds (or held, in a decoder since lost), shared
// by the stand-ins for it.
struct RemotePicture {
    std::uint32_t Number = 0;
    std::uint64_t Generation = 0; // of the decoder that holds it
    std::string FileName;
    std::optional<bool> TransparentAsked;
    PictureFacts Facts;
    bool Drawn = false;
    bool RetriedAfterLoss = false;
    // Shared with its detached copies, which so show the latest pixels
    // without a copy and keep them once the picture itself has gone.
    std::shared_ptr<KeptPixels> Last = std::make_shared<KeptPixels>();
    // Where a detached copy (TDecodedGraphic::Detached) came from.
    std::weak_ptr<RemotePicture> From;

    RemotePicture() = default;
    RemotePicture(const RemotePicture&) = delete;
    RemotePicture& operator=(const RemotePicture&) = delete;
    ~RemotePicture() {
        if (TDecoderClient* client = TDecoderClient::Instance(); client && Generation != 0) {
            PayloadWriter out;
            out.Put32(Number);
            client->Tell(MessageKind::Release, out.Take(), Generation);
        }
    }
};

namespace {

TDecoderClient& Client() {
    TDecoderClient* client = TDecoderClient::Instance();
    if (client == nullptr)
        throw EInvalidGraphicOperation("No picture decoder is running");
    return *client;
}

[[noreturn]] void NotHere() {
    throw EInvalidGraphicOperation("Cannot change a picture held by the picture decoder");
}

std::string ReadingWhat(const std::string& fileName) {
    return "Cannot read picture \"" + ExpandFileName(fileName) + "\".";
}

std::string DrawingWhat(const std::string& fileName) {
    return "Cannot draw picture \"" + ExpandFileName(fileName) + "\".";
}

// A class reference for each chain of kind names the decoder has reported,
// made once and kept, so that equal chains are the same kind here.
struct MirroredKind {
    std::string Name;
    TGraphicClassInfo Info;
};

constexpr std::size_t kMaxMirroredKinds = 64;

TGraphicClass MirrorKind(const std::vector<std::string>& names) {
    static std::map<std::vector<std::string>, std::unique_ptr<MirroredKind>> kinds;
    TGraphicClass parent = TGraphic::StaticClass(); // the chain's last name, as the checks made sure
    for (std::size_t i = names.size() - 1; i-- > 0;) {
        const std::vector<std::string> chain(names.begin() + long(i), names.end());
        std::unique_ptr<MirroredKind>& kind = kinds[chain];
        if (!kind) {
            if (kinds.size() > kMaxMirroredKinds)
                return nullptr;
            kind = std::make_unique<MirroredKind>();
            kind->Name = names[i];
            kind->Info = {kind->Name.c_str(), parent,
                          [](TGraphicClass self) -> TGraphic* { return new TDecodedGraphic(self); }};
        }
        parent = &kind->Info;
    }
    return parent;
}

// The picture's number and facts from a Loaded answer.
void TakeLoaded(RemotePicture& remote, const Message& answer, const std::string& what) {
    PayloadReader in(answer.Payload);
    const std::uint32_t number = in.Get32();
    std::optional<PictureFacts> facts = GetFacts(in);
    if (answer.Kind != MessageKind::Loaded || !facts || !in.Finished() || MirrorKind(facts->Kind) == nullptr)
        Client().Refuse(what);
    remote.Number = number;
    remote.Generation = Client().Generation();
    remote.Facts = std::move(*facts);
}

void TakeFacts(RemotePicture& remote, const Message& answer, const std::string& what) {
    PayloadReader in(answer.Payload);
    std::optional<PictureFacts> facts = GetFacts(in);
    if (answer.Kind != MessageKind::Facts || !facts || !in.Finished() || MirrorKind(facts->Kind) == nullptr)
        Client().Refuse(what);
    remote.Facts = std::move(*facts);
}

// Reads the file in the decoder: opened here (a file that cannot be opened
// fails as it always has), its descriptor handed over.
void LoadRemote(RemotePicture& remote, const TDecoderClient::ProgressHandler& progress) {
    const TFileStream file(remote.FileName, fmOpenRead | fmShareDenyWrite);
    PayloadWriter out;
    out.PutText(remote.FileName);
    const std::string what = ReadingWhat(remote.FileName);
    TakeLoaded(remote, Client().Call(MessageKind::Load, out.Take(), file.Handle(), progress, what), what);
}

void AskTransparent(RemotePicture& remote, bool value) {
    PayloadWriter out;
    out.Put32(remote.Number);
    out.Put32(value ? 1 : 0);
    const std::string what = DrawingWhat(remote.FileName);
    TakeFacts(remote, Client().Call(MessageKind::SetTransparent, out.Take(), -1, {}, what), what);
}

// Loads the picture again where its decoder was lost.
void Revive(RemotePicture& remote, const TDecoderClient::ProgressHandler& progress) {
    if (remote.Generation == Client().Generation())
        return;
    remote.Generation = 0;
    LoadRemote(remote, progress);
    if (remote.TransparentAsked)
        AskTransparent(remote, *remote.TransparentAsked);
}

TRect Intersection(const TRect& a, const TRect& b) {
    TRect r = Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom));
    return r.Left < r.Right && r.Top < r.Bottom ? r : TRect{};
}

bool IsEmptyRect(const TRect& r) {
    return r.Left >= r.Right || r.Top >= r.Bottom;
}

TRect Moved(const TRect& r, int dx, int dy) {
    return Rect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

struct Surface {
    std::uint8_t* Pixels;
    int Width;
    int Height;
    int Stride;

    std::uint32_t* Row(int y) const {
        return reinterpret_cast<std::uint32_t*>(Pixels + std::ptrdiff_t(y) * Stride);
    }
};

// Copies the `area` of a surface to packed rows, or back.
void CopyOut(const Surface& from, const TRect& area, std::uint32_t* to) {
    const int w = area.Right - area.Left;
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memcpy(to + std::size_t(y - area.Top) * w, from.Row(y) + area.Left, std::size_t(w) * 4);
}

void CopyIn(const std::uint32_t* from, const TRect& area, const Surface& to) {
    const int w = area.Right - area.Left;
    for (int y = area.Top; y < area.Bottom; ++y)
        std::memcpy(to.Row(y) + area.Left, from + std::size_t(y - area.Top) * w, std::size_t(w) * 4);
}

// What of `clip` the kept pixels of the last draw can show, for a picture
// placed at `rect`: empty unless they were drawn for a rectangle of its size.
TRect KeptPart(const KeptPixels& kept, const TRect& rect, const TRect& clip) {
    if (kept.Pixels() == nullptr || kept.RectWidth != rect.Width() || kept.RectHeight != rect.Height())
        return {};
    return Intersection(clip, Moved(kept.Area, rect.Left, rect.Top));
}

void ShowKept(const KeptPixels& kept, const TRect& rect, const TRect& part, const Surface& surface) {
    const int keptWidth = kept.Area.Right - kept.Area.Left;
    for (int y = part.Top; y < part.Bottom; ++y) {
        const std::uint32_t* from = kept.Pixels() + std::size_t(y - rect.Top - kept.Area.Top) * keptWidth +
                                    (part.Left - rect.Left - kept.Area.Left);
        std::memcpy(surface.Row(y) + part.Left, from, std::size_t(part.Right - part.Left) * 4);
    }
}

// The decoder's progress reports, as the graphic's own.
TDecoderClient::ProgressHandler ReportsTo(TGraphic& graphic) {
    return [&graphic](const ProgressReport& p) {
        TRect r = p.Rect;
        std::string message = p.Message;
        graphic.Progress(&graphic, TProgressStage(p.Stage), std::uint8_t(p.PercentDone), p.RedrawNow, r,
                         message);
    };
}

} // namespace

TGraphicClass TDecodedGraphic::StaticClass() {
    static const TGraphicClassInfo info{"TDecodedGraphic", TGraphic::StaticClass(),
                                        [](TGraphicClass) -> TGraphic* { return new TDecodedGraphic; }};
    return &info;
}

TDecodedGraphic::TDecodedGraphic() : FKind(StaticClass()) {}

TDecodedGraphic::TDecodedGraphic(TGraphicClass kind) : FKind(kind) {}

TDecodedGraphic::~TDecodedGraphic() = default;

TGraphicClass TDecodedGraphic::ClassType() const {
    return FKind;
}

RemotePicture& TDecodedGraphic::Remote() const {
    if (!FRemote)
        throw EInvalidGraphicOperation("The picture has not been read");
    return *FRemote;
}

void TDecodedGraphic::Adopt(std::shared_ptr<RemotePicture> remote) {
    FRemote = std::move(remote);
    FKind = MirrorKind(FRemote->Facts.Kind);
}

void TDecodedGraphic::LoadFromFile(const std::string& fileName) {
    auto remote = std::make_shared<RemotePicture>();
    remote->FileName = fileName;
    LoadRemote(*remote, ReportsTo(*this));
    Adopt(std::move(remote));
}

void TDecodedGraphic::Assign(TPersistent* source) {
    auto* other = dynamic_cast<TDecodedGraphic*>(source);
    if (other == nullptr) {
        TGraphic::Assign(source);
        return;
    }
    if (!other->FRemote) {
        FRemote.reset();
        FKind = other->FKind;
    } else if (other->FRemote->Generation != Client().Generation()) {
        // Its decoder is gone: both read it again, once, when next drawn.
        FRemote = other->FRemote;
        FKind = other->FKind;
    } else {
        const RemotePicture& theirs = *other->FRemote;
        auto copy = std::make_shared<RemotePicture>();
        copy->FileName = theirs.FileName;
        copy->TransparentAsked = theirs.TransparentAsked;
        copy->Drawn = theirs.Drawn;
        PayloadWriter out;
        out.Put32(theirs.Number);
        const std::string what = ReadingWhat(theirs.FileName);
        TakeLoaded(*copy, Client().Call(MessageKind::Copy, out.Take(), -1, {}, what), what);
        Adopt(std::move(copy));
    }
    Changed(this);
}

void TDecodedGraphic::Draw(TCanvas* canvas, const TRect& rect) {
    if (!FRemote)
        return;
    Surface surface{};
    void* pixels = nullptr;
    if (!GetSurfaceDCPixels(canvas->Handle(), &pixels, &surface.Width, &surface.Height, &surface.Stride))
        throw EInvalidGraphicOperation("Cannot draw a picture held by the picture decoder there");
    surface.Pixels = static_cast<std::uint8_t*>(pixels);
    const TRect clip = Intersection(rect, Rect(0, 0, surface.Width, surface.Height));
    if (IsEmptyRect(clip))
        return;
    RemotePicture& remote = *FRemote;
    TDecoderClient& client = Client();
    KeptPixels& last = *remote.Last;
    const TRect kept = KeptPart(last, rect, clip);
    // Busy with another request, the decoder cannot draw now: what was last
    // drawn here shows meanwhile. A picture whose decoder was lost shows the
    // same where that covers all that is asked, and is read again otherwise.
    if (client.Busy() || (remote.Generation != client.Generation() && kept == clip)) {
        if (!IsEmptyRect(kept))
            ShowKept(last, rect, kept, surface);
        return;
    }
    const TDecoderClient::ProgressHandler progress = ReportsTo(*this);
    Revive(remote, progress);
    const int w = clip.Width();
    const int h = clip.Height();
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4;
    // A draw nested in another's progress uses memory of its own, and keeps
    // nothing: the outer draw's pixels are what the picture shows.
    const bool nested = client.DrawDepth() > 0;
    TDecoderClient::DrawScope scope(client);
    if (!nested && (!last.Surface || last.Surface->Bytes() < bytes)) {
        last = KeptPixels{};
        last.Surface = std::make_unique<SharedSurface>(SharedSurfaceBytes(bytes));
    }
    SharedSurface& shared = nested ? client.SurfaceFor(bytes) : *last.Surface;
    if (!nested)
        last.RectWidth = 0; // until the draw is done
    // What lies under the picture is handed over only where it can show through.
    if (!remote.Facts.PaintsEveryPixel)
        CopyOut(surface, clip, shared.Pixels());
    const std::string what = DrawingWhat(remote.FileName);
    const Message answer =
        client.Call(MessageKind::Draw, EncodeDraw({remote.Number, w, h, Moved(rect, -clip.Left, -clip.Top)}),
                    shared.Descriptor(), progress, what);
    if (answer.Kind != MessageKind::Drawn || !answer.Payload.empty())
        client.Refuse(what);
    CopyIn(shared.Pixels(), clip, surface);
    remote.Drawn = true;
    remote.RetriedAfterLoss = false;
    if (!nested) {
        last.RectWidth = rect.Width();
        last.RectHeight = rect.Height();
        last.Area = Moved(clip, -rect.Left, -rect.Top);
    }
}

bool TDecodedGraphic::GetEmpty() {
    return !FRemote || FRemote->Facts.Empty;
}

int TDecodedGraphic::GetHeight() {
    return FRemote ? FRemote->Facts.Height : 0;
}

int TDecodedGraphic::GetWidth() {
    return FRemote ? FRemote->Facts.Width : 0;
}

bool TDecodedGraphic::GetTransparent() {
    return FRemote ? FRemote->Facts.Transparent : FTransparent;
}

void TDecodedGraphic::SetTransparent(bool value) {
    if (!FRemote || FRemote->Facts.Transparent == value)
        return;
    RemotePicture& remote = *FRemote;
    Revive(remote, {});
    AskTransparent(remote, value);
    remote.TransparentAsked = value;
    Changed(this);
}

bool TDecodedGraphic::PaintsEveryPixel() const {
    return FRemote && FRemote->Facts.PaintsEveryPixel;
}

bool TDecodedGraphic::GetSupportsPartialTransparency() {
    return FRemote && FRemote->Facts.SupportsPartialTransparency;
}

void TDecodedGraphic::SetHeight(int) {
    NotHere();
}

void TDecodedGraphic::SetWidth(int) {
    NotHere();
}

void TDecodedGraphic::LoadFromStream(TStream&) {
    NotHere();
}

void TDecodedGraphic::SaveToStream(TStream&) {
    NotHere();
}

void TDecodedGraphic::LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) {
    NotHere();
}

void TDecodedGraphic::SaveToClipboardFormat(WORD&, HANDLE&, HPALETTE&) {
    NotHere();
}

bool TDecodedGraphic::DrawnOnce() const {
    return FRemote && FRemote->Drawn;
}

std::unique_ptr<TDecodedGraphic> TDecodedGraphic::Detached() const {
    auto detached = std::make_unique<TDecodedGraphic>(FKind);
    if (!FRemote)
        return detached;
    const RemotePicture& source = *FRemote;
    auto copy = std::make_shared<RemotePicture>();
    copy->FileName = source.FileName;
    copy->TransparentAsked = source.TransparentAsked;
    copy->Facts = source.Facts;
    copy->Drawn = source.Drawn;
    copy->From = FRemote;
    copy->Last = source.Last;
    detached->FRemote = std::move(copy);
    return detached;
}

bool TDecodedGraphic::CameFrom(const TDecodedGraphic& other) const {
    return FRemote && other.FRemote && FRemote->From.lock() == other.FRemote;
}

bool TDecodedGraphic::RetryAfterLoss() {
    if (!FRemote || FRemote->RetriedAfterLoss)
        return false;
    FRemote->RetriedAfterLoss = true;
    return true;
}

void ReadPictureFilesThroughDecoder() {
    GetFileFormats().ReadExtensionsAs(TDecodedGraphic::StaticClass());
}

} // namespace decoder

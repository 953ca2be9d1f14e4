/*
 * Turns messages into bytes and back, and carries them over a socket with at most one descriptor.
 * The Encode functions build a payload with PayloadWriter and the matching Decode functions read
 * the same fields in the same order, so the two of a pair must change together. PayloadReader
 * remembers a failure, which lets a decoder read its fields first and test once at the end.
 * SendMessage and ReceiveMessage put an 8-byte header of kind and sequence number before the
 * payload, whose length follows from the datagram's size.
 */
#include "decoder/protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace decoder {

namespace {

constexpr std::size_t kHeaderBytes = 8;

// Built byte by byte, so the result depends on neither the host's byte order nor the alignment of
// `p`: 2C 01 00 00 gives 300. The caller makes sure four bytes are there.
std::uint32_t Read32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Accepts 1 to 7 and 64 to 68 and refuses the gap, so a kind added after either range's last name
// needs its bound moved here.
bool IsKnownKind(std::uint32_t kind) {
    return (kind >= std::uint32_t(MessageKind::Settings) && kind <= std::uint32_t(MessageKind::Resume)) ||
           (kind >= std::uint32_t(MessageKind::Loaded) && kind <= std::uint32_t(MessageKind::Progress));
}

constexpr std::uint32_t kEmpty = 1, kTransparent = 2, kPartialTransparency = 4, kPaintsEveryPixel = 8;

} // namespace

bool IsClassName(std::string_view name) {
    if (name.empty() || name.size() > kMaxClassNameBytes)
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return !(name[0] >= '0' && name[0] <= '9');
}

void PayloadWriter::Put32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        FBytes.push_back(std::uint8_t(value >> (8 * i)));
}

void PayloadWriter::PutRect(const TRect& r) {
    for (const int v : {r.Left, r.Top, r.Right, r.Bottom})
        PutInt(v);
}

// The length goes first, with no terminator or padding: "abc" takes 7 bytes.
void PayloadWriter::PutText(std::string_view text) {
    Put32(std::uint32_t(text.size()));
    FBytes.insert(FBytes.end(), text.begin(), text.end());
}

std::uint32_t PayloadReader::Get32() {
    // FAt moves only after a check like this one, so it stays at or below the size and the
    // subtraction can't wrap.
    if (!FValid || FBytes.size() - FAt < 4) {
        FValid = false;
        return 0;
    }
    const std::uint32_t value = Read32(FBytes.data() + FAt);
    FAt += 4;
    return value;
}

bool PayloadReader::GetFlag() {
    const std::uint32_t value = Get32();
    if (value > 1)
        FValid = false;
    return value == 1;
}

TRect PayloadReader::GetRect() {
    TRect r{};
    r.Left = GetInt();
    r.Top = GetInt();
    r.Right = GetInt();
    r.Bottom = GetInt();
    return r;
}

std::string PayloadReader::GetText(std::size_t maxBytes) {
    const std::uint32_t length = Get32();
    // FValid is tested because a failed Get32 returns 0, which would otherwise pass as an empty
    // text. The length is held against the bytes left before the string is built: 10 with 6 left
    // fails.
    if (!FValid || length > maxBytes || length > FBytes.size() - FAt) {
        FValid = false;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(FBytes.data() + FAt), length);
    FAt += length;
    return text;
}

std::vector<std::uint8_t> EncodeMessage(const Message& message) {
    PayloadWriter header;
    header.Put32(std::uint32_t(message.Kind));
    header.Put32(message.Sequence);
    std::vector<std::uint8_t> bytes = header.Take();
    bytes.insert(bytes.end(), message.Payload.begin(), message.Payload.end());
    return bytes;
}

std::optional<Message> DecodeMessage(const std::uint8_t* bytes, std::size_t size) {
    // The size test comes first, since Read32 needs the bytes it reads. A message of exactly 8
    // bytes is valid and has an empty payload.
    if (size < kHeaderBytes || size > kMaxMessageBytes || !IsKnownKind(Read32(bytes)))
        return std::nullopt;
    Message message;
    message.Kind = MessageKind(Read32(bytes));
    message.Sequence = Read32(bytes + 4);
    message.Payload.assign(bytes + kHeaderBytes, bytes + size);
    return message;
}

void PutFacts(PayloadWriter& out, const PictureFacts& facts) {
    out.Put32(std::uint32_t(facts.Kind.size()));
    for (const std::string& name : facts.Kind)
        out.PutText(name);
    out.PutInt(facts.Width);
    out.PutInt(facts.Height);
    // The flags share one number: transparent and partial transparency together give 2 + 4 = 6.
    out.Put32((facts.Empty ? kEmpty : 0) | (facts.Transparent ? kTransparent : 0) |
              (facts.SupportsPartialTransparency ? kPartialTransparency : 0) |
              (facts.PaintsEveryPixel ? kPaintsEveryPixel : 0));
}

std::vector<std::uint8_t> EncodeFacts(const PictureFacts& facts) {
    PayloadWriter out;
    PutFacts(out, facts);
    return out.Take();
}

// The facts may be part of a larger payload, so this tests Valid, not Finished, and leaves what
// follows to the caller.
std::optional<PictureFacts> GetFacts(PayloadReader& in) {
    PictureFacts facts;
    const std::uint32_t depth = in.Get32();
    // Depth 0 also covers a failed read, and refusing it guarantees that back() below has an
    // element.
    if (depth == 0 || depth > kMaxKindDepth)
        return std::nullopt;
    for (std::uint32_t i = 0; i < depth; ++i) {
        facts.Kind.push_back(in.GetText(kMaxClassNameBytes));
        if (!IsClassName(facts.Kind.back()))
            return std::nullopt;
    }
    // Every kind is a graphic, and only the last of the chain is TGraphic itself.
    for (std::uint32_t i = 0; i + 1 < depth; ++i)
        if (facts.Kind[i] == "TGraphic")
            return std::nullopt;
    if (facts.Kind.back() != "TGraphic")
        return std::nullopt;
    facts.Width = in.GetInt();
    facts.Height = in.GetInt();
    const std::uint32_t flags = in.Get32();
    if (flags & ~(kEmpty | kTransparent | kPartialTransparency | kPaintsEveryPixel))
        in.Refuse();
    facts.Empty = flags & kEmpty;
    facts.Transparent = flags & kTransparent;
    facts.SupportsPartialTransparency = flags & kPartialTransparency;
    facts.PaintsEveryPixel = flags & kPaintsEveryPixel;
    if (!in.Valid())
        return std::nullopt;
    return facts;
}

std::vector<std::uint8_t> EncodeFailure(const FailureReport& failure) {
    PayloadWriter out;
    out.PutText(failure.ClassName);
    // Cut to the limit DecodeFailure sets, because a longer text would make it refuse the whole
    // report; the cut counts bytes, not characters.
    out.PutText(failure.Message.substr(0, kMaxErrorTextBytes));
    out.Put32(failure.ErrorCode);
    return out.Take();
}

std::optional<FailureReport> DecodeFailure(const std::vector<std::uint8_t>& payload) {
    PayloadReader in(payload);
    FailureReport failure;
    failure.ClassName = in.GetText(kMaxClassNameBytes);
    failure.Message = in.GetText(kMaxErrorTextBytes);
    failure.ErrorCode = in.Get32();
    if (!in.Finished() || !IsClassName(failure.ClassName))
        return std::nullopt;
    return failure;
}

std::vector<std::uint8_t> EncodeProgress(const ProgressReport& progress) {
    PayloadWriter out;
    out.Put32(progress.Stage);
    out.Put32(progress.PercentDone);
    out.Put32(progress.RedrawNow ? 1 : 0);
    out.PutRect(progress.Rect);
    out.PutText(progress.Message.substr(0, kMaxProgressTextBytes));
    return out.Take();
}

std::optional<ProgressReport> DecodeProgress(const std::vector<std::uint8_t>& payload) {
    PayloadReader in(payload);
    ProgressReport progress;
    progress.Stage = in.Get32();
    progress.PercentDone = in.Get32();
    progress.RedrawNow = in.GetFlag();
    progress.Rect = in.GetRect();
    progress.Message = in.GetText(kMaxProgressTextBytes);
    // One test covers the reads above: a short payload leaves zeros in the fields, and Finished
    // refuses both that and bytes left over.
    if (!in.Finished() || progress.Stage > 2 || progress.PercentDone > 100)
        return std::nullopt;
    return progress;
}

std::vector<std::uint8_t> EncodeDraw(const DrawRequest& draw) {
    PayloadWriter out;
    out.Put32(draw.Picture);
    out.PutInt(draw.Width);
    out.PutInt(draw.Height);
    out.PutRect(draw.Rect);
    return out.Take();
}

std::optional<DrawRequest> DecodeDraw(const std::vector<std::uint8_t>& payload) {
    PayloadReader in(payload);
    DrawRequest draw;
    draw.Picture = in.Get32();
    draw.Width = in.GetInt();
    draw.Height = in.GetInt();
    draw.Rect = in.GetRect();
    // A draw payload is exactly 28 bytes, seven numbers of four. Both sides must be positive,
    // because the byte count of the surface is computed from them as unsigned.
    if (!in.Finished() || draw.Width <= 0 || draw.Height <= 0)
        return std::nullopt;
    return draw;
}

bool SendMessage(int socket, const Message& message, int descriptor) {
    std::vector<std::uint8_t> bytes = EncodeMessage(message);
    iovec data{bytes.data(), bytes.size()};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &descriptor, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which by
        // default ends the process. The receiver gets a duplicate of the descriptor, so the
        // caller's own stays open.
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == ssize_t(bytes.size());
    }
}

Received ReceiveMessage(int socket, Message& message, int& descriptor) {
    descriptor = -1;
    // The extra byte shows up an oversized datagram: 16385 bytes fit the buffer but fail
    // DecodeMessage's limit, and longer ones set MSG_TRUNC.
    std::vector<std::uint8_t> bytes(kMaxMessageBytes + 1);
    iovec data{bytes.data(), bytes.size()};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    // Room for more than one descriptor, so that extra ones are seen and closed.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return Received::Gone;
    int count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len counts the control header too, so its share is taken off first: one descriptor
        // leaves 4 bytes, and 4 / 4 = 1.
        const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < n; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // Received descriptors are already open in this process, so the first is kept and the
            // others must be closed or they would leak.
            if (count++ == 0)
                descriptor = fd;
            else
                close(fd);
        }
    }
    const bool cut = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    std::optional<Message> decoded = cut ? std::nullopt : DecodeMessage(bytes.data(), std::size_t(got));
    // Here the caller is left owning nothing: the descriptor is closed and reported as -1. On
    // success its ownership passes to the caller with the message.
    if (!decoded || count > 1) {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = -1;
        return Received::NotValid;
    }
    message = std::move(*decoded);
    return Received::Message;
}

} // namespace decoder

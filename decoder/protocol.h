#pragma once
// The messages between the viewer and its decoder, over a socket pair of
// SOCK_SEQPACKET (one message a datagram, descriptors alongside): a request
// and its answer carry the same sequence number, and while the decoder works
// on a request it may send the viewer the picture's progress, which the
// viewer answers with Resume once its own handlers have run (the decoder
// serves further requests in the meantime, as a paint during progress asks).
//
// The decoder is where hostile bytes are parsed, so the viewer reads what it
// sends like a file header: every count and length against what is left and
// against its limit, every value against what it may be. A message that
// fails any check is not valid, and the viewer treats its decoder as lost.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/types.h"

namespace decoder {

enum class MessageKind : std::uint32_t {
    // Viewer to decoder.
    Settings = 1, // the screen the pictures are drawn for
    Load = 2,     // a picture file's name, its open descriptor alongside
    Copy = 3,     // a new picture holding what another holds (Assign)
    SetTransparent = 4,
    Draw = 5,    // onto the pixels in the shared memory alongside
    Release = 6, // no answer
    Resume = 7,  // the viewer has handled a progress message
    // Decoder to viewer.
    Loaded = 64, // a picture's number and facts
    Facts = 65,
    Drawn = 66,
    Failed = 67, // the exception's class and message
    Progress = 68,
};

// The largest message either side sends: names and messages are short.
inline constexpr std::size_t kMaxMessageBytes = 16384;
inline constexpr std::size_t kMaxClassNameBytes = 63;
inline constexpr std::size_t kMaxKindDepth = 8;
inline constexpr std::size_t kMaxErrorTextBytes = 4096;
inline constexpr std::size_t kMaxProgressTextBytes = 1024;
inline constexpr std::size_t kMaxSystemColours = 64;
inline constexpr std::size_t kMaxFontPlaces = 256;
inline constexpr std::size_t kMaxPathBytes = 4096;

// What the viewer needs to know of a picture the decoder holds.
struct PictureFacts {
    std::vector<std::string> Kind; // the class and its ancestors, up to and with TGraphic
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Empty = true;
    bool Transparent = false;
    bool SupportsPartialTransparency = false;
    bool PaintsEveryPixel = false; // of the rectangle it is drawn into
    bool operator==(const PictureFacts&) const = default;
};

struct FailureReport {
    std::string ClassName;
    std::string Message;
    std::uint32_t ErrorCode = 0; // an EOSError's
};

struct ProgressReport {
    std::uint32_t Stage = 0; // TProgressStage
    std::uint32_t PercentDone = 0;
    bool RedrawNow = false;
    TRect Rect{};
    std::string Message;
};

struct DrawRequest {
    std::uint32_t Picture = 0;
    std::int32_t Width = 0; // of the surface in the shared memory, 32-bit pixels, rows packed
    std::int32_t Height = 0;
    TRect Rect{}; // where the picture goes on that surface
};

// One message as it travels: kind, sequence number, payload.
struct Message {
    MessageKind Kind{};
    std::uint32_t Sequence = 0;
    std::vector<std::uint8_t> Payload;
};

// Writes a payload, little-endian.
class PayloadWriter {
  public:
    void Put32(std::uint32_t value);
    void PutInt(std::int32_t value) { Put32(std::uint32_t(value)); }
    void PutRect(const TRect& r);
    void PutText(std::string_view text);
    std::vector<std::uint8_t> Take() { return std::move(FBytes); }

  private:
    std::vector<std::uint8_t> FBytes;
};

// Reads a payload; any read past the end, or any value a check refuses,
// makes the whole payload fail (Valid() false) and every later read give 0.
class PayloadReader {
  public:
    explicit PayloadReader(const std::vector<std::uint8_t>& payload) : FBytes(payload) {}
    std::uint32_t Get32();
    std::int32_t GetInt() { return std::int32_t(Get32()); }
    bool GetFlag();
    TRect GetRect();
    std::string GetText(std::size_t maxBytes);
    void Refuse() { FValid = false; }
    bool Valid() const { return FValid; }
    // Valid, and every byte read.
    bool Finished() const { return FValid && FAt == FBytes.size(); }

  private:
    const std::vector<std::uint8_t>& FBytes;
    std::size_t FAt = 0;
    bool FValid = true;
};

// A message's bytes as sent, and back; nullopt for bytes that are no message.
std::vector<std::uint8_t> EncodeMessage(const Message& message);
std::optional<Message> DecodeMessage(const std::uint8_t* bytes, std::size_t size);

std::vector<std::uint8_t> EncodeFacts(const PictureFacts& facts);
void PutFacts(PayloadWriter& out, const PictureFacts& facts);
// Nothing the checks refuse: a kind chain of identifiers that ends in TGraphic.
std::optional<PictureFacts> GetFacts(PayloadReader& in);

std::vector<std::uint8_t> EncodeFailure(const FailureReport& failure);
std::optional<FailureReport> DecodeFailure(const std::vector<std::uint8_t>& payload);

std::vector<std::uint8_t> EncodeProgress(const ProgressReport& progress);
std::optional<ProgressReport> DecodeProgress(const std::vector<std::uint8_t>& payload);

std::vector<std::uint8_t> EncodeDraw(const DrawRequest& draw);
std::optional<DrawRequest> DecodeDraw(const std::vector<std::uint8_t>& payload);

// Sends one message with an optional descriptor; false when the socket failed.
bool SendMessage(int socket, const Message& message, int descriptor = -1);
enum class Received {
    Message,
    Gone,    // the other end closed, or the socket failed
    NotValid // a datagram cut short, too many descriptors, or bytes that are no message
};
// Receives one message and the one descriptor that may come with it (-1 for
// none; closed on exec). Waits for it.
Received ReceiveMessage(int socket, Message& message, int& descriptor);

bool IsClassName(std::string_view name);

} // namespace decoder

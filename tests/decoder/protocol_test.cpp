// What the viewer reads from its decoder: every message is checked like a
// file header, and one that fails a check is no message at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decoder/protocol.h"

using namespace decoder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the facts field by field instead of through EncodeFacts, so that a case can hold values
// no real picture would give. The order is the count of names, the names, width, height and flags,
// and the count always matches the names passed in.
Bytes FactsBytes(const std::vector<std::string>& kind, std::int32_t width, std::int32_t height,
                 std::uint32_t flags) {
    PayloadWriter out;
    out.Put32(std::uint32_t(kind.size()));
    for (const std::string& name : kind)
        out.PutText(name);
    out.PutInt(width);
    out.PutInt(height);
    out.Put32(flags);
    return out.Take();
}

// Accepts the facts only when they use up the payload exactly: bytes left over after a good read
// also give nullopt.
std::optional<PictureFacts> Facts(const Bytes& bytes) {
    PayloadReader in(bytes);
    std::optional<PictureFacts> facts = GetFacts(in);
    return facts && in.Finished() ? facts : std::nullopt;
}

// F_GETFD changes nothing and fails for a number that is not open, so it can be asked of a
// descriptor already closed.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) >= 0;
}

} // namespace

TEST(DecoderProtocol, AMessageKeepsItsKindSequenceAndPayloadAndOnlyKnownKindsAreMessages) {
    const Message sent{MessageKind::Progress, 0x89ABCDEFu, {1, 2, 3}};
    const Bytes bytes = EncodeMessage(sent);
    // A head of 8 bytes, kind then sequence, and 3 bytes of payload. The 7 bytes tried below are
    // one short of the head alone.
    ASSERT_EQ(bytes.size(), 11u);
    const std::optional<Message> read = DecodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Kind, MessageKind::Progress);
    EXPECT_EQ(read->Sequence, 0x89ABCDEFu);
    EXPECT_EQ(read->Payload, (Bytes{1, 2, 3}));

    EXPECT_FALSE(DecodeMessage(bytes.data(), 7)) << "shorter than its head";
    // 0x01000040 has 64, a known kind, in its low byte. It is refused only if all four bytes of
    // the kind are compared.
    for (const std::uint32_t kind : {0u, 8u, 63u, 69u, 0x01000040u}) {
        Bytes other = bytes;
        std::memcpy(other.data(), &kind, 4);
        EXPECT_FALSE(DecodeMessage(other.data(), other.size())) << kind;
    }
    // The same buffer is refused at one byte over the limit and accepted when cut to the limit, so
    // its size alone makes the difference.
    Bytes large(kMaxMessageBytes + 1, 0);
    large[0] = 64;
    EXPECT_FALSE(DecodeMessage(large.data(), large.size()));
    EXPECT_TRUE(DecodeMessage(large.data(), kMaxMessageBytes));
}

TEST(DecoderProtocol, FactsAreReadBackWhole) {
    // The width has four different bytes, so a mixed-up byte order would show, and the negative
    // height must keep its sign.
    const PictureFacts facts{{"TJPEGImage", "TGraphic"}, 0x12345678, -70000, false, true, true, false};
    EXPECT_EQ(Facts(EncodeFacts(facts)), facts);
    const PictureFacts empty{{"TMetafile", "TGraphic"}, 0, 0, true, false, false, false};
    EXPECT_EQ(Facts(EncodeFacts(empty)), empty);
    const PictureFacts opaque{{"TBitmap", "TGraphic"}, 3, 2, false, false, false, true};
    EXPECT_EQ(Facts(EncodeFacts(opaque)), opaque);
}

TEST(DecoderProtocol, FactsThatBreakAnyRuleAreRefused) {
    // Exactly at the limit and accepted; the case that appends one more T is the first length
    // refused.
    const std::string longest(kMaxClassNameBytes, 'T');
    const struct {
        const char* what;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"a plain kind", FactsBytes({"TBitmap", "TGraphic"}, 3, 2, 0), true},
        {"a name as long as names go", FactsBytes({longest, "TGraphic"}, 3, 2, 0), true},
        {"eight kinds deep", FactsBytes({"A", "B", "C", "D", "E", "F", "G", "TGraphic"}, 1, 1, 7), true},
        {"no kind", FactsBytes({}, 3, 2, 0), false},
        {"nine kinds deep", FactsBytes({"A", "B", "C", "D", "E", "F", "G", "H", "TGraphic"}, 1, 1, 0), false},
        {"a name too long", FactsBytes({longest + "T", "TGraphic"}, 3, 2, 0), false},
        {"a name that is no identifier", FactsBytes({"T Bitmap", "TGraphic"}, 3, 2, 0), false},
        {"a name starting with a digit", FactsBytes({"1Bitmap", "TGraphic"}, 3, 2, 0), false},
        {"an empty name", FactsBytes({"", "TGraphic"}, 3, 2, 0), false},
        {"not ending in TGraphic", FactsBytes({"TBitmap", "TPersistent"}, 3, 2, 0), false},
        {"TGraphic inside the chain", FactsBytes({"TGraphic", "TGraphic"}, 3, 2, 0), false},
        {"every flag", FactsBytes({"TBitmap", "TGraphic"}, 3, 2, 15), true},
        {"a flag nobody knows", FactsBytes({"TBitmap", "TGraphic"}, 3, 2, 16), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Facts(c.bytes).has_value(), c.accepted) << c.what;
    // Cut anywhere, the facts are not read.
    const Bytes whole = FactsBytes({"TIcon", "TGraphic"}, 32, 32, 2);
    for (std::size_t size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(Facts(Bytes(whole.begin(), whole.begin() + long(size)))) << size;
    // A text's length beyond what is left.
    Bytes lying = whole;
    // The count fills bytes 0 to 3, so this is the first byte of the length of "TIcon". It turns 5
    // into 255, more than the whole payload holds.
    lying[4] = 0xFF;
    EXPECT_FALSE(Facts(lying));
}

TEST(DecoderProtocol, FailuresProgressAndDrawsAreCheckedToTheirLimits) {
    // The text is exactly as long as allowed, and the error code has its top bit set, so it must
    // come back unsigned.
    const FailureReport failure{"EOSError", std::string(kMaxErrorTextBytes, 'x'), 0x80070005u};
    const std::optional<FailureReport> read = DecodeFailure(EncodeFailure(failure));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ClassName, "EOSError");
    EXPECT_EQ(read->Message, failure.Message);
    EXPECT_EQ(read->ErrorCode, 0x80070005u);
    // Put together by hand, so that the refusal does not depend on what EncodeFailure does with a
    // text one byte over the limit.
    PayloadWriter tooLong;
    tooLong.PutText("EReadError");
    tooLong.PutText(std::string(kMaxErrorTextBytes + 1, 'x'));
    tooLong.Put32(0);
    EXPECT_FALSE(DecodeFailure(tooLong.Take()));
    EXPECT_FALSE(DecodeFailure(EncodeFailure({"not a class", "text", 0})));

    // Stage 2 and 100 percent are accepted here, while 3 and 101 are refused below. The rectangle
    // needs signed numbers wider than 16 bits.
    const ProgressReport progress{2, 100, true, Rect(-1, 2, 300000, 4), "done"};
    const std::optional<ProgressReport> heard = DecodeProgress(EncodeProgress(progress));
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->Stage, 2u);
    EXPECT_EQ(heard->PercentDone, 100u);
    EXPECT_TRUE(heard->RedrawNow);
    EXPECT_EQ(heard->Rect, Rect(-1, 2, 300000, 4));
    EXPECT_EQ(heard->Message, "done");
    for (const ProgressReport& wrong :
         {ProgressReport{3, 0, false, {}, ""}, ProgressReport{0, 101, false, {}, ""}})
        EXPECT_FALSE(DecodeProgress(EncodeProgress(wrong)));
    Bytes redrawTwo = EncodeProgress(progress);
    // Stage and percentage take bytes 0 to 7, so this is the redraw flag, which may not be 2.
    redrawTwo[8] = 2;
    EXPECT_FALSE(DecodeProgress(redrawTwo));

    // The rectangle reaches past the 781 x 456 surface on all four sides and must come back
    // unclipped.
    const DrawRequest draw{7, 781, 456, Rect(-10, -20, 800, 470)};
    const std::optional<DrawRequest> asked = DecodeDraw(EncodeDraw(draw));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->Picture, 7u);
    EXPECT_EQ(asked->Width, 781);
    EXPECT_EQ(asked->Height, 456);
    EXPECT_EQ(asked->Rect, draw.Rect);
    EXPECT_FALSE(DecodeDraw(EncodeDraw({7, 0, 456, {}})));
    EXPECT_FALSE(DecodeDraw(EncodeDraw({7, 781, -1, {}})));
}

// Over the socket: one descriptor may come with a message; more make it no
// message, and every one that came is closed.
TEST(DecoderProtocol, TheSocketCarriesOneDescriptorAndRefusesMore) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(SendMessage(ends[0], {MessageKind::Load, 5, {9}}, file));
    Message message;
    int received = -1;
    ASSERT_EQ(ReceiveMessage(ends[1], message, received), Received::Message);
    EXPECT_EQ(message.Kind, MessageKind::Load);
    EXPECT_EQ(message.Sequence, 5u);
    EXPECT_GE(received, 0);
    // A descriptor passed over a socket arrives under a new number for the same open file. The
    // receiver owns that number and has to close it, while the sender keeps its own.
    EXPECT_NE(received, file);
    close(received);

    // Two descriptors in one message, sent by hand.
    const Bytes bytes = EncodeMessage({MessageKind::Drawn, 6, {}});
    iovec data{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    // Must be set before CMSG_FIRSTHDR, which gives null when the control length cannot hold a
    // header.
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const int two[2] = {file, file};
    std::memcpy(CMSG_DATA(rights), two, sizeof two);
    ASSERT_EQ(sendmsg(ends[0], &header, 0), ssize_t(bytes.size()));
    // Descriptors are given the lowest free number, so the first one to arrive takes this number
    // again. Nothing may open a descriptor between here and the IsOpen check, or the check would
    // look at the wrong one.
    const int before = fcntl(file, F_DUPFD_CLOEXEC, 0); // the next free number
    close(before);
    EXPECT_EQ(ReceiveMessage(ends[1], message, received), Received::NotValid);
    EXPECT_EQ(received, -1);
    EXPECT_FALSE(IsOpen(before)) << "a descriptor that came was left open";

    // A datagram larger than any message.
    const Bytes huge(kMaxMessageBytes + 100, 64);
    // One send makes one datagram, and what does not fit the receiver's buffer is dropped. Nothing
    // of it is left for the next receive, which can then report Gone.
    ASSERT_EQ(send(ends[0], huge.data(), huge.size(), 0), ssize_t(huge.size()));
    EXPECT_EQ(ReceiveMessage(ends[1], message, received), Received::NotValid);

    close(ends[0]);
    EXPECT_EQ(ReceiveMessage(ends[1], message, received), Received::Gone);
    close(ends[1]);
    close(file);
}

TEST(DecoderProtocol, ASendToAnEndThatHasGoneFails) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    close(ends[1]);
    // On a thread of its own, so that a send that never returns fails the test instead of hanging it.
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> sent = result->get_future();
    // The thread may outlive the test, so it holds the socket number by value and shares ownership
    // of the promise.
    std::thread([socket = ends[0], result] {
        result->set_value(SendMessage(socket, {MessageKind::Drawn, 1, {}}));
    }).detach();
    // On a timeout the test returns here without closing the socket, which the stuck thread may
    // still be using.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the send never returned";
    EXPECT_FALSE(sent.get());
    close(ends[0]);
}

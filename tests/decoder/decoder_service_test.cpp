// The decoder's side, served on one end of a socket pair: pictures arrive as
// descriptors, are drawn onto the memory that comes with a draw, and every
// request that does not fit what the decoder holds is answered as a failure
// without ending the service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decoder_service.h"
#include "decoder/protocol.h"
#include "formats/picture_units.h"

using namespace decoder;

namespace {

// A 2 x 1 24-bit bitmap: blue on the left, red on the right.
std::vector<std::uint8_t> TwoPixels() {
    std::vector<std::uint8_t> file{'B', 'M'};
    auto put = [&file](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(62, 4), put(0, 4), put(54, 4), put(40, 4), put(2, 4), put(1, 4), put(1, 2), put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(i == 1 ? 8 : 0, 4);
    file.insert(file.end(), {0xFF, 0, 0, 0, 0, 0xFF, 0, 0});
    return file;
}

class Service : public ::testing::Test {
  protected:
    void SetUp() override {
        InitializePictureUnits();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, FEnds), 0);
        FServer = std::thread([this] { DecoderService(FEnds[1]).Serve(); });
    }
    void TearDown() override {
        close(FEnds[0]);
        FServer.join();
        close(FEnds[1]);
        FinalizePictureUnits();
    }

    Message Ask(MessageKind kind, std::vector<std::uint8_t> payload, int descriptor = -1) {
        EXPECT_TRUE(SendMessage(FEnds[0], {kind, ++FSequence, std::move(payload)}, descriptor));
        Message answer;
        int none = -1;
        EXPECT_EQ(ReceiveMessage(FEnds[0], answer, none), Received::Message);
        EXPECT_EQ(answer.Sequence, FSequence);
        return answer;
    }

    std::uint32_t Load(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const int file = memfd_create("picture", MFD_CLOEXEC);
        EXPECT_EQ(write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        PayloadWriter out;
        out.PutText(name);
        const Message answer = Ask(MessageKind::Load, out.Take(), file);
        close(file);
        EXPECT_EQ(answer.Kind, MessageKind::Loaded);
        PayloadReader in(answer.Payload);
        const std::uint32_t number = in.Get32();
        const std::optional<PictureFacts> facts = GetFacts(in);
        EXPECT_TRUE(facts && in.Finished());
        FLoaded = facts.value_or(PictureFacts{});
        return number;
    }

    static std::vector<std::uint8_t> Number(std::uint32_t n) {
        PayloadWriter out;
        out.Put32(n);
        return out.Take();
    }

    PictureFacts FLoaded; // of the last picture loaded
    int FEnds[2] = {-1, -1};
    std::uint32_t FSequence = 0;
    std::thread FServer;
};

} // namespace

// The name decides the kind; the bytes come from the descriptor. The draw
// lands in the memory sent with it, stretched over the rectangle.
TEST_F(Service, LoadsFromTheDescriptorAndDrawsIntoTheMemorySent) {
    const std::uint32_t picture = Load("/nowhere/two.bmp", TwoPixels());
    const int memory = memfd_create("surface", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(memory, 4 * 2 * 4), 0);
    auto* pixels =
        static_cast<std::uint32_t*>(mmap(nullptr, 32, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0));
    ASSERT_NE(pixels, MAP_FAILED);
    EXPECT_EQ(Ask(MessageKind::Draw, EncodeDraw({picture, 4, 2, Rect(0, 0, 4, 2)}), memory).Kind,
              MessageKind::Drawn);
    for (int i : {0, 1, 4, 5})
        EXPECT_EQ(pixels[i] & 0xFFFFFF, 0x0000FFu) << i;
    for (int i : {2, 3, 6, 7})
        EXPECT_EQ(pixels[i] & 0xFFFFFF, 0xFF0000u) << i;
    munmap(pixels, 32);
    close(memory);
}

// The viewer hands over what lies under a picture only where it can show
// through: an opaque bitmap says it covers its rectangle, a transparent one not.
TEST_F(Service, AnOpaqueBitmapPaintsEveryPixelUntilItIsMadeTransparent) {
    const std::uint32_t picture = Load("/nowhere/two.bmp", TwoPixels());
    EXPECT_TRUE(FLoaded.PaintsEveryPixel);
    EXPECT_FALSE(FLoaded.Transparent);
    PayloadWriter transparent;
    transparent.Put32(picture);
    transparent.Put32(1);
    const Message answer = Ask(MessageKind::SetTransparent, transparent.Take());
    ASSERT_EQ(answer.Kind, MessageKind::Facts);
    PayloadReader in(answer.Payload);
    const std::optional<PictureFacts> facts = GetFacts(in);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->Transparent);
    EXPECT_FALSE(facts->PaintsEveryPixel);
}

TEST_F(Service, ARequestThatDoesNotFitIsAFailureAndTheServiceGoesOn) {
    const std::uint32_t picture = Load("two.bmp", TwoPixels());
    const int small = memfd_create("surface", MFD_CLOEXEC);
    ASSERT_EQ(ftruncate(small, 8), 0);
    PayloadWriter nameOnly;
    nameOnly.PutText("two.bmp");
    const struct {
        const char* what;
        MessageKind kind;
        std::vector<std::uint8_t> payload;
        int descriptor;
    } cases[] = {
        {"a copy of a picture it does not hold", MessageKind::Copy, Number(picture + 7), -1},
        {"a draw of a picture it does not hold", MessageKind::Draw, EncodeDraw({picture + 7, 1, 1, {}}),
         small},
        {"a draw onto memory too small", MessageKind::Draw, EncodeDraw({picture, 4, 2, Rect(0, 0, 4, 2)}),
         small},
        {"a draw without memory", MessageKind::Draw, EncodeDraw({picture, 1, 1, Rect(0, 0, 1, 1)}), -1},
        {"a load without a file", MessageKind::Load, nameOnly.Take(), -1},
        {"a copy with a descriptor", MessageKind::Copy, Number(picture), small},
        {"a short request", MessageKind::SetTransparent, Number(picture), -1},
    };
    for (const auto& c : cases) {
        const Message answer = Ask(c.kind, c.payload, c.descriptor);
        ASSERT_EQ(answer.Kind, MessageKind::Failed) << c.what;
        EXPECT_EQ(DecodeFailure(answer.Payload)->Message, "The viewer's request is not valid") << c.what;
    }
    // Released, the picture is gone; the one copied before stays.
    const Message copied = Ask(MessageKind::Copy, Number(picture));
    ASSERT_EQ(copied.Kind, MessageKind::Loaded);
    PayloadReader in(copied.Payload);
    const std::uint32_t copy = in.Get32();
    ASSERT_TRUE(SendMessage(FEnds[0], {MessageKind::Release, 0, Number(picture)}));
    EXPECT_EQ(Ask(MessageKind::Copy, Number(picture)).Kind, MessageKind::Failed);
    EXPECT_EQ(Ask(MessageKind::Copy, Number(copy)).Kind, MessageKind::Loaded);
    close(small);
}

TEST_F(Service, APictureErrorComesBackAsItsClassAndText) {
    const int file = memfd_create("picture", MFD_CLOEXEC);
    ASSERT_EQ(write(file, "BM\0\0", 4), 4);
    PayloadWriter out;
    out.PutText("broken.bmp");
    const Message answer = Ask(MessageKind::Load, out.Take(), file);
    close(file);
    ASSERT_EQ(answer.Kind, MessageKind::Failed);
    const std::optional<FailureReport> failure = DecodeFailure(answer.Payload);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ClassName, "EReadError");
    EXPECT_EQ(failure->Message, "Stream read error");
}

// Every descriptor that comes with a request is closed once it is served,
// however it ends: a long-lived decoder would otherwise run out of them.
TEST_F(Service, KeepsNoDescriptorItWasSent) {
    const auto open = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const std::uint32_t first = Load("two.bmp", TwoPixels());
    const auto before = open();
    for (int i = 0; i < 20; ++i) {
        const std::uint32_t picture = Load("two.bmp", TwoPixels());
        ASSERT_TRUE(SendMessage(FEnds[0], {MessageKind::Release, 0, Number(picture)}));
        const int file = memfd_create("picture", MFD_CLOEXEC);
        Ask(MessageKind::Copy, Number(first), file); // refused, with a descriptor
        close(file);
    }
    EXPECT_LE(open(), before);
}

// The viewer's side of its decoder, against decoders that cannot be started,
// that send an answer that is not valid and then ignore the socket's end, or
// that report progress while the viewer waits; the memory it draws on, sealed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decoder_client.h"
#include "decoder/decoder_service.h"
#include "platform/rtl/exceptions.h"

using namespace decoder;

namespace {

// A process by a handle that stays its own after the process is reaped.
int ProcessHandle(pid_t process) {
    return int(syscall(SYS_pidfd_open, process, 0));
}

void KillByHandle(int handle) {
    syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
}

} // namespace

TEST(DecoderClient, ADecoderThatCannotBeStartedFailsEveryRequestWithItsPath) {
    TDecoderClient client("/nonexistent/pelorim-decoder");
    EXPECT_FALSE(client.Start());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            client.Call(MessageKind::Copy, {1, 0, 0, 0}, -1, {}, "Cannot read picture \"x.bmp\".");
            ADD_FAILURE() << "a request went through without a decoder";
        } catch (const EDecoderLost& e) {
            EXPECT_EQ(e.Message(), "Cannot read picture \"x.bmp\". The picture decoder cannot be started: "
                                   "/nonexistent/pelorim-decoder");
        }
    }
}

// A decoder taken over by its picture: it answers the first request with a
// failure whose payload is no failure report, then stays deaf to the socket's
// end. The viewer must kill it rather than wait for it to end, and start a
// fresh one for the next request.
TEST(DecoderClient, ADecoderThatSendsAFailureThatIsNotValidIsKilledAndReplaced) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const pid_t hostile = fork();
    ASSERT_GE(hostile, 0);
    if (hostile == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ends[0]);
        Message request;
        int descriptor = -1;
        if (ReceiveMessage(ends[1], request, descriptor) == Received::Message)
            SendMessage(ends[1], {MessageKind::Failed, request.Sequence, {0xFF, 0xFF}});
        for (;;)
            pause();
    }
    close(ends[1]);
    const int process = ProcessHandle(hostile);
    ASSERT_GE(process, 0);
    // Should the viewer's side wait for it to end by itself, it is ended here
    // after a while, and the test knows.
    std::atomic<bool> watchdogKilled = false;
    std::jthread watchdog([&] {
        pollfd ended{process, POLLIN, 0};
        if (poll(&ended, 1, 5000) == 0) {
            watchdogKilled = true;
            KillByHandle(process);
        }
    });
    {
        TDecoderClient client(PELORIM_DECODER_PROGRAM);
        client.Attach(hostile, ends[0]);
        const std::uint64_t generation = client.Generation();
        try {
            client.Call(MessageKind::Copy, {1, 0, 0, 0}, -1, {}, "Cannot read picture.");
            ADD_FAILURE() << "the answer was taken";
        } catch (const EDecoderLost& e) {
            EXPECT_EQ(e.Message(),
                      "Cannot read picture. The picture decoder sent a message that is not valid");
        }
        watchdog.join();
        EXPECT_FALSE(watchdogKilled) << "the viewer waited for the decoder to end by itself";
        EXPECT_GT(client.Generation(), generation) << "no fresh decoder was started";
        EXPECT_GT(client.Process(), 0);
        EXPECT_NE(client.Process(), hostile);
        EXPECT_EQ(kill(client.Process(), 0), 0);
    }
    close(process);
}

// While a request waits, a paint must make do without the decoder; inside a
// progress report the decoder serves requests again.
TEST(DecoderClient, ARequestIsBusyWhileItWaitsButNotInsideItsProgressReport) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    std::atomic<bool> hooked = false;
    std::jthread decoderSide([&hooked, socket = ends[1]] {
        Message request, resume;
        int descriptor = -1;
        if (ReceiveMessage(socket, request, descriptor) != Received::Message)
            return;
        // The progress comes once the viewer has waited long enough to run its hook.
        for (int i = 0; i < 1000 && !hooked; ++i)
            usleep(10000);
        SendMessage(socket,
                    {MessageKind::Progress, request.Sequence, EncodeProgress({0, 50, false, {}, ""})});
        if (ReceiveMessage(socket, resume, descriptor) == Received::Message &&
            resume.Kind == MessageKind::Resume)
            SendMessage(socket, {MessageKind::Drawn, request.Sequence, {}});
    });
    std::vector<bool> busyInHook;
    std::optional<bool> busyInProgress;
    {
        TDecoderClient client("/nonexistent/pelorim-decoder");
        client.Attach(-1, ends[0]);
        client.SetWaitHook([&] {
            busyInHook.push_back(client.Busy());
            hooked = true;
            return true;
        });
        const TDecoderClient::ProgressHandler onProgress = [&](const ProgressReport&) {
            busyInProgress = client.Busy();
        };
        EXPECT_FALSE(client.Busy());
        EXPECT_EQ(client.Call(MessageKind::Draw, {}, -1, onProgress, "").Kind, MessageKind::Drawn);
        EXPECT_FALSE(client.Busy());
    }
    decoderSide.join();
    close(ends[1]);
    ASSERT_FALSE(busyInHook.empty());
    EXPECT_EQ(busyInHook, std::vector<bool>(busyInHook.size(), true));
    ASSERT_TRUE(busyInProgress);
    EXPECT_FALSE(*busyInProgress);
}

// A viewer started with its standard input closed gets descriptor 0 for its
// end of the decoder's socket, and talks to its decoder there as anywhere.
TEST(DecoderClient, ASocketOnDescriptorZeroServesAsAnyOther) {
    struct ClosedInput {
        const int kept = fcntl(0, F_DUPFD_CLOEXEC, 10);
        ClosedInput() { close(0); }
        ~ClosedInput() {
            if (kept >= 0) {
                dup2(kept, 0);
                close(kept);
            }
        }
    } closedInput;
    TDecoderClient client(PELORIM_DECODER_PROGRAM);
    client.SendSettings({});
    ASSERT_TRUE(client.Start());
    struct stat zero {};
    ASSERT_TRUE(fstat(0, &zero) == 0 && S_ISSOCK(zero.st_mode)) << "the socket is not descriptor 0";
    // There is no picture 99: a decoder that heard the request says so.
    EXPECT_THROW(client.Call(MessageKind::Copy, {99, 0, 0, 0}, -1, {}, ""), EInvalidOperation);
}

// The decoder maps the viewer's pixels too: it can neither shrink them under
// the viewer's mapping nor change what the viewer relies on.
TEST(DecoderClient, TheSharedSurfaceCanNeitherGrowNorShrinkNorTakeMoreSeals) {
    SharedSurface surface(SharedSurfaceBytes(1));
    const int fd = surface.Descriptor();
    ASSERT_GE(fd, 0);
    EXPECT_NE(ftruncate(fd, off_t(surface.Bytes() * 2)), 0);
    EXPECT_NE(ftruncate(fd, off_t(surface.Bytes() / 2)), 0);
    EXPECT_NE(fcntl(fd, F_ADD_SEALS, F_SEAL_FUTURE_WRITE), 0);
    EXPECT_EQ(fcntl(fd, F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    surface.Pixels()[surface.Bytes() / 4 - 1] = 0x00FF00FFu; // all of it usable
}

// The settings a client sends with these font places: the message's size,
// and the places the decoder takes from it (nullopt: it refuses the message).
struct SettingsSent {
    std::size_t bytes = 0;
    std::optional<std::vector<std::string>> places;
};

SettingsSent SendFontPlaces(const std::vector<std::string>& places) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return {};
    TDecoderClient client("/nonexistent/pelorim-decoder");
    client.Attach(-1, ends[0]);
    client.SendSettings(places);
    std::uint8_t byte;
    SettingsSent sent;
    sent.bytes = std::size_t(std::max<ssize_t>(0, recv(ends[1], &byte, 1, MSG_PEEK | MSG_TRUNC)));
    sent.places = DecoderService(ends[1]).ReadSettings();
    close(ends[1]);
    return sent;
}

// A font configuration names every folder below the ones it names too,
// which on a machine of many fonts comes to more than one message holds.
TEST(DecoderClient, TheDecoderTakesTheFontPlacesHoweverManyTheConfigurationNames) {
    const std::vector<std::string> few = {"/usr/share/fonts", "/usr/share/fonts/truetype",
                                          "/var/cache/fontconfig", "/etc/fonts/fonts.conf"};
    SettingsSent sent = SendFontPlaces(few);
    ASSERT_TRUE(sent.places);
    EXPECT_EQ(std::set<std::string>(sent.places->begin(), sent.places->end()),
              std::set<std::string>(few.begin(), few.end()));

    // Hundreds of folders below one: those left out are among them.
    std::vector<std::string> many = {"/usr/share/fonts"};
    for (int i = 0; i < 400; ++i)
        many.push_back("/usr/share/fonts/opentype/a-family-of-fonts-with-a-long-name-" + std::to_string(i));
    many.insert(many.end(), {"/home/someone/.fonts", "/var/cache/fontconfig", "/etc/fonts/fonts.conf"});
    sent = SendFontPlaces(many);
    ASSERT_TRUE(sent.places) << "the decoder refused its settings";
    EXPECT_LE(sent.bytes, kMaxMessageBytes);
    const std::set<std::string> taken(sent.places->begin(), sent.places->end());
    for (const char* kept :
         {"/usr/share/fonts", "/home/someone/.fonts", "/var/cache/fontconfig", "/etc/fonts/fonts.conf"})
        EXPECT_TRUE(taken.contains(kept)) << kept;
    EXPECT_GT(taken.size(), 100u);
    for (const std::string& place : taken)
        EXPECT_TRUE(std::find(many.begin(), many.end(), place) != many.end()) << place;

    // Places that fill the message to its last byte all go; one more does not.
    const std::size_t empty = SendFontPlaces({}).bytes;
    ASSERT_GT(empty, 0u);
    std::vector<std::string> filling = {"/f"};
    for (std::size_t room = kMaxMessageBytes - empty - (4 + 2); room > 0;) {
        const std::size_t length = room >= 2 * 104 ? 100 : room - 4;
        std::string place = "/f/" + std::to_string(filling.size());
        place.resize(length, 'x');
        filling.push_back(place);
        room -= 4 + length;
    }
    std::vector<std::string> overfilling = filling;
    overfilling.push_back("/f/z");
    for (const auto* places : {&filling, &overfilling}) {
        sent = SendFontPlaces(*places);
        ASSERT_TRUE(sent.places) << "the decoder refused its settings";
        EXPECT_EQ(sent.bytes, kMaxMessageBytes);
        EXPECT_EQ(*sent.places, filling);
    }
}

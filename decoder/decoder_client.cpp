/*
 * Runs the child process that reads pictures for the viewer and carries requests to it over a
 * socket pair. A request starts a decoder if none runs, goes out under a sequence number, and then
 * loops in Call, where Pump reads one message at a time and either stores an answer or runs the
 * request's progress handler. Handlers may make requests of their own, so several calls can be
 * nested on one stack, sharing the maps of waiting requests and of answers. When the decoder
 * fails, Stop must come before Lose, which starts the next one; the generation number then tells
 * outer calls that their decoder is gone.
 */
#include "decoder/decoder_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "jpeg/jpeg_image.h"
#include "picture/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "sandbox/confinement.h"
#include "sandbox/decoder_socket.h"

extern char** environ;

namespace decoder {

namespace {

// Not owned: SetInstance stores the pointer, and the client's destructor clears it.
TDecoderClient* instance = nullptr;

// What the decoder must not inherit: the display (it draws off screen and
// reaches no window) and the session's message bus.
bool KeptFromDecoder(std::string_view variable) {
    // Each name carries its equals sign, so only the whole variable matches: "DISPLAY=:0" is kept
    // back, "DISPLAY_MODE=1" passes. QT_QPA_PLATFORM is listed because Start adds its own value
    // for it.
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=", "XAUTHORITY=",
                             "DBUS_SESSION_BUS_ADDRESS=", "QT_QPA_PLATFORM="})
        if (variable.starts_with(name))
            return true;
    return false;
}

std::string EndReason(int status) {
    if (WIFSIGNALED(status))
        return strsignal(WTERMSIG(status));
    if (WIFEXITED(status))
        return "it ended with status " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}

// The kinds that end a request's wait. Progress is not among them: Pump handles it at once and the
// request goes on waiting.
bool IsAnswer(MessageKind kind) {
    return kind == MessageKind::Loaded || kind == MessageKind::Facts || kind == MessageKind::Drawn ||
           kind == MessageKind::Failed;
}

// One function per class, all with the same signature, so that a table can hold pointers to them.
template <class E> [[noreturn]] void Raise(const FailureReport& f) {
    throw E(f.Message);
}

// Whether a folder the configuration names holds this place too.
bool BelowAnother(std::string_view place, const std::set<std::string_view>& named) {
    // Goes up one folder at a time: for "/usr/share/fonts" it looks for "/usr/share", then "/usr".
    // The place itself is not looked up, and neither is the root, because the loop ends at a slash
    // in position 0; that also keeps slash - 1 from wrapping.
    for (std::size_t slash = place.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = place.rfind('/', slash - 1))
        if (named.contains(place.substr(0, slash)))
            return true;
    return false;
}

// The font places that go to the decoder: as many whole ones as `room`
// bytes of the settings message hold. A configuration names every folder
// below the folders it names too, thousands on a machine of many fonts; the
// decoder may read below each folder it is given, so those below another
// are the ones left out.
std::vector<std::string_view> FontPlacesThatFit(const std::vector<std::string>& places, std::size_t room) {
    // The set and the returned list are views into `places`, which must outlive the result
    // unchanged.
    const std::set<std::string_view> named(places.begin(), places.end());
    std::vector<std::string_view> ordered, below;
    for (const std::string& place : places)
        if (place.size() <= kMaxPathBytes)
            (BelowAnother(place, named) ? below : ordered).push_back(place);
    // Places below another come last, so they get only the room and the count that the topmost
    // ones leave.
    ordered.insert(ordered.end(), below.begin(), below.end());
    std::vector<std::string_view> sent;
    for (const std::string_view place : ordered) {
        // A place costs its text and a 32-bit length. With 100 bytes of room, a place of 60 takes
        // 64 and leaves 36; one of 40 would need 44 and is passed over, while a later one of 20
        // needs 24 and still goes in.
        const std::size_t bytes = sizeof(std::uint32_t) + place.size();
        if (sent.size() == kMaxFontPlaces)
            break;
        if (bytes <= room) {
            room -= bytes;
            sent.push_back(place);
        }
    }
    return sent;
}

} // namespace

void RaiseReported(const FailureReport& failure) {
    using Raiser = void (*)(const FailureReport&);
    // Names are compared whole, and a class is not matched through its ancestors: one missing here
    // is raised as plain Exception. EOSError is handled apart because it also carries an error
    // code.
    static const std::pair<const char*, Raiser> kKinds[] = {
        {"EAbort", Raise<EAbort>},
        {"EOutOfMemory", Raise<EOutOfMemory>},
        {"EOutOfResources", Raise<EOutOfResources>},
        {"EStreamError", Raise<EStreamError>},
        {"EFOpenError", Raise<EFOpenError>},
        {"EFCreateError", Raise<EFCreateError>},
        {"EFilerError", Raise<EFilerError>},
        {"EReadError", Raise<EReadError>},
        {"EWriteError", Raise<EWriteError>},
        {"EConvertError", Raise<EConvertError>},
        {"EResNotFound", Raise<EResNotFound>},
        {"EInvalidOperation", Raise<EInvalidOperation>},
        {"EInvalidGraphic", Raise<EInvalidGraphic>},
        {"EInvalidGraphicOperation", Raise<EInvalidGraphicOperation>},
        {"EJPEG", Raise<EJPEG>},
    };
    if (failure.ClassName == "EOSError")
        throw EOSError(failure.Message, failure.ErrorCode);
    for (const auto& [name, raise] : kKinds)
        if (failure.ClassName == name)
            raise(failure);
    throw Exception(failure.Message);
}

std::size_t SharedSurfaceBytes(std::size_t bytes) {
    // Rounds up to whole steps of 1 MiB, with one step as the least: 0 and 1 byte both give
    // 1,048,576, and 1,048,577 gives 2,097,152.
    constexpr std::size_t kStep = std::size_t(1) << 20;
    return std::max(kStep, (bytes + kStep - 1) / kStep * kStep);
}

SharedSurface::SharedSurface(std::size_t bytes) : FBytes(bytes) {
    // The order of the steps below matters: the size must be set before the seals, which forbid
    // changing it. If a step fails the constructor throws, so the destructor will not run and the
    // descriptor has to be closed here.
    FFd = memfd_create("pelorim-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Sealed, so that neither side can shrink it under the other's mapping.
    if (FFd < 0 || ftruncate(FFd, off_t(bytes)) != 0 ||
        fcntl(FFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 ||
        (FPixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0)) == MAP_FAILED) {
        FPixels = nullptr;
        if (FFd >= 0)
            close(FFd);
        throw EOutOfResources("Out of system resources");
    }
}

SharedSurface::~SharedSurface() {
    munmap(FPixels, FBytes);
    close(FFd);
}

TDecoderClient::TDecoderClient(std::string program) : FProgram(std::move(program)) {}

TDecoderClient::~TDecoderClient() {
    if (FSocket >= 0) {
        // Closing our end ends the decoder; one still busy after a moment is
        // not waited for.
        if (FSocketWatch)
            FSocketWatch(-1);
        close(FSocket);
        FSocket = -1;
    }
    if (FProcess > 0) {
        // It ends within a millisecond or two of the socket's closing, and the
        // window is gone only then: looked for often, for a second at most.
        bool reaped = false;
        for (int tries = 0; tries < 1000 && !(reaped = waitpid(FProcess, nullptr, WNOHANG) == FProcess);
             ++tries)
            usleep(1000);
        // Never a signal to a process already reaped, whose number may be another's by now.
        if (!reaped && kill(FProcess, SIGKILL) == 0)
            waitpid(FProcess, nullptr, 0);
    }
    // Another client may have been installed since; its pointer is left alone.
    if (instance == this)
        instance = nullptr;
}

TDecoderClient* TDecoderClient::Instance() {
    return instance;
}

void TDecoderClient::SetInstance(TDecoderClient* client) {
    instance = client;
}

// A decoder already running is reported at once, so the watch may be set before or after Start.
void TDecoderClient::SetSocketWatch(SocketWatch watch) {
    FSocketWatch = std::move(watch);
    if (FSocketWatch && FSocket >= 0)
        FSocketWatch(FSocket);
}

std::chrono::milliseconds TDecoderClient::WallClockLimit() const {
    return std::chrono::seconds(2 * ProcessorSecondsPerPicture());
}

// Counts as a new generation, like Start, but sends no settings and does not tell the socket
// watch.
void TDecoderClient::Attach(pid_t process, int socket) {
    FProcess = process;
    FSocket = socket;
    ++FGeneration;
}

// Does nothing when a socket is open, so it can be called before each request. The members are set
// only once the process has been spawned; after a failure the client is still stopped and a later
// call tries again.
bool TDecoderClient::Start() {
    if (FSocket >= 0)
        return true;
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, so one receive gives one message. Both ends close
    // on exec; the decoder gets its end only through the dup2 below.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // The decoder's end goes to its fixed number; dup2 onto itself would keep close-on-exec.
    if (ends[1] == kDecoderSocket) {
        // If no descriptor can be had this is -1, which is turned into EMFILE below instead of a
        // spawn.
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, kDecoderSocket + 1);
        close(ends[1]);
        ends[1] = moved;
    }
    // Holds pointers only, into environ and the local strings, which must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (!KeptFromDecoder(*variable))
            environment.push_back(*variable);
    std::string offscreen = "QT_QPA_PLATFORM=offscreen";
    environment.push_back(offscreen.data());
    environment.push_back(nullptr);
    std::string program = FProgram;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kDecoderSocket);
    // Actions run in the order they were added: this one must follow the dup2, since the end being
    // copied may itself have a number above kDecoderSocket.
    posix_spawn_file_actions_addclosefrom_np(&actions, kDecoderSocket + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would otherwise stay so across exec; the decoder starts with
    // none blocked and all at their defaults.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int error =
        ends[1] < 0 ? EMFILE
                    : posix_spawn(&child, FProgram.c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Were this copy kept open, the viewer would hold both ends and never see the connection close
    // when the decoder dies.
    if (ends[1] >= 0)
        close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        return false;
    }
    FProcess = child;
    FSocket = ends[0];
    ++FGeneration;
    // Sent before Start returns, so that the settings precede any request. Nothing is sent while
    // the font places are not yet known.
    SendSettings();
    if (FSocketWatch)
        FSocketWatch(FSocket);
    return true;
}

// The places are kept even when no decoder runs; Start sends them to the next one.
void TDecoderClient::SendSettings(std::vector<std::string> fontPlaces) {
    FFontPlaces = std::move(fontPlaces);
    SendSettings();
}

void TDecoderClient::SendSettings() {
    if (FSocket < 0 || !FFontPlaces)
        return;
    // The order of the payload is the screen's bits per pixel, the number of colours, the 32
    // system colours as RGB, the number of font places, and the places themselves.
    PayloadWriter out;
    out.Put32(std::uint32_t(ScreenBitsPerPixel()));
    out.Put32(32);
    for (int i = 0; i < 32; ++i)
        out.Put32(ColorToRGB(clSystemColor | i));
    std::vector<std::uint8_t> payload = out.Take();
    // The decoder refuses a message longer than the limit, and ends.
    const std::size_t room =
        kMaxMessageBytes - EncodeMessage({MessageKind::Settings, 0, payload}).size() - sizeof(std::uint32_t);
    // `room` is what the limit leaves after the message encoded so far, header included, and the
    // 32-bit count of places that is still to be added.
    const std::vector<std::string_view> places = FontPlacesThatFit(*FFontPlaces, room);
    PayloadWriter list;
    list.Put32(std::uint32_t(places.size()));
    for (const std::string_view place : places)
        list.PutText(place);
    const std::vector<std::uint8_t> listed = list.Take();
    payload.insert(payload.end(), listed.begin(), listed.end());
    SendMessage(FSocket, {MessageKind::Settings, 0, std::move(payload)});
}

// Leaves FGeneration as it is and FWaiting filled: the generation moves on with the next start,
// and each Call removes its own entry. Stored answers are dropped, since they came from the
// decoder being stopped.
std::string TDecoderClient::Stop(bool killFirst) {
    if (FSocket < 0)
        return "it was not running";
    if (FSocketWatch)
        FSocketWatch(-1);
    close(FSocket);
    FSocket = -1;
    FAnswers.clear();
    if (FProcess <= 0)
        return "it was not running";
    // Killed first in every case: a decoder that closed its end may still run.
    if (killFirst)
        kill(FProcess, SIGKILL);
    int status = 0;
    // A signal may interrupt the wait, which is then repeated. A decoder that had already crashed
    // keeps its own status despite the SIGKILL, so the reason returned names the crash and not the
    // kill.
    while (waitpid(FProcess, &status, 0) < 0 && errno == EINTR) {
    }
    FProcess = -1;
    return EndReason(status);
}

// The decoder must be stopped already, or Start would find the socket open and do nothing. The
// reason is kept for outer calls, which find out only when control returns to them.
void TDecoderClient::Lose(const std::string& reason) {
    FLostReason = reason;
    // The pictures it held are gone with it; a fresh one takes the next request.
    Start();
}

// Sequence 0 marks a message without an answer; Call numbers its requests from 1. A failed send is
// not reported here, and a message meant for an earlier generation is dropped.
void TDecoderClient::Tell(MessageKind kind, std::vector<std::uint8_t> payload, std::uint64_t generation) {
    if (FSocket >= 0 && generation == FGeneration)
        SendMessage(FSocket, {kind, 0, std::move(payload)});
}

// On false the decoder has been stopped but not replaced: the caller must pass the reason to Lose.
// True means one message was handled, which need not be the answer the caller waits for.
bool TDecoderClient::Pump(std::string& reason) {
    Message message;
    int descriptor = -1;
    switch (ReceiveMessage(FSocket, message, descriptor)) {
    case Received::Gone:
        reason = "The picture decoder stopped: " + Stop(true);
        return false;
    case Received::NotValid:
        Stop(true);
        reason = "The picture decoder sent a message that is not valid";
        return false;
    case Received::Message:
        break;
    }
    // A sequence number is good for one answer: a second one arriving before the first is
    // collected is refused like one nobody asked for.
    const auto waiting = FWaiting.find(message.Sequence);
    // Nothing comes unasked, and nothing with a descriptor.
    if (descriptor >= 0 || waiting == FWaiting.end() || FAnswers.contains(message.Sequence) ||
        (!IsAnswer(message.Kind) && message.Kind != MessageKind::Progress)) {
        if (descriptor >= 0)
            close(descriptor);
        Stop(true);
        reason = "The picture decoder sent a message that is not valid";
        return false;
    }
    if (IsAnswer(message.Kind)) {
        // Stored by number because an outer request's answer can arrive while a nested one waits;
        // it stays here until the outer loop runs again.
        FAnswers.emplace(message.Sequence, std::move(message));
        return true;
    }
    const std::optional<ProgressReport> progress = DecodeProgress(message.Payload);
    if (!progress) {
        Stop(true);
        reason = "The picture decoder sent a message that is not valid";
        return false;
    }
    // The handler may make requests that lose this decoder and start another, so the generation is
    // compared again afterwards: a fresh decoder has no paused request to resume.
    const std::uint64_t generation = FGeneration;
    // While this is above zero Busy returns false, so a paint caused by the handler may use the
    // decoder.
    ++FInProgress;
    try {
        if (waiting->second.OnProgress && *waiting->second.OnProgress)
            (*waiting->second.OnProgress)(*progress);
    } catch (...) {
        // A handler's failure is its own; the picture goes on.
    }
    --FInProgress;
    if (generation == FGeneration)
        SendMessage(FSocket, {MessageKind::Resume, message.Sequence, {}});
    return true;
}

Message TDecoderClient::Call(MessageKind kind, std::vector<std::uint8_t> payload, int descriptor,
                             const ProgressHandler& onProgress, const std::string& what) {
    const auto lost = [&what](const std::string& reason) -> EDecoderLost {
        return EDecoderLost(what.empty() ? reason : what + " " + reason);
    };
    if (!Start())
        throw lost("The picture decoder cannot be started: " + FProgram);
    const std::uint32_t sequence = ++FSequence;
    const std::uint64_t generation = FGeneration;
    if (!SendMessage(FSocket, {kind, sequence, std::move(payload)}, descriptor)) {
        const std::string reason = "The picture decoder stopped: " + Stop(true);
        Lose(reason);
        throw lost(reason);
    }
    // Keeps the address of the caller's handler, which is valid because the entry is removed
    // before this call ends.
    FWaiting.emplace(sequence, Waiting{generation, &onProgress});
    // Removes the entry on each way out, exceptions included; one left behind would keep Busy true
    // and stop CheckWhileIdle from looking.
    struct Done {
        TDecoderClient& client;
        std::uint32_t sequence;
        ~Done() { client.FWaiting.erase(sequence); }
    } done{*this, sequence};

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Fixed once for the request: progress messages do not extend it, and time spent in handlers,
    // nested requests and the wait hook counts against it.
    const Clock::time_point deadline = start + WallClockLimit();
    // A quick answer is waited for without the hook: most draws take a few milliseconds.
    constexpr auto kQuiet = std::chrono::milliseconds(100);
    constexpr auto kSlice = std::chrono::milliseconds(20);
    for (;;) {
        // Lost while a request nested in this one waited.
        if (generation != FGeneration)
            throw lost(FLostReason);
        // Looked for before the deadline is checked, so an answer already received is used even if
        // a long handler ran past the limit.
        if (const auto answer = FAnswers.find(sequence); answer != FAnswers.end()) {
            Message message = std::move(answer->second);
            FAnswers.erase(answer);
            if (message.Kind == MessageKind::Failed) {
                // A failure report that cannot be decoded costs the decoder its life; a readable
                // one is an ordinary picture error and leaves it running.
                const std::optional<FailureReport> failure = DecodeFailure(message.Payload);
                if (!failure) {
                    const std::string reason = "The picture decoder sent a message that is not valid";
                    Stop(true);
                    Lose(reason);
                    throw lost(reason);
                }
                RaiseReported(*failure);
            }
            return message;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            Stop(true);
            const std::string reason = "The picture decoder did not answer within " +
                                       std::to_string(WallClockLimit().count() / 1000) + " seconds";
            Lose(reason);
            throw lost(reason);
        }
        // At 30 ms the wait is 71 ms, just past the quiet time, unless an answer comes first. From
        // 100 ms on, with a hook set, it is 20 ms at a time. Neither goes beyond the deadline.
        const bool hooked = FWaitHook && now - start >= kQuiet;
        const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(
            hooked ? std::min<Clock::duration>(kSlice, deadline - now)
                   : std::min<Clock::duration>(kQuiet - (now - start) + std::chrono::milliseconds(1),
                                               deadline - now));
        pollfd ready{FSocket, POLLIN, 0};
        // At least 1 ms: zero would make the loop spin, and poll takes a negative time as a wait
        // without end.
        const int polled = poll(&ready, 1, int(std::max<std::int64_t>(slice.count(), 1)));
        if (polled > 0) {
            std::string reason;
            if (!Pump(reason)) {
                Lose(reason);
                throw lost(reason);
            }
        } else if (hooked && !FWaitHook()) {
            // Closing: the answer is not wanted any more, nor the decoder's work.
            Stop(true);
            Lose("The picture decoder was stopped");
            throw EAbort("");
        }
    }
}

void TDecoderClient::Refuse(const std::string& what) {
    Stop(true);
    const std::string reason = "The picture decoder sent a message that is not valid";
    Lose(reason);
    throw EDecoderLost(what + " " + reason);
}

// While a request waits, its own loop reads the socket, so nothing is touched here. The poll has a
// timeout of zero and does not block.
std::optional<std::string> TDecoderClient::CheckWhileIdle() {
    if (!FWaiting.empty() || FSocket < 0)
        return std::nullopt;
    pollfd ready{FSocket, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0)
        return std::nullopt;
    std::string reason;
    if (Pump(reason)) {
        // Something came that nothing asked for.
        Stop(true);
        reason = "The picture decoder sent a message that is not valid";
    }
    Lose(reason);
    return reason;
}

// Each depth has its own surface, so a nested draw does not overwrite the pixels of the one it
// interrupts. The reference survives growth of the vector, which holds pointers, but not a larger
// request at the same depth. After 3,000,000 bytes were asked for, 3 MiB are held, and a request
// for 3,100,000 reuses them.
SharedSurface& TDecoderClient::SurfaceFor(std::size_t bytes) {
    const std::size_t depth = std::size_t(FDrawDepth);
    if (FSurfaces.size() <= depth)
        FSurfaces.resize(depth + 1);
    std::unique_ptr<SharedSurface>& surface = FSurfaces[depth];
    if (!surface || surface->Bytes() < bytes) {
        // Freed first, so that the old and the new memory are not held together. If making the new
        // one throws, the slot is empty and the next call tries again.
        surface.reset();
        surface = std::make_unique<SharedSurface>(SharedSurfaceBytes(bytes));
    }
    return *surface;
}

} // namespace decoder

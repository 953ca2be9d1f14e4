#pragma once
// The viewer's side of its decoder: the child process that reads and draws
// every picture the viewer shows from a file, started as the viewer starts
// and again whenever it is lost. A request waits for its answer within a
// wall-clock limit, running the viewer's wait hook meanwhile (so that the
// window repaints and can be closed); a decoder that dies, stops answering
// or sends a message that is not valid is killed and answered by
// EDecoderLost, and the next request goes to a fresh decoder.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/protocol.h"
#include "picture/graphic_errors.h"

namespace decoder {

// The decoder was lost while it worked on a request: the picture error of a
// reader that crashed or hung.
PELORIM_EXCEPTION(EDecoderLost, EInvalidGraphic);

// Memory the viewer shares with the decoder for drawing: a memfd of fixed
// size (sealed against shrinking and growing), mapped here.
class SharedSurface {
  public:
    // Raises EOutOfResources when the memory cannot be made.
    explicit SharedSurface(std::size_t bytes);
    ~SharedSurface();
    SharedSurface(const SharedSurface&) = delete;
    SharedSurface& operator=(const SharedSurface&) = delete;
    int Descriptor() const { return FFd; }
    std::uint32_t* Pixels() const { return static_cast<std::uint32_t*>(FPixels); }
    std::size_t Bytes() const { return FBytes; }

  private:
    int FFd = -1;
    void* FPixels = nullptr;
    std::size_t FBytes = 0;
};

// The size a shared surface for `bytes` is made with: whole mebibytes, so
// that a window grown a little keeps its memory.
std::size_t SharedSurfaceBytes(std::size_t bytes);

class TDecoderClient {
  public:
    using ProgressHandler = std::function<void(const ProgressReport&)>;
    // Runs while a request waits; returns false to give the request up (the
    // program is closing), which raises EAbort.
    using WaitHook = std::function<bool()>;
    // Told the socket to watch while no request waits, -1 before it closes.
    using SocketWatch = std::function<void(int socket)>;

    // `program` is the decoder's path.
    explicit TDecoderClient(std::string program);
    // Closes the socket (the decoder ends) and reaps the process.
    ~TDecoderClient();
    TDecoderClient(const TDecoderClient&) = delete;
    TDecoderClient& operator=(const TDecoderClient&) = delete;

    // Starts a decoder if none runs. False when it cannot be started.
    bool Start();
    // Tells the decoder the screen its pictures are drawn for and the places
    // of the font configuration, which it confines itself to read; every
    // decoder started from now on is told the same first.
    void SendSettings(std::vector<std::string> fontPlaces);
    // Talks to a decoder started otherwise, on `socket` (taken over); a
    // process of -1 is none to reap (the fuzz target answers itself).
    void Attach(pid_t process, int socket);
    // Changes with every decoder started: pictures held by an earlier one are gone.
    std::uint64_t Generation() const { return FGeneration; }
    pid_t Process() const { return FProcess; }

    // Sends a request and waits for its answer (Loaded, Facts or Drawn);
    // a Failed answer is raised as the exception the decoder reported, a
    // lost decoder as EDecoderLost with `what` before the reason.
    Message Call(MessageKind kind, std::vector<std::uint8_t> payload, int descriptor,
                 const ProgressHandler& onProgress, const std::string& what);
    // An answer that fails the checks: the decoder is lost, raised as by Call.
    [[noreturn]] void Refuse(const std::string& what);
    // A message that gets no answer (Release), to the decoder of `generation` only.
    void Tell(MessageKind kind, std::vector<std::uint8_t> payload, std::uint64_t generation);
    // A request is under way and the decoder is not inside a progress
    // report, where it serves requests: a paint must make do without it.
    bool Busy() const { return !FWaiting.empty() && FInProgress == 0; }

    // Where no request waits: whether the decoder has gone (or sent
    // something unasked). Then it is reaped and a fresh one started, and
    // the reason is returned.
    std::optional<std::string> CheckWhileIdle();

    // The time a request may take: twice the processor time a picture may
    // use, for a machine so busy that the decoder gets half a processor.
    std::chrono::milliseconds WallClockLimit() const;

    // Memory for the draw at this depth of nesting (a paint during a draw's
    // progress draws again), at least `bytes`.
    SharedSurface& SurfaceFor(std::size_t bytes);
    int DrawDepth() const { return FDrawDepth; }
    struct DrawScope {
        explicit DrawScope(TDecoderClient& c) : client(c) { ++client.FDrawDepth; }
        ~DrawScope() { --client.FDrawDepth; }
        TDecoderClient& client;
    };

    void SetWaitHook(WaitHook hook) { FWaitHook = std::move(hook); }
    void SetSocketWatch(SocketWatch watch);

    // The viewer's one decoder, once the program has made it; nullptr before.
    static TDecoderClient* Instance();
    static void SetInstance(TDecoderClient* client);

  private:
    struct Waiting {
        std::uint64_t Generation;
        const ProgressHandler* OnProgress;
    };
    // Reads and handles one message; false with the reason when the decoder is lost.
    bool Pump(std::string& reason);
    // Kills and reaps the decoder, closes the socket; the reason it ended.
    std::string Stop(bool kill);
    void Lose(const std::string& reason);

    void SendSettings();

    std::string FProgram;
    std::optional<std::vector<std::string>> FFontPlaces; // once the settings are known
    pid_t FProcess = -1;
    int FSocket = -1;
    std::uint64_t FGeneration = 0;
    std::uint32_t FSequence = 0;
    std::map<std::uint32_t, Waiting> FWaiting;
    std::map<std::uint32_t, Message> FAnswers;
    std::string FLostReason;
    int FInProgress = 0;
    int FDrawDepth = 0;
    std::vector<std::unique_ptr<SharedSurface>> FSurfaces;
    WaitHook FWaitHook;
    SocketWatch FSocketWatch;
};

// Raises the exception a decoder reported, as the class it named with its
// message (an unknown class as Exception).
[[noreturn]] void RaiseReported(const FailureReport& failure);

} // namespace decoder

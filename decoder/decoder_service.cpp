/*
 * Answers a viewer's requests over a socket, working on pictures kept in a table by number.
 * ReadSettings is meant to take the first message; Serve then passes each request to Handle, which
 * picks the method that reads the payload, does the work and sends an answer where one is due. An
 * exception becomes a Failed answer instead. A picture that reports progress re-enters the same
 * loop from inside its request, so requests can nest, and FServing holds the sequence number of
 * the innermost one. FViewerGone ends the loops.
 */
#include "decoder/decoder_service.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "picture/canvas.h"
#include "picture/colors.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "sandbox/confinement.h"

namespace decoder {

namespace {

// Closes a received descriptor however the request ends.
class Descriptor {
  public:
    explicit Descriptor(int fd) : FFd(fd) {}
    ~Descriptor() { Close(); }
    void Close() {
        if (FFd >= 0)
            close(FFd);
        // With -1 stored, a second call does nothing: Handle closes early on failure and the
        // destructor runs later, when the same number might already belong to another file.
        FFd = -1;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return FFd; }

  private:
    int FFd;
};

[[noreturn]] void NotValid() {
    throw EInvalidOperation("The viewer's request is not valid");
}

} // namespace

// The viewer's shared pixels, mapped once for every draw that comes with the
// same memory (a window redrawn keeps its own): a mapping made afresh for
// each draw would cost a page fault for every page it touches.
class SurfaceMappings {
  public:
    ~SurfaceMappings() {
        for (const Mapping& m : FMappings)
            munmap(m.Pixels, m.Bytes);
    }

    // The memory of `fd`, which must hold at least `bytes`.
    void* Map(int fd, std::uint64_t bytes) {
        struct stat status {};
        if (fd < 0 || fstat(fd, &status) != 0 || std::uint64_t(status.st_size) < bytes ||
            bytes > MaxPictureBytes())
            NotValid();
        for (auto it = FMappings.begin(); it != FMappings.end(); ++it)
            if (it->Device == status.st_dev && it->Inode == status.st_ino && it->Bytes >= bytes) {
                // Moves the hit to the front and keeps the others in order, so the last entry is
                // the least recently used: [A, B, C] with a hit on C becomes [C, A, B]. The
                // iterator may then name another entry, hence front().
                std::rotate(FMappings.begin(), it, it + 1);
                return FMappings.front().Pixels;
            }
        // The whole file is mapped, not just the bytes asked for, so a later and larger draw on
        // the same memory can still match this entry.
        const std::size_t size = std::size_t(status.st_size);
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels == MAP_FAILED)
            throw EOutOfResources("Out of system resources");
        // Room is made only after the new mapping has succeeded, so a failed mmap leaves the kept
        // ones as they were.
        if (FMappings.size() == kKept) {
            munmap(FMappings.back().Pixels, FMappings.back().Bytes);
            FMappings.pop_back();
        }
        FMappings.insert(FMappings.begin(), Mapping{status.st_dev, status.st_ino, pixels, size});
        return pixels;
    }

  private:
    // The main window's, the dialog pane's and the Preview's pictures, and one more.
    static constexpr std::size_t kKept = 4;
    struct Mapping {
        dev_t Device;
        ino_t Inode;
        void* Pixels;
        std::size_t Bytes;
    };
    std::vector<Mapping> FMappings;
};

namespace {

FailureReport ReportOf(std::exception_ptr failure) {
    try {
        // Rethrowing finds the type behind the pointer. The first handler that fits wins, so
        // std::bad_alloc has to stand before std::exception, its base.
        std::rethrow_exception(failure);
    } catch (const EOSError& e) {
        return {e.ClassName(), e.Message(), e.ErrorCode()};
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message(), 0};
    } catch (const std::bad_alloc&) {
        return {"EOutOfMemory", "Out of memory", 0};
    } catch (const std::exception& e) {
        return {"Exception", e.what(), 0};
    } catch (...) {
        return {"Exception", "Unknown exception", 0};
    }
}

} // namespace

DecoderService::DecoderService(int socket)
    : FSocket(socket), FSurfaces(std::make_unique<SurfaceMappings>()) {}

DecoderService::~DecoderService() = default;

void DecoderService::Serve() {
    ServeUntilResumed(0);
}

// Serve runs this with 0; a progress report runs it again, deeper, with the number of the request
// it interrupts. When the viewer goes, FViewerGone stops the inner loop and then the outer ones as
// their work unwinds.
void DecoderService::ServeUntilResumed(std::uint32_t sequence) {
    while (!FViewerGone) {
        Message request;
        int descriptor = -1;
        switch (ReceiveMessage(FSocket, request, descriptor)) {
        case Received::Gone:
            FViewerGone = true;
            return;
        // ReceiveMessage has already closed what came with the datagram, and with no decoded
        // sequence number there is nothing to answer.
        case Received::NotValid:
            continue;
        case Received::Message:
            break;
        }
        if (request.Kind == MessageKind::Resume) {
            if (descriptor >= 0)
                close(descriptor);
            // Only the matching Resume ends the loop; one with another number is dropped. The test
            // against 0 keeps a Resume numbered 0 from ending Serve's loop.
            if (request.Sequence == sequence && sequence != 0)
                return;
            continue;
        }
        Handle(request, descriptor);
    }
}

void DecoderService::Answer(MessageKind kind, std::uint32_t sequence, std::vector<std::uint8_t> payload) {
    if (!SendMessage(FSocket, {kind, sequence, std::move(payload)}))
        FViewerGone = true;
}

// Call it only inside a catch block, since it reads the exception being handled.
void DecoderService::Fail(std::uint32_t sequence) {
    Answer(MessageKind::Failed, sequence, EncodeFailure(ReportOf(std::current_exception())));
}

void DecoderService::Handle(const Message& request, int descriptor) {
    Descriptor received(descriptor);
    // The interrupted request's number is kept on the stack and put back at the end: if draw 9
    // arrives while load 7 reports progress, FServing goes 7, 9, 7.
    const std::uint32_t outer = FServing;
    FServing = request.Sequence;
    // Each request may use a picture's share of processor time.
    LimitProcessorTimeFromNow(ProcessorSecondsPerPicture());
    try {
        // Only a picture to read and the pixels to draw on come with a descriptor.
        if (descriptor >= 0 && request.Kind != MessageKind::Load && request.Kind != MessageKind::Draw)
            NotValid();
        switch (request.Kind) {
        case MessageKind::Settings:
            Settings(request);
            break;
        case MessageKind::Load:
            Load(request, received.Get());
            break;
        case MessageKind::Copy:
            Copy(request);
            break;
        case MessageKind::SetTransparent:
            SetTransparent(request);
            break;
        case MessageKind::Draw:
            Draw(request, received.Get());
            break;
        case MessageKind::Release: {
            // A payload of the wrong length releases nothing, and erase ignores a number that is
            // not held.
            PayloadReader in(request.Payload);
            const std::uint32_t number = in.Get32();
            if (in.Finished())
                FPictures.erase(number);
            break;
        }
        default:
            NotValid();
        }
    } catch (...) {
        // Closed before the answer: once the viewer hears of the failure,
        // nothing it sent with the request is held here.
        received.Close();
        // These two kinds are not answered even on success, so their failures are not reported
        // either.
        if (request.Kind != MessageKind::Release && request.Kind != MessageKind::Settings)
            Fail(request.Sequence);
    }
    FServing = outer;
}

std::vector<std::string> DecoderService::Settings(const Message& request) {
    PayloadReader in(request.Payload);
    const std::uint32_t bitsPerPixel = in.Get32();
    const std::uint32_t colours = in.Get32();
    // Checking the count first bounds the loop to 64 turns even if the payload is short; reads
    // past the end give 0 and are caught by Finished.
    if (colours > kMaxSystemColours)
        NotValid();
    std::vector<COLORREF> table;
    for (std::uint32_t i = 0; i < colours; ++i)
        table.push_back(COLORREF(in.Get32()));
    const std::uint32_t count = in.Get32();
    if (count > kMaxFontPlaces)
        NotValid();
    std::vector<std::string> places;
    for (std::uint32_t i = 0; i < count; ++i)
        places.push_back(in.GetText(kMaxPathBytes));
    if (!in.Finished())
        NotValid();
    // Applied only once the whole payload has been accepted, so a refused one leaves the colours
    // and screen depth unchanged.
    for (std::size_t i = 0; i < table.size(); ++i)
        SetSystemColor(int(i), table[i]);
    SetScreenBitsPerPixel(int(bitsPerPixel));
    return places;
}

std::optional<std::vector<std::string>> DecoderService::ReadSettings() {
    Message first;
    int descriptor = -1;
    if (ReceiveMessage(FSocket, first, descriptor) != Received::Message ||
        first.Kind != MessageKind::Settings || descriptor >= 0) {
        if (descriptor >= 0)
            close(descriptor);
        return std::nullopt;
    }
    try {
        return Settings(first);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<TPicture> DecoderService::NewHolder() {
    auto picture = std::make_unique<TPicture>();
    picture->SetOnProgress([this](TPersistent*, TProgressStage stage, std::uint8_t percentDone,
                                  bool redrawNow, TRect& r, std::string& message) {
        // Read when the report fires, not when the holder is made: a picture loaded under request
        // 5 that reports during draw 12 sends 12 and waits for Resume 12.
        const std::uint32_t serving = FServing;
        Answer(MessageKind::Progress, serving,
               EncodeProgress({std::uint32_t(stage), percentDone, redrawNow, r, message}));
        // The viewer's handlers may paint, which asks for more drawing now.
        ServeUntilResumed(serving);
        FServing = serving;
    });
    return picture;
}

std::uint32_t DecoderService::Keep(std::unique_ptr<TPicture> picture) {
    const std::uint32_t number = FNextNumber++;
    FPictures[number] = std::move(picture);
    return number;
}

// Gives a picture that has a graphic, which lets callers use Graphic() unchecked. The reference
// lasts while the number stays in FPictures.
TPicture& DecoderService::Held(std::uint32_t number) {
    const auto found = FPictures.find(number);
    if (found == FPictures.end() || found->second->Graphic() == nullptr)
        NotValid();
    return *found->second;
}

// Needs a picture with a graphic. The class names run from the graphic's own class up through its
// parents; GetFacts accepts at most 8, ending in TGraphic.
PictureFacts DecoderService::FactsOf(TPicture& picture) {
    TGraphic& graphic = *picture.Graphic();
    PictureFacts facts;
    for (TGraphicClass kind = graphic.ClassType(); kind != nullptr; kind = kind->Parent)
        facts.Kind.push_back(kind->Name);
    facts.Width = graphic.Width();
    facts.Height = graphic.Height();
    facts.Empty = graphic.Empty();
    facts.Transparent = graphic.Transparent();
    facts.SupportsPartialTransparency = graphic.SupportsPartialTransparency();
    facts.PaintsEveryPixel = PaintsEveryPixel(&graphic);
    return facts;
}

void DecoderService::Load(const Message& request, int descriptor) {
    PayloadReader in(request.Payload);
    const std::string fileName = in.GetText(kMaxErrorTextBytes);
    if (!in.Finished() || descriptor < 0)
        NotValid();
    if (FBeforeLoad)
        FBeforeLoad(fileName);
    std::unique_ptr<TPicture> picture = NewHolder();
    {
        // The readers open the file by its name, as they always do, and get
        // the descriptor the viewer opened.
        THandedOverFile handedOver(fileName, descriptor);
        picture->LoadFromFile(fileName);
    }
    PayloadWriter out;
    // Taken before Keep, because the move leaves `picture` null. Until Keep runs the picture has
    // no number, so requests served during the load can't reach it.
    const PictureFacts facts = FactsOf(*picture);
    out.Put32(Keep(std::move(picture)));
    PutFacts(out, facts);
    Answer(MessageKind::Loaded, request.Sequence, out.Take());
}

void DecoderService::Copy(const Message& request) {
    PayloadReader in(request.Payload);
    const std::uint32_t number = in.Get32();
    if (!in.Finished())
        NotValid();
    std::unique_ptr<TPicture> copy = NewHolder();
    // Held raises for an unknown number, and the new holder is then destroyed without having used
    // up a number.
    copy->Assign(&Held(number));
    PayloadWriter out;
    const PictureFacts facts = FactsOf(*copy);
    out.Put32(Keep(std::move(copy)));
    PutFacts(out, facts);
    Answer(MessageKind::Loaded, request.Sequence, out.Take());
}

void DecoderService::SetTransparent(const Message& request) {
    PayloadReader in(request.Payload);
    const std::uint32_t number = in.Get32();
    const bool transparent = in.GetFlag();
    if (!in.Finished())
        NotValid();
    TPicture& picture = Held(number);
    picture.Graphic()->SetTransparent(transparent);
    Answer(MessageKind::Facts, request.Sequence, EncodeFacts(FactsOf(picture)));
}

void DecoderService::Draw(const Message& request, int descriptor) {
    const std::optional<DrawRequest> draw = DecodeDraw(request.Payload);
    if (!draw)
        NotValid();
    TPicture& picture = Held(draw->Picture);
    // The factors are widened before multiplying: 65536 by 65536 pixels need 17179869184 bytes,
    // which 32 bits would wrap to 0, and Map would then accept memory that is too small.
    void* pixels = FSurfaces->Map(descriptor, std::uint64_t(draw->Width) * std::uint64_t(draw->Height) * 4);
    // As the image control draws: a fresh canvas over the pixels under the picture.
    StretchDrawOnSurface(pixels, draw->Width, draw->Height, draw->Width * 4, draw->Rect, picture.Graphic());
    Answer(MessageKind::Drawn, request.Sequence);
}

} // namespace decoder

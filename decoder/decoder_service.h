#pragma once
// The decoder's side of the conversation with the viewer: the pictures it
// holds by number, each in a picture holder of its own, loaded, copied,
// changed and drawn as the viewer asks. It runs confined, so it can open no
// picture by name: each arrives as the descriptor the viewer opened.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder/protocol.h"

class TPicture;

namespace decoder {

class SurfaceMappings;

class DecoderService {
  public:
    explicit DecoderService(int socket);
    ~DecoderService();
    DecoderService(const DecoderService&) = delete;
    DecoderService& operator=(const DecoderService&) = delete;

    // Waits for the viewer's first message, its settings, and takes them:
    // the font places, which the decoder confines itself to read, come with
    // them. Empty when the viewer went or sent something else.
    std::optional<std::vector<std::string>> ReadSettings();
    // Serves requests until the viewer closes its end (the viewer has gone).
    void Serve();
    // Runs before a picture file is loaded, with its name (the metafile
    // player is loaded for the first metafile); what it raises fails the load.
    void SetBeforeLoad(std::function<void(const std::string&)> hook) { FBeforeLoad = std::move(hook); }

  private:
    // Serves requests until Resume for `sequence` comes (0: until the viewer goes).
    void ServeUntilResumed(std::uint32_t sequence);
    void Handle(const Message& request, int descriptor);
    void Answer(MessageKind kind, std::uint32_t sequence, std::vector<std::uint8_t> payload = {});
    void Fail(std::uint32_t sequence);

    std::vector<std::string> Settings(const Message& request);
    void Load(const Message& request, int descriptor);
    void Copy(const Message& request);
    void SetTransparent(const Message& request);
    void Draw(const Message& request, int descriptor);

    TPicture& Held(std::uint32_t number);
    // A new holder that reports its progress as the answer to `sequence` goes on.
    std::unique_ptr<TPicture> NewHolder();
    std::uint32_t Keep(std::unique_ptr<TPicture> picture);
    PictureFacts FactsOf(TPicture& picture);

    int FSocket;
    std::function<void(const std::string&)> FBeforeLoad;
    bool FViewerGone = false;
    std::uint32_t FServing = 0; // the request whose work is under way
    std::uint32_t FNextNumber = 1;
    std::map<std::uint32_t, std::unique_ptr<TPicture>> FPictures;
    std::unique_ptr<SurfaceMappings> FSurfaces;
};

} // namespace decoder

#pragma once
// The viewer's stand-in for a picture its decoder holds. The registry of the
// viewer reads every picture file through it, so the picture holder and the
// image control keep their contract (build, swap, notify once; the previous
// picture stays when loading fails) while no byte of the file is parsed in
// the viewer: the file is opened here and its descriptor handed over, and
// the decoder loads, measures and draws it. The stand-in reports the kind
// the decoder found (the class names of TImage's checks), its size and
// transparency, and draws by handing the decoder the pixels under the
// picture and taking back what it drew.
//
// A picture outlives the decoder that held it: drawn again where it was
// last drawn, the pixels kept from then are used; anywhere else the file
// is loaded afresh in the new decoder.
#include <memory>
#include <string>

#include "picture/graphic.h"

namespace decoder {

struct RemotePicture;

class TDecodedGraphic : public TGraphic {
  public:
    TDecodedGraphic();
    explicit TDecodedGraphic(TGraphicClass kind);
    ~TDecodedGraphic() override;

    // The kind every extension of the registry is read as.
    static TGraphicClass StaticClass();
    // The kind the decoder found once loaded (its class and ancestors' names).
    TGraphicClass ClassType() const override;

    void LoadFromFile(const std::string& fileName) override;
    void Assign(TPersistent* source) override;
    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() override;
    int GetHeight() override;
    int GetWidth() override;
    bool GetTransparent() override;
    void SetTransparent(bool value) override;
    bool GetSupportsPartialTransparency() override;
    // Whether its draw sets every pixel of the rectangle (an opaque bitmap).
    bool PaintsEveryPixel() const;
    // The picture's bytes never come to the viewer: these raise EInvalidGraphicOperation.
    void SetHeight(int value) override;
    void SetWidth(int value) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(WORD format, HANDLE data, HPALETTE palette) override;
    void SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) override;

    // Whether a draw has been finished since it was loaded.
    bool DrawnOnce() const;
    // A stand-in for the same picture that holds nothing in the decoder
    // (nothing is asked of it, and its memory is free for the next picture):
    // what is needed to read it again, and the pixels last drawn (shared).
    std::unique_ptr<TDecodedGraphic> Detached() const;
    // Whether this is a detached copy of `other`.
    bool CameFrom(const TDecodedGraphic& other) const;
    // After the decoder was lost during a draw of a picture drawn before:
    // true the first time, when drawing it again (in a fresh decoder) is
    // worth a try.
    bool RetryAfterLoss();

  private:
    RemotePicture& Remote() const;
    void Adopt(std::shared_ptr<RemotePicture> remote);

    std::shared_ptr<RemotePicture> FRemote;
    TGraphicClass FKind;
};

// Reads every extension of the registry through TDecodedGraphic; the kinds
// stay known by their class names, for pictures stored in the program.
void ReadPictureFilesThroughDecoder();

} // namespace decoder

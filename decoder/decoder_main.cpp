// pelorim-decoder: the process in which the viewer's pictures are read and
// drawn. The viewer starts it as it starts, with one end of a socket pair at
// kDecoderSocket, and it lives until the viewer closes that end. Before its
// first request it loads the picture kinds, takes the viewer's settings (its
// screen and the places of its font configuration) and confines itself for
// the rest of its life: it can open no
// picture by name (each arrives as the descriptor the viewer opened), write
// no file, start no program and open no socket. The metafile player, with
// the toolkit its text needs, is loaded with the first metafile, so that the
// first picture of any other kind does not wait for it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decoder/decoder_service.h"
#include "formats/metafile.h"
#include "formats/picture_units.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "sandbox/confinement.h"
#include "sandbox/decoder_socket.h"
#include "tools/metafile_player_loader.h"

int main(int argc, char** argv) {
    struct stat status {};
    if (fstat(kDecoderSocket, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        std::fputs("pelorim-decoder: only the viewer starts the decoder\n", stderr);
        return 2;
    }
    // A lost viewer ends the decoder too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    InitializePictureUnits();
    decoder::DecoderService service(kDecoderSocket);
    // The viewer's first message names the places of its font configuration
    // (read by it already), which the player's toolkit reads once confined.
    std::optional<std::vector<std::string>> fontPlaces = service.ReadSettings();
    if (!fontPlaces)
        return 2;
    // The module is loaded only once confined: it stays readable wherever
    // the program is (a build folder, /usr/local).
    std::vector<std::string> readable;
    try {
        readable.push_back(MetafilePlayerPath(PELORIM_METAFILE_PLAYER));
    } catch (const Exception&) {
    }
    Confine({ConfinedProgram::Decoder, readable, *fontPlaces, 0, 0});
    std::unique_ptr<TMetafilePlayback> playback;
    service.SetBeforeLoad([&](const std::string& fileName) {
        const TGraphicClass kind = FindGraphicClassOfFile(fileName);
        // The module lies beside the decoder. One that cannot be loaded
        // fails the metafile with its reason, and is tried again with the next.
        if (!playback && kind != nullptr && kind->InheritsFrom(TMetafile::StaticClass()))
            playback = std::make_unique<TMetafilePlayback>(argc, argv, PELORIM_METAFILE_PLAYER);
    });
    service.Serve();
    playback.reset();
    FinalizePictureUnits();
    return 0;
}

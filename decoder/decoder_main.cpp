// pelorim-decoder: the process in which the viewer's pictures are read and
// drawn. The viewer starts it as it starts, with one end of a socket pair at
// kDecoderSocket, and it lives until the viewer closes that end. Before its
// first request it loads what drawing needs (the picture kinds, the metafile
// player and the font configuration) and confines itself for the rest of its
// life: it can open no picture by name (each arrives as the descriptor the
// viewer opened), write no file, start no program and open no socket.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decoder/decoder_service.h"
#include "formats/picture_units.h"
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
    InitializePictureUnits();
    std::unique_ptr<TMetafilePlayback> playback;
    try {
        // The module lies beside the decoder.
        playback = std::make_unique<TMetafilePlayback>(argc, argv, PELORIM_METAFILE_PLAYER);
    } catch (const Exception&) {
        // Metafiles then fail as they are drawn; every other kind still works.
    }
    Confine({ConfinedProgram::Decoder,
             {},
             playback ? playback->FontFolders() : std::vector<std::string>{},
             0,
             0});
    decoder::DecoderService(kDecoderSocket).Serve();
    playback.reset();
    FinalizePictureUnits();
    return 0;
}

// libFuzzer target: any bytes as what a decoder taken over by a hostile
// picture sends the viewer. The input is a run of messages (each a 16-bit
// little-endian length and that many bytes, sent as one datagram), queued on
// the decoder's end of a socket pair before the viewer's side works through
// one picture: loaded, measured, made transparent, drawn (with whatever
// progress comes), copied and drawn again, released. Every answer must be
// checked before it is used: failures, lost decoders and reported errors are
// expected; crashes, reads outside what was received and leaks are not.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/decoded_graphic.h"
#include "decoder/decoder_client.h"
#include "fuzz/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

std::string PictureFile() {
    static const std::string path = [] {
        char name[] = "/tmp/pelorim-protocol-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::size_t length = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        if (send(ends[1], data + at, taken, MSG_DONTWAIT) < 0)
            break;
        at += taken;
    }
    // Nothing more comes: a request the messages leave unanswered finds the
    // decoder gone instead of waiting for its limit.
    shutdown(ends[1], SHUT_WR);
    {
        // A decoder lost is not started again: there is no such program.
        decoder::TDecoderClient client("/nonexistent/pelorim-decoder");
        client.Attach(-1, ends[0]);
        decoder::TDecoderClient::SetInstance(&client);
        try {
            decoder::TDecodedGraphic graphic;
            graphic.LoadFromFile(PictureFile());
            graphic.Width();
            graphic.Height();
            graphic.SetTransparent(true);
            DrawOnSmallSurface(graphic, 16, 12, Rect(-3, -2, 20, 9));
            decoder::TDecodedGraphic copy;
            copy.Assign(&graphic);
            DrawOnSmallSurface(copy, 5, 5, Rect(1, 1, 4, 4));
        } catch (const Exception&) {
        }
        decoder::TDecoderClient::SetInstance(nullptr);
    }
    close(ends[1]);
    return 0;
}

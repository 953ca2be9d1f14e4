// The viewer's side without a decoder to start: every request is the
// picture error that says so, not a hang and not a success.
#include <gtest/gtest.h>

#include "decoder/decoder_client.h"

using namespace decoder;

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

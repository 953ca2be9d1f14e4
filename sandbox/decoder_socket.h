#pragma once
// The viewer hands its decoder one end of a socket pair at this descriptor
// number, so that the decoder's system-call filter, built before either
// program runs, can allow messages on that socket and on no other.
inline constexpr int kDecoderSocket = 3;

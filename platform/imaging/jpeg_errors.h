#pragma once
// libjpeg's error handling for the decoder and the encoder: nothing is
// printed, and a fatal error jumps back to the setjmp of the function that
// called the library, which holds nothing with a destructor.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace imaging {

struct JpegErrors {
    jpeg_error_mgr pub; // first: the library sees only this part
    std::jmp_buf escape;
    bool truncated = false; // the library warned that the data ended early
};

// Leaves the library for the setjmp in `cinfo`'s JpegErrors, as a fatal error does.
[[noreturn]] void JpegJumpBack(j_common_ptr cinfo);

// Fills `errors` and returns the manager to put into the library's struct.
jpeg_error_mgr* SilentJpegErrors(JpegErrors& errors);

} // namespace imaging

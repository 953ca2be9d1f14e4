#include "platform/imaging/jpeg_errors.h"

#include <jerror.h>

namespace imaging {
namespace {

JpegErrors& ErrorsOf(j_common_ptr cinfo) {
    return *reinterpret_cast<JpegErrors*>(cinfo->err);
}

// Warnings are dropped, except the one saying the data ended early: the
// decoder would fill the rest of the picture with grey and call it done.
void NoteWarning(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        ErrorsOf(cinfo).truncated = true;
}

void SilentOutput(j_common_ptr) {}

} // namespace

void JpegJumpBack(j_common_ptr cinfo) {
    std::longjmp(ErrorsOf(cinfo).escape, 1);
}

jpeg_error_mgr* SilentJpegErrors(JpegErrors& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegJumpBack;
    errors.pub.emit_message = NoteWarning;
    errors.pub.output_message = SilentOutput;
    errors.truncated = false;
    return &errors.pub;
}

} // namespace imaging

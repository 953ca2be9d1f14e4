#include "jpeg/jpeg_glue.h"

#include <cstring>
#include <utility>

#include <jerror.h>

#include "jpeg/jpeg_image.h"
#include "platform/rtl/format.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

namespace jpeg_glue {
namespace {

// --- error manager ---------------------------------------------------------

// error_exit: the library gives up on this image. Never returns to it.
void JpegError(j_common_ptr cinfo) {
    EscapeToCaller(cinfo);
}

// Warnings and trace messages are dropped: the library carries on as far as
// the data allow, which is what a viewer wants from a damaged file.
void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char*) {}

void ResetErrorMgr(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// --- stream source manager -------------------------------------------------

struct TStreamSourceMgr {
    jpeg_source_mgr pub; // first: the library only sees this part
    TStream* stream;
    JOCTET* buffer;
    std::size_t buffer_size;
    boolean start_of_file; // nothing read yet
};

TStreamSourceMgr& SourceOf(j_decompress_ptr cinfo) {
    return *reinterpret_cast<TStreamSourceMgr*>(cinfo->src);
}

std::size_t jfread(void* buf, std::size_t recsize, std::size_t reccount, TStream& s) {
    return static_cast<std::size_t>(s.Read(buf, static_cast<std::int64_t>(recsize * reccount)));
}

void InitSource(j_decompress_ptr cinfo) {
    SourceOf(cinfo).start_of_file = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    TStreamSourceMgr& src = SourceOf(cinfo);
    std::size_t n = 0;
    if (!RunParkingExceptions(reinterpret_cast<j_common_ptr>(cinfo),
                              [&] { n = jfread(src.buffer, 1, src.buffer_size, *src.stream); }))
        EscapeToCaller(reinterpret_cast<j_common_ptr>(cinfo));
    if (n == 0) {
        if (src.start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // Data that end early are closed with an end-of-image marker, as
        // often as the library asks, so it finishes what it can show.
        src.buffer[0] = static_cast<JOCTET>(0xFF);
        src.buffer[1] = static_cast<JOCTET>(JPEG_EOI);
        n = 2;
    }
    src.pub.next_input_byte = src.buffer;
    src.pub.bytes_in_buffer = n;
    src.start_of_file = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
    if (num_bytes <= 0)
        return;
    TStreamSourceMgr& src = SourceOf(cinfo);
    auto remaining = static_cast<std::size_t>(num_bytes);
    while (remaining > src.pub.bytes_in_buffer) {
        remaining -= src.pub.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    src.pub.next_input_byte += remaining;
    src.pub.bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

} // namespace

jpeg_error_mgr JpegStdError() {
    jpeg_error_mgr err;
    std::memset(&err, 0, sizeof err);
    err.error_exit = JpegError;
    err.emit_message = EmitMessage;
    err.output_message = OutputMessage;
    err.format_message = FormatMessage;
    err.reset_error_mgr = ResetErrorMgr;
    return err;
}

void RaiseRecordedFailure(TJPEGErrorMgr& err) {
    if (err.pending) {
        std::exception_ptr pending = std::exchange(err.pending, nullptr);
        std::rethrow_exception(pending);
    }
    throw EJPEG(Format(LoadStr(SJPEGError), {err.pub.msg_code}));
}

void EscapeToCaller(j_common_ptr cinfo) {
    TJPEGErrorMgr& err = ErrorManagerOf(cinfo);
    // Every entry into the library goes through GuardedCall; a callback
    // outside one would be a bug of ours, and unwinding C frames is not an option.
    if (err.escape == nullptr)
        std::terminate();
    std::longjmp(*err.escape, 1);
}

void CreateDecompressor(jpeg_decompress_struct& cinfo) {
    // The creation macro passes this build's version and record size.
    auto create = [](j_decompress_ptr c) { jpeg_create_decompress(c); };
    GuardedCall(&cinfo, static_cast<void (*)(j_decompress_ptr)>(create), &cinfo);
}

void CreateCompressor(jpeg_compress_struct& cinfo) {
    auto create = [](j_compress_ptr c) { jpeg_create_compress(c); };
    GuardedCall(&cinfo, static_cast<void (*)(j_compress_ptr)>(create), &cinfo);
}

void JpegStreamSource(jpeg_decompress_struct& cinfo, TStream& stream, std::size_t bufferSize) {
    if (cinfo.src == nullptr) {
        auto alloc = [](j_common_ptr c, int pool, std::size_t size) {
            return c->mem->alloc_small(c, pool, size);
        };
        auto common = reinterpret_cast<j_common_ptr>(&cinfo);
        auto* src = static_cast<TStreamSourceMgr*>(
            GuardedCall(common, static_cast<void* (*)(j_common_ptr, int, std::size_t)>(alloc), common,
                        JPOOL_PERMANENT, sizeof(TStreamSourceMgr)));
        src->buffer = static_cast<JOCTET*>(
            GuardedCall(common, static_cast<void* (*)(j_common_ptr, int, std::size_t)>(alloc), common,
                        JPOOL_PERMANENT, bufferSize));
        src->buffer_size = bufferSize;
        cinfo.src = &src->pub;
    }
    TStreamSourceMgr& src = SourceOf(&cinfo);
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInputBuffer;
    src.pub.skip_input_data = SkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
    src.stream = &stream;
    src.pub.bytes_in_buffer = 0;
    src.pub.next_input_byte = nullptr;
}

} // namespace jpeg_glue

#pragma once
// The seam between the JPEG library (C) and the picture (C++): an error
// manager that carries library errors back to the caller of the library call,
// a source manager that feeds the library from a stream, and the guarded call
// through which every library entry point is reached.
//
// A library error must never unwind through the library's C frames. The error
// manager's error_exit longjmps to the GuardedCall that entered the library;
// GuardedCall then throws. Exceptions raised by our own callbacks (a progress
// listener's EAbort, a stream's read error) are caught inside the callback,
// parked in the error manager, and sent home by the same jump.
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <exception>
#include <type_traits>

#include <jpeglib.h>

class TStream;

namespace jpeg_glue {

// The library's error manager followed by what the jump back needs.
struct TJPEGErrorMgr {
    jpeg_error_mgr pub;             // first: the library only sees this part
    std::jmp_buf* escape = nullptr; // set while a GuardedCall is inside the library
    std::exception_ptr pending;     // an exception of ours waiting to be rethrown
};

// The template every decompressor copies: our handlers, all counters zero and
// no message tables, so only message numbers are ever known.
jpeg_error_mgr JpegStdError();

// Fills the error manager from the template and hangs it on cinfo.
template <typename Cinfo> void AttachErrorManager(Cinfo& cinfo, TJPEGErrorMgr& err) {
    err.pub = JpegStdError();
    err.escape = nullptr;
    err.pending = nullptr;
    cinfo.err = &err.pub;
}

inline TJPEGErrorMgr& ErrorManagerOf(j_common_ptr cinfo) {
    return *reinterpret_cast<TJPEGErrorMgr*>(cinfo->err);
}

// Raises what the error manager recorded: the parked exception if there is
// one, otherwise EJPEG "JPEG error #%d" with the library's message code.
[[noreturn]] void RaiseRecordedFailure(TJPEGErrorMgr& err);

// Leaves the library by the jump, from a callback the library invoked. Call
// it outside any catch block and with nothing alive that has a destructor.
[[noreturn]] void EscapeToCaller(j_common_ptr cinfo);

// Runs our own code inside a library callback; an exception it raises is
// parked in the error manager and the result is false, so that the callback
// can then EscapeToCaller with the catch block already closed.
template <typename Body> bool RunParkingExceptions(j_common_ptr cinfo, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        ErrorManagerOf(cinfo).pending = std::current_exception();
        return false;
    }
}

// Calls fn(args...) inside the library. Nothing with a destructor lives in
// this frame between setjmp and the call, so the jump back skips nothing that
// needs cleaning up; the throw happens only after the jump has landed here.
template <typename Result, typename... Params, typename... Args>
Result GuardedCall(j_common_ptr cinfo, Result (*fn)(Params...), Args... args) {
    TJPEGErrorMgr& err = ErrorManagerOf(cinfo);
    std::jmp_buf escape;
    std::jmp_buf* const outer = err.escape;
    err.escape = &escape;
    if (setjmp(escape) != 0) {
        err.escape = outer;
        RaiseRecordedFailure(err);
    }
    if constexpr (std::is_void_v<Result>) {
        fn(args...);
        err.escape = outer;
    } else {
        Result result = fn(args...);
        err.escape = outer;
        return result;
    }
}

template <typename Result, typename... Params, typename... Args>
Result GuardedCall(j_decompress_ptr cinfo, Result (*fn)(Params...), Args... args) {
    return GuardedCall(reinterpret_cast<j_common_ptr>(cinfo), fn, args...);
}

template <typename Result, typename... Params, typename... Args>
Result GuardedCall(j_compress_ptr cinfo, Result (*fn)(Params...), Args... args) {
    return GuardedCall(reinterpret_cast<j_common_ptr>(cinfo), fn, args...);
}

// Create the library records with this build's version and record size.
void CreateDecompressor(jpeg_decompress_struct& cinfo);
void CreateCompressor(jpeg_compress_struct& cinfo);

// Size of the source manager's input buffer.
inline constexpr std::size_t kInputBufferSize = 4096;

// Installs the stream source manager on cinfo (its record and buffer come
// from the permanent pool; the buffer's size is fixed by the first call) and
// points it at stream.
void JpegStreamSource(jpeg_decompress_struct& cinfo, TStream& stream,
                      std::size_t bufferSize = kInputBufferSize);

} // namespace jpeg_glue

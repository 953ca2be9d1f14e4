#pragma once
// The errors raised for bad pictures, and the functions that raise them.
#include <string>

#include "platform/rtl/exceptions.h"

PELORIM_EXCEPTION(EInvalidGraphic, Exception);
PELORIM_EXCEPTION(EInvalidGraphicOperation, Exception);

// Raises EInvalidGraphic with a string-table text.
[[noreturn]] void InvalidGraphic(int messageId);
// Raises EInvalidGraphicOperation with a string-table text.
[[noreturn]] void InvalidOperation(int messageId);
[[noreturn]] void InvalidBitmap();
[[noreturn]] void InvalidIcon();
[[noreturn]] void InvalidMetafile();
// Raises EOutOfResources "Out of system resources".
[[noreturn]] void OutOfResources();
// Raises EOutOfResources with the system's text for the raster layer's last
// error, or "Out of system resources" when there is no code or no text.
[[noreturn]] void GDIError();

// Returns a non-zero value unchanged; GDIError for zero.
template <typename T> T GDICheck(T value) {
    if (!value)
        GDIError();
    return value;
}

// The message a failed system call leaves: "System Error.  Code: %d.\r\n%s%s".
std::string SysErrorMessage(unsigned code);
// Raises EOSError for the raster layer's last error code.
[[noreturn]] void RaiseLastOSError();

/*
 * Turns string-table ids and system error codes into exceptions. The functions here throw instead
 * of returning, except SysErrorMessage, which only looks up a text.
 */
#include "picture/graphic_errors.h"

#include "platform/gdi/gdi.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"

void InvalidGraphic(int messageId) {
    throw EInvalidGraphic(LoadStr(messageId));
}
void InvalidOperation(int messageId) {
    throw EInvalidGraphicOperation(LoadStr(messageId));
}
void InvalidBitmap() {
    InvalidGraphic(SInvalidBitmap);
}
void InvalidIcon() {
    InvalidGraphic(SInvalidIcon);
}
void InvalidMetafile() {
    InvalidGraphic(SInvalidMetafile);
}
void OutOfResources() {
    throw EOutOfResources(LoadStr(SOutOfResources));
}

void GDIError() {
    // Read before anything else, since a later call could overwrite the last error.
    DWORD code = GetLastError();
    char buffer[256];
    if (code != 0 && FormatMessage(code, buffer, sizeof buffer) > 0)
        throw EOutOfResources(buffer);
    OutOfResources();
}

std::string SysErrorMessage(unsigned code) {
    char buffer[256];
    DWORD n = FormatMessage(code, buffer, sizeof buffer);
    // Empty when the system has no text for the code.
    return n > 0 ? std::string(buffer, n) : std::string();
}

void RaiseLastOSError() {
    DWORD code = GetLastError();
    if (code == 0)
        throw EOSError(LoadStr(SUnkOSError), 0);
    // The empty third argument fills the message's last text slot; the code also travels in the
    // exception itself.
    throw EOSError(Format(LoadStr(SOSError), {static_cast<int>(code), SysErrorMessage(code), std::string()}),
                   code);
}

// Last-error codes, their texts, and the small arithmetic and time helpers.
#include "platform/gdi/gdi.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Keeps an error code per thread, turns known codes into fixed English texts, and supplies scaled
// integer arithmetic and a millisecond clock. Success never resets the stored code, so it is
// meaningful only after a reported failure. A failed text lookup or copy overwrites it.
thread_local DWORD lastError = ERROR_SUCCESS;

const char* messageText(DWORD code) {
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_DATA:
        return "The data is invalid.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_INVALID_BITMAP:
        return "The bitmap is invalid.";
    default:
        return nullptr;
    }
}

} // namespace

DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD code) {
    lastError = code;
}

DWORD FormatMessage(DWORD code, char* buffer, DWORD bufferChars) {
    const char* text = messageText(code);
    if (!text || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t length = std::strlen(text) + 2; // the platform ends its texts with CR LF
    // The length leaves out the terminator: "The handle is invalid." has 22 characters, so length
    // is 24 and the buffer needs 25. A shorter one is left untouched.
    if (length + 1 > bufferChars) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(buffer, text, length - 2);
    buffer[length - 2] = '\r';
    buffer[length - 1] = '\n';
    buffer[length] = '\0';
    return DWORD(length);
}

// A result of -1 is ambiguous: MulDiv(-1, 1, 1) gives it too.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    std::int64_t product = std::int64_t(a) * b;
    bool negative = (product < 0) != (c < 0);
    std::uint64_t magnitude = product < 0 ? std::uint64_t(-product) : std::uint64_t(product);
    std::uint64_t divisor = c < 0 ? std::uint64_t(-std::int64_t(c)) : std::uint64_t(c);
    // Working on magnitudes makes rounding symmetric: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5
    // gives -3.
    std::uint64_t quotient = (magnitude + divisor / 2) / divisor; // halves away from zero
    // A negative result may reach 2147483648, one more than a positive one.
    if (quotient > std::uint64_t(std::numeric_limits<int>::max()) + (negative ? 1 : 0))
        return -1;
    return negative ? int(-std::int64_t(quotient)) : int(quotient);
}

DWORD GetTickCount() {
    using namespace std::chrono;
    // The cast wraps after about 49.7 days, so compare ticks by unsigned subtraction.
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

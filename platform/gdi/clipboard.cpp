// An in-process clipboard holding handles by format.
#include "platform/gdi/gdi_internal.h"

#include <map>
#include <mutex>

namespace {

// Keeps one handle per format in a process-wide store that is usable only between OpenClipboard
// and CloseClipboard. A single open flag gates the calls that touch the data, and the mutex guards
// both flag and map. The flag records no owner: the window argument is ignored, and a second open
// fails until someone closes.
struct Clipboard {
    std::mutex mutex;
    bool open = false;
    std::map<UINT, HANDLE> data;
};

Clipboard& clipboard() {
    static Clipboard c;
    return c;
}

// The clipboard owns what it holds: layer objects are deleted when replaced.
void release(HANDLE h) {
    if (h)
        DeleteObject(HGDIOBJ(h));
}

} // namespace

BOOL OpenClipboard(HWND) {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (c.open) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    c.open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!c.open) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    c.open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = clipboard();
    std::map<UINT, HANDLE> old;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Swapping the map out lets the handles be deleted after the lock is dropped, so
        // DeleteObject does not run under the clipboard mutex.
        old.swap(c.data);
    }
    for (auto& [format, handle] : old)
        release(handle);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clipboard& c = clipboard();
    HANDLE previous;
    {
        std::lock_guard lock(c.mutex);
        if (!c.open) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto it = c.data.find(format);
        if (it != c.data.end())
            previous = it->second;
        c.data[format] = data;
    }
    if (previous && !(previous == data))
        release(previous);
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (!c.open) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The clipboard keeps ownership of the returned handle, which goes stale once the format is
    // replaced or the clipboard emptied. A format with no entry gives null without setting an
    // error.
    auto it = c.data.find(format);
    return it == c.data.end() ? HANDLE() : it->second;
}

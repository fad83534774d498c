// The device's eight thread priority levels over desktop relative thread priorities, and thread
// ids accepted where a thread handle is expected (the device's thread handles are its thread ids).
//
// Telling a thread id from a handle: every value is first tried as a thread id (OpenThread). If a
// thread of that id exists anywhere on the system, the value means that thread, even when the same
// number is also a handle open in this process; only when no thread has that id is the value used
// as a handle. The suite passes thread ids from tool-help snapshots throughout, so an id must never
// be misread as a handle that happens to have the same value. The pseudo handle of the current
// thread (GetCurrentThread()) is never a thread id and is used as it is.
#include <ce/ce.h>

#include "internal.h"

#include "qk/scoped.h"

namespace ce {

// Wine accepts only -15, -2, -1, 0, 1, 2 and 15 in the normal priority class (others fail with
// error 87), so the eight levels map onto seven values: levels 6 and 7 both become IDLE (-15),
// which reads back as level 7.
static constexpr int kDesktopFromLevel[8] = {
    THREAD_PRIORITY_TIME_CRITICAL,  // 0: 15
    THREAD_PRIORITY_HIGHEST,        // 1: 2
    THREAD_PRIORITY_ABOVE_NORMAL,   // 2: 1
    THREAD_PRIORITY_NORMAL,         // 3: 0
    THREAD_PRIORITY_BELOW_NORMAL,   // 4: -1
    THREAD_PRIORITY_LOWEST,         // 5: -2
    THREAD_PRIORITY_IDLE,           // 6: -15 (no value of its own)
    THREAD_PRIORITY_IDLE,           // 7: -15
};

int DesktopPriorityFromLevel(int level) {
    if (level < 0 || level > 7) return THREAD_PRIORITY_ERROR_RETURN;
    return kDesktopFromLevel[level];
}

int LevelFromDesktopPriority(int p) {
    if (p == THREAD_PRIORITY_ERROR_RETURN) return THREAD_PRIORITY_ERROR_RETURN;
    if (p >= 3) return 0;       // time-critical, and the real-time class's values above it
    if (p >= -2) return 3 - p;  // 2 -> 1, 1 -> 2, 0 -> 3, -1 -> 4, -2 -> 5
    if (p > -15) return 6;      // between lowest and idle (other priority classes)
    return 7;
}

int ThreadEntryLevel(const THREADENTRY32& entry) {
    // The desktop lists each thread's relative priority, the value GetThreadPriority reads.
    return LevelFromDesktopPriority(entry.tpBasePri);
}

namespace {

// A thread reached through an id or a handle; closes what it opened.
class ThreadRef {
public:
    ThreadRef(HANDLE value, DWORD access) {
        if (value == GetCurrentThread()) {
            handle_ = value;
            return;
        }
        const UINT_PTR raw = reinterpret_cast<UINT_PTR>(value);
        if (raw != 0 && raw <= 0xFFFFFFFFu) {
            opened_.Reset(OpenThread(access, FALSE, static_cast<DWORD>(raw)));
            if (opened_) {
                handle_ = opened_.get();
                return;
            }
            // A thread of that id exists but may not be opened: it is still the thread meant.
            if (GetLastError() == ERROR_ACCESS_DENIED) return;
        }
        if (value && GetThreadId(value) != 0) handle_ = value;
    }
    ThreadRef(const ThreadRef&) = delete;
    ThreadRef& operator=(const ThreadRef&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
    ScopedHandle opened_;  // what this opened from an id
};

}  // namespace

namespace detail {

bool IsExistingThreadId(DWORD value) {
    HANDLE h = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, value);
    if (h) {
        CloseHandle(h);
        return true;
    }
    return GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace detail

int GetThreadPriority(HANDLE thread) {
    ThreadRef ref(thread, THREAD_QUERY_INFORMATION);
    if (!ref.get()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return LevelFromDesktopPriority(::GetThreadPriority(ref.get()));
}

BOOL SetThreadPriority(HANDLE thread, int level) {
    const int desktop = DesktopPriorityFromLevel(level);
    if (desktop == THREAD_PRIORITY_ERROR_RETURN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadRef ref(thread, THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION);
    if (!ref.get()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::SetThreadPriority(ref.get(), desktop);
}

BOOL GetThreadTimes(HANDLE thread, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                    FILETIME* user) {
    ThreadRef ref(thread, THREAD_QUERY_LIMITED_INFORMATION);
    if (!ref.get()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::GetThreadTimes(ref.get(), creation, exit, kernel, user);
}

}  // namespace ce

// Waiting for a condition with a time limit. The caller's thread keeps pumping its messages, so
// replies to the driver's own asynchronous sends (and any window the test owns) are served while
// it waits.
#include "uidriver.h"

namespace uidriver {

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

DWORD NextPollInterval(DWORD interval, bool growing) {
    if (!growing) return interval;
    const DWORD next = interval + interval / 2;
    return next < kLastPollMs ? next : kLastPollMs;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD limitMs, DWORD intervalMs) {
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    const bool growing = intervalMs == kGrowingInterval;
    DWORD interval = growing ? kFirstPollMs : (intervalMs == 0 ? 1 : intervalMs);
    for (;;) {
        PumpMessages();
        if (condition()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const ULONGLONG left = deadline - now;
        const DWORD pause = left < interval ? static_cast<DWORD>(left) : interval;
        // Wakes early when a message arrives for this thread; the condition is polled either way.
        MsgWaitForMultipleObjectsEx(0, nullptr, pause, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        interval = NextPollInterval(interval, growing);
    }
}

}  // namespace uidriver

// A thread of the program that does one piece of work at a time when woken (the CPU figures, the
// task list): its handle and its two events, started on first use and stopped, within a limit,
// when the window goes.
#pragma once

#include <windows.h>

class WorkerThread {
public:
    // Starts the thread (once); false, with GetLastError telling why, when it cannot be started.
    bool Start(LPTHREAD_START_ROUTINE run)
    {
        if (thread_) return true;
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (wake_ && stop_) thread_ = CreateThread(nullptr, 0, run, nullptr, 0, nullptr);
        if (thread_) return true;
        const DWORD error = GetLastError();
        Close();
        SetLastError(error);
        return false;
    }
    bool Running() const { return thread_ != nullptr; }
    void Wake() { SetEvent(wake_); }
    // In the thread: waits for the next piece of work; false when the thread is to end.
    bool WaitForWork() const
    {
        const HANDLE events[] = {stop_, wake_};
        return WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }
    // Asks the thread to end and waits for it up to limitMs. False when it is still working: its
    // handles stay as they are, so that no second thread is started beside it (the program's end
    // takes it).
    bool Stop(DWORD limitMs)
    {
        if (!thread_) return true;
        SetEvent(stop_);
        if (WaitForSingleObject(thread_, limitMs) != WAIT_OBJECT_0) return false;
        Close();
        return true;
    }

private:
    void Close()
    {
        for (HANDLE* h : {&thread_, &wake_, &stop_}) {
            if (*h) CloseHandle(*h);
            *h = nullptr;
        }
    }
    HANDLE thread_ = nullptr;
    HANDLE wake_ = nullptr;  // auto-reset: work is waiting
    HANDLE stop_ = nullptr;  // manual-reset: the thread is to end
};

// A thread of the program that does one piece of work at a time when woken (the CPU figures, the
// task list): its handle and its two events, started on first use and stopped, within a limit,
// when the window goes, and the hand-over of its work to the window's thread.
//
// Hand-over without a lock: what the work reads and writes belongs to the window's thread while
// nothing is out, and to the worker from Ask until Finish marks it ready (released before the
// message is posted, acquired by Finished before the window's thread reads it).
#pragma once

#include <windows.h>

#include <atomic>

// The time the window's end gives a worker still working before leaving it to the process's exit.
constexpr DWORD kWorkerStopLimitMs = 5000;

class WorkerThread {
public:
    // Starts the thread (once), which posts `message` to `window` when a piece of work is done;
    // false, with GetLastError telling why, when it cannot be started.
    bool Start(LPTHREAD_START_ROUTINE run, HWND window, UINT message)
    {
        if (thread_) return true;
        window_ = window;
        message_ = message;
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

    // The window's thread: hands a piece of work to the thread.
    void Ask()
    {
        ready_.store(false);
        out_.store(true);
        SetEvent(wake_);
    }
    // A piece of work is asked and not yet taken back (or given back).
    bool Out() const { return out_.load(); }
    // The window's thread: the piece of work that is out is done and may be read.
    bool Finished() const { return out_.load() && ready_.load(std::memory_order_acquire); }
    // Nothing is out any more: the work was taken, or is dropped.
    void GiveBack()
    {
        ready_.store(false);
        out_.store(false);
    }
    // In the thread: the work is done; tells the window. False when the window takes no message
    // (it is gone): the caller drops the work and gives it back.
    bool Finish()
    {
        ready_.store(true, std::memory_order_release);
        return PostMessageW(window_, message_, 0, 0) != FALSE;
    }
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
    HWND window_ = nullptr;
    UINT message_ = 0;
    std::atomic<bool> out_{false};    // a piece of work is asked and not yet taken
    std::atomic<bool> ready_{false};  // the thread has finished the piece that is out
};

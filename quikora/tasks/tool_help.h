// The tool-help pieces that the snapshot and the thread figures share: a snapshot lent to the
// table's scratch handle, the widened process permissions of a measurement, thread ids passed as
// handles, and file times as numbers.
#pragma once

#include <windows.h>

#include <ce/ce.h>

#include <tlhelp32.h>

#include <cstdint>

#include "qk/scoped.h"
#include "task_table.h"

// Widens the calling thread's process permissions for a measurement and restores them on every
// way out.
class WidePermissions {
public:
    WidePermissions() : saved_(ce::GetCurrentPermissions()) { ce::SetProcPermissions(0xFFFFFFFF); }
    ~WidePermissions() { ce::SetProcPermissions(saved_); }
    WidePermissions(const WidePermissions&) = delete;
    WidePermissions& operator=(const WidePermissions&) = delete;

private:
    DWORD saved_;
};

// A tool-help snapshot lent to the table's scratch handle for the scope: the design's table keeps
// the snapshot it is walking, so the handle is owned here and only shown there.
class TableSnapshot {
public:
    TableSnapshot(TaskTable& table, DWORD flags, DWORD processId)
        : table_(table), snapshot_(ce::CreateToolhelp32Snapshot(flags, processId))
    {
        table_.snapshot = snapshot_.get();
    }
    ~TableSnapshot() { table_.snapshot = nullptr; }  // snapshot_ closes it next
    TableSnapshot(const TableSnapshot&) = delete;
    TableSnapshot& operator=(const TableSnapshot&) = delete;
    bool Valid() const { return snapshot_.Valid(); }
    HANDLE get() const { return snapshot_.get(); }

private:
    TaskTable& table_;
    ScopedToolhelpSnapshot snapshot_;
};

inline HANDLE ThreadIdAsHandle(DWORD threadId)
{
    // The device takes a thread id wherever it expects a thread handle.
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(threadId));
}

inline int64_t FileTimeValue(const FILETIME& t)
{
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// Calls visit(entry) for every entry of a thread snapshot. False when there is no snapshot; an
// empty list (ce::Thread32First fails) is none, and *listed (when given) says whether the list
// could be started.
template <typename Visit>
bool VisitSnapshotThreads(HANDLE snapshot, Visit visit, bool* listed)
{
    if (listed) *listed = false;
    if (!snapshot || snapshot == INVALID_HANDLE_VALUE) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (!ce::Thread32First(snapshot, &entry)) {
        GetLastError();  // an empty list
        return true;
    }
    if (listed) *listed = true;
    do {
        visit(entry);
    } while (ce::Thread32Next(snapshot, &entry));
    return true;
}

// Calls visit(entry) for every entry of one thread snapshot, with the process permissions widened.
// False when the snapshot cannot be taken.
template <typename Visit>
bool ForEachThread(TaskTable& table, Visit visit, bool* listed = nullptr)
{
    WidePermissions permissions;
    TableSnapshot snapshot(table, TH32CS_SNAPTHREAD, 0);
    return VisitSnapshotThreads(snapshot.Valid() ? snapshot.get() : nullptr, visit, listed);
}

/*
 * Reserves the data pages plus one more page and makes that last page inaccessible. Place copies
 * each input so its last byte sits right before that page. The destructor frees the whole block.
 */
#include "guard_buffer.h"

#include <cstring>

GuardBuffer::GuardBuffer(size_t capacity)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds the capacity up to whole pages: with 4096-byte pages, a capacity of 5000 takes two
    // data pages, so Capacity() reports 8192.
    const size_t dataPages = (capacity + page - 1) / page;
    void* base = VirtualAlloc(nullptr, (dataPages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base) return;
    DWORD old = 0;
    unsigned char* guard = static_cast<unsigned char*>(base) + dataPages * page;
    if (!VirtualProtect(guard, page, PAGE_NOACCESS, &old)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return;
    }
    base_ = static_cast<unsigned char*>(base);
    guard_ = guard;
    capacity_ = dataPages * page;
}

GuardBuffer::~GuardBuffer()
{
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

const unsigned char* GuardBuffer::Place(const void* data, size_t size)
{
    if (!base_ || size > capacity_) return nullptr;
    unsigned char* start = guard_ - size;
    if (size) memcpy(start, data, size);
    return start;
}

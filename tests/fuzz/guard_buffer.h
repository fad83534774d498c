// A buffer whose last byte sits right before a page with no access: a read one byte past the
// data faults at once instead of reading whatever the heap holds there.
#pragma once

#include <windows.h>

#include <cstddef>

class GuardBuffer {
public:
    explicit GuardBuffer(size_t capacity);
    ~GuardBuffer();
    GuardBuffer(const GuardBuffer&) = delete;
    GuardBuffer& operator=(const GuardBuffer&) = delete;

    // Copies size bytes so that they end exactly at the guard page; returns where they start.
    // size must not exceed the capacity.
    const unsigned char* Place(const void* data, size_t size);
    size_t Capacity() const { return capacity_; }
    bool Valid() const { return base_ != nullptr; }

private:
    unsigned char* base_ = nullptr;
    unsigned char* guard_ = nullptr;
    size_t capacity_ = 0;
};

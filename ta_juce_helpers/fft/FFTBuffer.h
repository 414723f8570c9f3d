#pragma once

#include <cstddef>
#include <cstdint>

/** An owned heap array of one FFT kernel (work buffer or table).

    Allocated with the standard array allocation (an allocation failure throws
    std::bad_alloc); the elements are left uninitialised, so a work buffer that no transform
    has used yet takes address space but no resident memory. Never copied.
*/
template <typename T>
class FFTBuffer
{
public:
    FFTBuffer() noexcept = default;
    ~FFTBuffer() { release(); }

    FFTBuffer (const FFTBuffer&) = delete;
    FFTBuffer& operator= (const FFTBuffer&) = delete;

    /** Allocates count elements (the buffer must be empty). */
    void allocate (int32_t count)
    {
        data = new T[(std::size_t) count];
        this->count = count;
    }

    /** Frees the array; data becomes null and count 0. */
    void release() noexcept
    {
        delete[] data;
        data = nullptr;
        count = 0;
    }

    T* data = nullptr;
    int32_t count = 0;
};

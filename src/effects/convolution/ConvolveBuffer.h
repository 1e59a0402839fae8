#pragma once

// The sample and spectrum storage of the convolution engine: an owned array of one type whose
// first element lies on a cache-line boundary (so the engine's loops load four floats at a time
// with aligned loads), with its length. Changing the length frees the old array and allocates the
// new one; keeping the length keeps the array; either way the contents are then zero.
//
// Threads: a plain value with no locking. resize() allocates and belongs off the render thread;
// the owner decides which thread touches the contents.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace Convolve
{
template <typename T>
class Buffer
{
public:
    static constexpr std::size_t alignmentBytes = 64;

    Buffer() noexcept = default;

    explicit Buffer (std::size_t initialSize) { resize (initialSize); }

    virtual ~Buffer() { release(); }

    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;

    /** Gives the buffer `newSize` elements, all zero. A new length reallocates (no array for 0);
        the same length keeps the array. Throws std::bad_alloc when memory runs out. */
    void resize (std::size_t newSize)
    {
        if (newSize != length)
        {
            release();

            if (newSize > 0)
            {
                const auto bytes = (newSize * sizeof (T) + alignmentBytes - 1) / alignmentBytes * alignmentBytes;
                storage = static_cast<T*> (std::aligned_alloc (alignmentBytes, bytes));

                if (storage == nullptr)
                    throw std::bad_alloc();

                length = newSize;
            }
        }

        clear();
    }

    /** Sets every element to zero. */
    void clear() noexcept { std::fill (storage, storage + length, T()); }

    /** Exchanges the arrays of two buffers (of any lengths) without copying. */
    void swap (Buffer& other) noexcept
    {
        std::swap (storage, other.storage);
        std::swap (length, other.length);
    }

    std::size_t size() const noexcept { return length; }
    bool isEmpty() const noexcept { return length == 0; }

    T* data() noexcept { return storage; }
    const T* data() const noexcept { return storage; }

    T& operator[] (std::size_t index) noexcept { return storage[index]; }
    const T& operator[] (std::size_t index) const noexcept { return storage[index]; }

private:
    void release() noexcept
    {
        std::free (storage);
        storage = nullptr;
        length = 0;
    }

    T* storage = nullptr;
    std::size_t length = 0;
};
} // namespace Convolve

#pragma once

// A fixed-size block of floats whose first float lies on a 16-byte boundary, zeroed when it is
// made. Every analysis buffer (transform input and output, window tables, sample buffers) is one,
// so that the transforms and the windowing can load four floats at a time with aligned loads.
//
// The buffer allocates only in its constructor and never changes its size. It is a plain value
// with no locking: whoever owns it decides which thread touches it.

#include <juce_core/juce_core.h>

#include <cstddef>

class AlignedBuffer
{
public:
    /** An empty buffer (no floats). */
    AlignedBuffer() noexcept = default;

    /** Room for numFloats zeroed floats, 16-byte aligned. A count below 0 makes an empty buffer. */
    explicit AlignedBuffer (int numFloats);

    AlignedBuffer (AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept;

    int size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    float* getData() noexcept { return data; }
    const float* getData() const noexcept { return data; }

    float& operator[] (int index) noexcept { return data[index]; }
    const float& operator[] (int index) const noexcept { return data[index]; }

    float* begin() noexcept { return data; }
    float* end() noexcept { return data + count; }
    const float* begin() const noexcept { return data; }
    const float* end() const noexcept { return data + count; }

    static constexpr std::size_t alignmentBytes = 16;

private:
    // Padding allocated beyond the count, so that the aligned start always fits.
    static constexpr int paddingFloats = 16;

    juce::HeapBlock<float> allocation;
    float* data = nullptr;
    int count = 0;

    JUCE_DECLARE_NON_COPYABLE (AlignedBuffer)
};

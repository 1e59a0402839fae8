#include "analysis/AlignedBuffer.h"

#include <cstdint>
#include <utility>

AlignedBuffer::AlignedBuffer (int numFloats)
{
    if (numFloats <= 0)
        return;

    allocation.calloc ((std::size_t) numFloats + paddingFloats);

    // Advance by whole floats to the first 16-byte boundary.
    const auto address = reinterpret_cast<std::uintptr_t> (allocation.get());
    const auto misalignment = address % alignmentBytes;
    const auto skipFloats = misalignment == 0 ? 0 : (alignmentBytes - misalignment) / sizeof (float);

    data = allocation.get() + skipFloats;
    count = numFloats;
}

AlignedBuffer::AlignedBuffer (AlignedBuffer&& other) noexcept
    : allocation (std::move (other.allocation)),
      data (std::exchange (other.data, nullptr)),
      count (std::exchange (other.count, 0))
{
}

AlignedBuffer& AlignedBuffer::operator= (AlignedBuffer&& other) noexcept
{
    allocation = std::move (other.allocation);
    data = std::exchange (other.data, nullptr);
    count = std::exchange (other.count, 0);
    return *this;
}

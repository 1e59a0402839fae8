#pragma once

// Rings of per-frame values kept by the recognisers (spectral change, energies, onsets): a
// fixed-size array and the index of its newest entry, pushed once per analysis frame and read a
// number of frames back. No allocation; render thread.

#include <cstddef>

namespace frame_ring
{
/** index wrapped into 0..length-1, for negative indices too. */
inline int wrap (int index, int length) noexcept
{
    return ((index % length) + length) % length;
}

/** Stores value as the ring's newest entry. */
template <typename Array>
void push (Array& ring, int& newest, typename Array::value_type value) noexcept
{
    newest = wrap (newest + 1, (int) ring.size());
    ring[(size_t) newest] = value;
}

/** The entry framesBack frames before the newest (0: the newest). */
template <typename Array>
typename Array::value_type before (const Array& ring, int newest, int framesBack) noexcept
{
    return ring[(size_t) wrap (newest - framesBack, (int) ring.size())];
}
} // namespace frame_ring

/*
 * Moves blocks between caller memory and the ports of a graph. Each class keeps a running offset:
 * setPointer() rewinds it, and each processImpl() call continues where the last one ended, so one
 * buffer can be handled in several blocks. Source and sink keep separate offsets and must each be
 * pointed at their memory.
 */
#include "effects/dsp/PointerFilters.h"

#include <algorithm>

namespace ATK
{
template <typename DataType>
InPointerFilter<DataType>::InPointerFilter (const DataType* samples, int numChannels, int64_t size, bool isInterleaved)
    : TypedBaseFilter<DataType> (0, numChannels),
      buffer (samples),
      bufferSize (size),
      channels (numChannels),
      interleaved (isInterleaved)
{
}

template <typename DataType>
void InPointerFilter<DataType>::setPointer (const DataType* samples, int64_t size) noexcept
{
    buffer = samples;
    bufferSize = size;
    offset = 0;
}

template <typename DataType>
void InPointerFilter<DataType>::processImpl (int64_t size)
{
    // The offset may already be past the end, which clamps to 0. With bufferSize 100, offset 64
    // and size 64, 36 samples are copied and 28 zeros follow; a null buffer gives a block of
    // zeros.
    const int64_t available = buffer == nullptr ? 0 : std::clamp (bufferSize - offset, (int64_t) 0, size);

    for (int c = 0; c < channels; ++c)
    {
        auto* out = this->outputs[(size_t) c];

        if (interleaved)
        {
            // With 2 channels, offset 10, k = 3 and c = 1 the index is 2 x 13 + 1 = 27.
            for (int64_t k = 0; k < available; ++k)
                out[k] = buffer[channels * (offset + k) + c];
        }
        else
        {
            // In planar memory bufferSize is also the distance between channels, so it must be the
            // true channel length, not just the number of samples wanted.
            std::copy (buffer + c * bufferSize + offset, buffer + c * bufferSize + offset + available, out);
        }

        std::fill (out + available, out + size, DataType {});
    }

    // Counts the whole block, padding included.
    offset += size;
}

//==============================================================================
template <typename DataType>
OutPointerFilter<DataType>::OutPointerFilter (DataType* samples, int numChannels, int64_t size, bool isInterleaved)
    : TypedBaseFilter<DataType> (numChannels, 0),
      buffer (samples),
      bufferSize (size),
      channels (numChannels),
      interleaved (isInterleaved)
{
}

template <typename DataType>
void OutPointerFilter<DataType>::setPointer (DataType* samples, int64_t size) noexcept
{
    buffer = samples;
    bufferSize = size;
    offset = 0;
}

template <typename DataType>
void OutPointerFilter<DataType>::processImpl (int64_t size)
{
    // Samples that no longer fit are dropped; with a null buffer nothing is written.
    const int64_t room = buffer == nullptr ? 0 : std::clamp (bufferSize - offset, (int64_t) 0, size);

    for (int c = 0; c < channels; ++c)
    {
        const auto* in = this->convertedInputs[(size_t) c];

        if (interleaved)
        {
            for (int64_t k = 0; k < room; ++k)
                buffer[channels * (offset + k) + c] = in[k];
        }
        else
        {
            std::copy (in, in + room, buffer + c * bufferSize + offset);
        }
    }

    offset += size;
}

template class InPointerFilter<float>;
template class InPointerFilter<double>;
template class OutPointerFilter<float>;
template class OutPointerFilter<double>;
} // namespace ATK

#pragma once

// y = volume x x + offset on every port (input port i feeds output port i).
//
// Threads: as BaseFilter; on a running chain the setters belong to the render thread between
// blocks.

#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType>
class OffsetVolumeFilter : public TypedBaseFilter<DataType>
{
public:
    explicit OffsetVolumeFilter (int numPorts = 1);

    void setVolume (DataType newVolume) noexcept { volume = newVolume; }
    DataType getVolume() const noexcept { return volume; }

    void setOffset (DataType newOffset) noexcept { offset = newOffset; }
    DataType getOffset() const noexcept { return offset; }

protected:
    void processImpl (int64_t size) override;

private:
    DataType volume = 1;
    DataType offset = 0;
};
} // namespace ATK

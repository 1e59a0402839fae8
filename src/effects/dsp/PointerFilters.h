#pragma once

// The two ends of a filter graph: InPointerFilter reads the caller's samples into the graph (one
// output port per channel) and OutPointerFilter writes the graph's result into the caller's
// memory (one input port per channel). A driver points both at the block's memory and pulls the
// sink: setPointer (input, n) on the source, setPointer (output, n) on the sink, process (n) on
// the sink. The caller's memory is not owned; channels are planar (channel c at buffer + c x
// size) or interleaved.
//
// The source reads its whole block before anything downstream runs, so the sink may write into
// the very memory the source reads (in-place processing).
//
// Threads: as BaseFilter; setPointer() and processing on the render thread once published.

#include "effects/dsp/TypedBaseFilter.h"

namespace ATK
{
template <typename DataType>
class InPointerFilter : public TypedBaseFilter<DataType>
{
public:
    explicit InPointerFilter (const DataType* buffer = nullptr, int channels = 1, int64_t size = 0,
                              bool interleaved = false);

    /** Reads from `buffer` (size samples per channel) from its start. */
    void setPointer (const DataType* buffer, int64_t size) noexcept;

    /** Samples per channel already read since the last setPointer(). */
    int64_t getOffset() const noexcept { return offset; }

protected:
    /** Copies what remains of the buffer, up to size samples per channel; zeros past its end. */
    void processImpl (int64_t size) override;

private:
    int64_t offset = 0;
    const DataType* buffer = nullptr;
    int64_t bufferSize = 0;
    int channels = 1;
    bool interleaved = false;
};

template <typename DataType>
class OutPointerFilter : public TypedBaseFilter<DataType>
{
public:
    explicit OutPointerFilter (DataType* buffer = nullptr, int channels = 1, int64_t size = 0,
                               bool interleaved = false);

    /** Writes into `buffer` (size samples per channel) from its start. */
    void setPointer (DataType* buffer, int64_t size) noexcept;

    int64_t getOffset() const noexcept { return offset; }

protected:
    /** Writes up to size samples per channel; never past the end of the buffer. */
    void processImpl (int64_t size) override;

private:
    int64_t offset = 0;
    DataType* buffer = nullptr;
    int64_t bufferSize = 0;
    int channels = 1;
    bool interleaved = false;
};
} // namespace ATK

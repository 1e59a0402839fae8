#pragma once

// The typed layer of the filter graph: a filter whose samples are DataType (float or double for
// processing filters; the integer types exist only as sources the conversion can read). For each
// input port it holds a pointer to the block's input, shared with the upstream filter's output
// when the types match and the upstream keeps at least the history this filter reads, and
// otherwise an owned, converted copy; for each output port an owned array. Every array holds the
// port's history (inputDelay samples, or the filter's output history) before sample 0 of the block.
//
// Arrays only grow. reserve() (BaseFilter) sizes them for the largest block ahead of time, so the
// render thread allocates nothing; without it the first block after a build allocates them. It
// also has an upstream of the same type keep the longer history a filter reads, when both start
// from the same default value, so that the filter reads its input in place instead of copying it
// every block (the values it sees are the same).
//
// Threads: as BaseFilter. A concrete filter's processImpl() reads inputs k = -inputDelay ..
// inputSize - 1 and writes outputs 0 .. size - 1 (it may read its own outputs -outputDelay ..
// -1); it keeps no pointers into these arrays across blocks.

#include "effects/dsp/BaseFilter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace ATK
{
template <typename DataType>
class TypedBaseFilter : public BaseFilter
{
public:
    /** The filter's sample type. */
    using ValueType = DataType;

    TypedBaseFilter (int numInputPorts, int numOutputPorts);
    ~TypedBaseFilter() override;

    SampleType getType() const override;

    /** Connects as BaseFilter does, then forgets the port's copy: the next block makes it anew
        from the default history. */
    void setInputPort (int inputPort, BaseFilter* upstream, int outputPort) override;

    /** A changed count replaces the per-port arrays (history lost). */
    void setInputPortCount (int count) override;
    void setOutputPortCount (int count) override;

    /** Drops every array (the defaults stay), then setup(). */
    void fullSetup() override;

    const void* getOutputData (int port) const noexcept override;

    /** Sample 0 of an output port's current block. */
    DataType* getOutputArray (int port) const noexcept { return outputs[(size_t) port]; }

    /** The values that fill a port's history before its first block (0 unless set). */
    void setDefaultInput (int port, DataType value) { defaultInput[(size_t) port] = value; }
    void setDefaultOutput (int port, DataType value) { defaultOutput[(size_t) port] = value; }

protected:
    void processImpl (int64_t size) override;
    void prepareProcess (int64_t inputSize) override;
    void prepareOutputs (int64_t size) override;
    void reserveArrays (int64_t inputSize, int64_t size) override;
    void historyLengthChanged() override;

    /** True when input `port` can read its upstream's output array directly. */
    bool sharesInput (int port) const;

    bool readsInPlaceWithMoreHistory (int port) const override;

    std::vector<std::unique_ptr<DataType[]>> convertedInputsStorage;
    std::vector<const DataType*> convertedInputs; // sample 0 of each input port's block
    std::vector<int64_t> convertedInputsSize;     // capacity in block samples; 0 = none yet
    std::vector<std::unique_ptr<DataType[]>> outputsStorage;
    std::vector<DataType*> outputs; // sample 0 of each output port's block
    std::vector<int64_t> outputsSize;
    std::vector<DataType> defaultInput;
    std::vector<DataType> defaultOutput;

private:
    /** The upstream's default output for the port equals this filter's default input. */
    bool startsFromTheSameHistory (int port) const;

    /** Copies and converts an input that cannot be shared, after moving its history. Kept out of
        line: inlined, its loops' set-up would run on every block of every filter, shared or not. */
    [[gnu::noinline]] void copyInput (int port, int64_t inputSize);

    void resetInputArrays (int count);
    void resetOutputArrays (int count);
    void growInput (int port, int64_t inputSize);
    void growOutput (int port, int64_t size);
};

/** The type code of a sample type. */
template <typename DataType>
constexpr SampleType sampleTypeOf()
{
    if constexpr (std::is_same_v<DataType, int16_t>)
        return SampleType::int16;
    else if constexpr (std::is_same_v<DataType, int32_t>)
        return SampleType::int32;
    else if constexpr (std::is_same_v<DataType, int64_t>)
        return SampleType::int64;
    else if constexpr (std::is_same_v<DataType, float>)
        return SampleType::float32;
    else
    {
        static_assert (std::is_same_v<DataType, double>, "a filter's samples are integers, float or double");
        return SampleType::float64;
    }
}
} // namespace ATK

/*
 * Gives a block its sample arrays: an input port either points straight into the upstream's output
 * array or into an owned copy that convert() fills, and an output port points into owned storage.
 * Before new samples are written, the tail of the previous block is moved in front of sample 0, or
 * carried into a larger array by growInput() and growOutput(). Both moves locate that tail through
 * lastSize, so they must run while it still holds the previous block's length. A capacity of 0
 * means that a port has no past, and its history is then filled from the default value.
 */
#include "effects/dsp/TypedBaseFilter.h"

#include <algorithm>
#include <cstdint>

namespace ATK
{
namespace
{
/** Copies count samples of an upstream port of the given type into destination, scaling the
    integer types to the unit range. */
template <typename DataType>
void convert (const void* source, SampleType type, DataType* destination, int64_t count)
{
    // getOutputData() gives null for a port that does not exist or has no array yet; such a source
    // reads as silence.
    if (source == nullptr)
    {
        std::fill (destination, destination + count, DataType {});
        return;
    }

    // The product is formed in double, so an int32 sample keeps all its bits until the final cast
    // to DataType.
    const auto scaled = [&] (const auto* samples, double scale) {
        for (int64_t i = 0; i < count; ++i)
            destination[i] = (DataType) ((double) samples[i] * scale);
    };
    const auto copied = [&] (const auto* samples) {
        for (int64_t i = 0; i < count; ++i)
            destination[i] = (DataType) samples[i];
    };

    switch (type)
    {
        // Dividing by the size of the negative range maps -32768 to exactly -1 and 32767 to about
        // 0.99997.
        case SampleType::int16:
            scaled (static_cast<const int16_t*> (source), 1.0 / 32768.0);
            break;
        case SampleType::int32:
            scaled (static_cast<const int32_t*> (source), 1.0 / 2147483648.0);
            break;
        case SampleType::int64:
            scaled (static_cast<const int64_t*> (source), 1.0 / 9223372036854775808.0);
            break;
        // Floating-point samples are not scaled or clipped: a value beyond 1 goes through as it
        // is.
        case SampleType::float32:
            copied (static_cast<const float*> (source));
            break;
        case SampleType::float64:
            copied (static_cast<const double*> (source));
            break;
    }
}
} // namespace

template <typename DataType>
TypedBaseFilter<DataType>::TypedBaseFilter (int numInputPorts, int numOutputPorts)
    : BaseFilter (numInputPorts, numOutputPorts),
      defaultInput ((size_t) numInputPorts, DataType {}),
      defaultOutput ((size_t) numOutputPorts, DataType {})
{
    // The per-port vectors get their entries here, null and with capacity 0, because
    // setInputPort() already indexes them before any set-up has run.
    resetInputArrays (numInputPorts);
    resetOutputArrays (numOutputPorts);
}

template <typename DataType>
TypedBaseFilter<DataType>::~TypedBaseFilter() = default;

template <typename DataType>
SampleType TypedBaseFilter<DataType>::getType() const
{
    return sampleTypeOf<DataType>();
}

template <typename DataType>
void TypedBaseFilter<DataType>::resetInputArrays (int count)
{
    // clear() is what frees the old buffers: resize() alone would keep those of the ports that
    // remain. The null pointers and zero capacities must be reset along with them, or the next
    // block would take the missing storage for usable.
    convertedInputsStorage.clear();
    convertedInputsStorage.resize ((size_t) count);
    convertedInputs.assign ((size_t) count, nullptr);
    convertedInputsSize.assign ((size_t) count, 0);
}

template <typename DataType>
void TypedBaseFilter<DataType>::resetOutputArrays (int count)
{
    outputsStorage.clear();
    outputsStorage.resize ((size_t) count);
    outputs.assign ((size_t) count, nullptr);
    outputsSize.assign ((size_t) count, 0);
}

//==============================================================================
template <typename DataType>
void TypedBaseFilter<DataType>::setInputPort (int inputPort, BaseFilter* upstream, int outputPort)
{
    BaseFilter::setInputPort (inputPort, upstream, outputPort);
    // The buffer itself stays allocated. Capacity 0 sends the next copied block of at least one
    // sample through growInput(), which then ignores the samples of the old connection.
    convertedInputsSize[(size_t) inputPort] = 0;
}

template <typename DataType>
void TypedBaseFilter<DataType>::setInputPortCount (int count)
{
    // An unchanged count must leave everything alone, since going on would lose the history and
    // the default values.
    if (count == nbInputPorts)
        return;

    BaseFilter::setInputPortCount (count);
    resetInputArrays (count);
    // The defaults fall back to 0 for all ports, so setDefaultInput() has to be called after the
    // count is changed.
    defaultInput.assign ((size_t) count, DataType {});
}

template <typename DataType>
void TypedBaseFilter<DataType>::setOutputPortCount (int count)
{
    if (count == nbOutputPorts)
        return;

    BaseFilter::setOutputPortCount (count);
    resetOutputArrays (count);
    defaultOutput.assign ((size_t) count, DataType {});
}

template <typename DataType>
void TypedBaseFilter<DataType>::fullSetup()
{
    resetInputArrays (nbInputPorts);
    resetOutputArrays (nbOutputPorts);
    // setup() runs while the array pointers are null, so an override may prepare state and
    // defaults but cannot touch samples.
    setup();
}

template <typename DataType>
void TypedBaseFilter<DataType>::historyLengthChanged()
{
    // Sample 0 sits one history length into its buffer, so buffers laid out for the old length
    // cannot be reused.
    resetInputArrays (nbInputPorts);
    resetOutputArrays (nbOutputPorts);
}

template <typename DataType>
const void* TypedBaseFilter<DataType>::getOutputData (int port) const noexcept
{
    return port >= 0 && port < (int) outputs.size() ? outputs[(size_t) port] : nullptr;
}

//==============================================================================
template <typename DataType>
bool TypedBaseFilter<DataType>::sharesInput (int port) const
{
    // The port must be connected here: upstream is used without a test for null.
    const auto* upstream = connections[(size_t) port].second;

    // A filter reading back to sample -inputDelay needs that many samples in front of the
    // upstream's sample 0. With inputDelay 2 and an upstream history of 1, index -2 would lie
    // before the buffer, so the input is copied instead.
    if (upstream->getOutputHistory() < inputDelay || upstream->getType() != getType())
        return false;

    // History kept beyond the upstream's own delay starts from its default output: shared only
    // where that is this filter's default input, as a copy would start.
    return upstream->getOutputDelay() >= inputDelay || startsFromTheSameHistory (port);
}

template <typename DataType>
bool TypedBaseFilter<DataType>::startsFromTheSameHistory (int port) const
{
    // The types match, so the upstream is a filter of this layer.
    const auto [upstreamPort, upstream] = connections[(size_t) port];
    const auto& typed = static_cast<const TypedBaseFilter<DataType>&> (*upstream);
    // An upstream that starts from 150 cannot be shared with an input that starts from 0: the
    // first block would see a different past.
    return typed.defaultOutput[(size_t) upstreamPort] == defaultInput[(size_t) port];
}

template <typename DataType>
bool TypedBaseFilter<DataType>::readsInPlaceWithMoreHistory (int port) const
{
    // Tells whether a longer upstream history is what sharing depends on. An upstream whose own
    // delay already covers inputDelay gives false, as nothing extra has to be kept for this
    // filter.
    const auto* upstream = connections[(size_t) port].second;
    return upstream != nullptr && upstream->getType() == getType() && upstream->getOutputDelay() < inputDelay
           && startsFromTheSameHistory (port);
}

template <typename DataType>
void TypedBaseFilter<DataType>::growInput (int port, int64_t inputSize)
{
    const auto index = (size_t) port;
    // With inputDelay 2 and a block of 64 this allocates 66 samples, and sample 0 is element 2.
    auto grown = std::make_unique<DataType[]> ((size_t) (inputDelay + inputSize));

    if (convertedInputsSize[index] == 0 || convertedInputsStorage[index] == nullptr)
    {
        std::fill (grown.get(), grown.get() + inputDelay, defaultInput[index]);
    }
    else
    {
        // The history of the previous block: its last inputDelay samples.
        const auto* old = convertedInputsStorage[index].get() + inputDelay;
        // The last block may be shorter than the history. With inputDelay 4 and previous 1 the
        // copy takes old samples -3 to 0, so part of the older history is carried on.
        const int64_t previous = inputSizeFor (lastSize);
        std::copy (old + previous - inputDelay, old + previous, grown.get());
    }

    // Replacing the storage frees the old buffer, so this must follow the copy, and the pointer to
    // sample 0 must be set again after it.
    convertedInputsStorage[index] = std::move (grown);
    convertedInputs[index] = convertedInputsStorage[index].get() + inputDelay;
    convertedInputsSize[index] = inputSize;
}

template <typename DataType>
void TypedBaseFilter<DataType>::growOutput (int port, int64_t size)
{
    const auto index = (size_t) port;
    const int history = getOutputHistory();
    auto grown = std::make_unique<DataType[]> ((size_t) (history + size));

    if (outputsSize[index] == 0 || outputsStorage[index] == nullptr)
        std::fill (grown.get(), grown.get() + history, defaultOutput[index]);
    else
        std::copy (outputs[index] + lastSize - history, outputs[index] + lastSize, grown.get());

    // Pointers taken earlier from getOutputArray() or getOutputData() dangle from here on; readers
    // have to fetch them again for each block.
    outputsStorage[index] = std::move (grown);
    outputs[index] = outputsStorage[index].get() + history;
    outputsSize[index] = size;
}

template <typename DataType>
void TypedBaseFilter<DataType>::prepareProcess (int64_t inputSize)
{
    for (int port = 0; port < nbInputPorts; ++port)
    {
        const auto [upstreamPort, upstream] = connections[(size_t) port];

        // Decided anew for each block, because the upstream may have moved its array by growing or
        // changed how much history it keeps.
        if (sharesInput (port))
            convertedInputs[(size_t) port] = static_cast<const DataType*> (upstream->getOutputData (upstreamPort));
        else
            copyInput (port, inputSize);
    }
}

template <typename DataType>
void TypedBaseFilter<DataType>::copyInput (int port, int64_t inputSize)
{
    const auto index = (size_t) port;
    const auto [upstreamPort, upstream] = connections[index];

    if (convertedInputsSize[index] < inputSize)
    {
        growInput (port, inputSize);
    }
    else
    {
        auto* data = convertedInputsStorage[index].get() + inputDelay;
        const int64_t previous = inputSizeFor (lastSize);

        // Source and destination can overlap. Going upwards is right because the destination never
        // lies ahead of the source: with inputDelay 4 and previous 1, sample -4 takes -3, and at
        // the end -1 takes 0.
        for (int k = 0; k < inputDelay; ++k)
            data[k - inputDelay] = data[previous - inputDelay + k];

        convertedInputs[index] = data;
    }

    // Must come after the history has moved, as it overwrites the samples that the history is
    // taken from.
    convert (upstream->getOutputData (upstreamPort), upstream->getType(),
             convertedInputsStorage[index].get() + inputDelay, inputSize);
}

template <typename DataType>
void TypedBaseFilter<DataType>::prepareOutputs (int64_t size)
{
    for (int port = 0; port < nbOutputPorts; ++port)
    {
        const auto index = (size_t) port;

        if (outputsSize[index] >= size)
        {
            auto* data = outputs[index];
            const int history = getOutputHistory(); // a few samples: a plain loop

            // Rising order matters here as it does for the inputs. With lastSize 0 each sample is
            // copied onto itself, so the history stays as it was.
            for (int k = 0; k < history; ++k)
                data[k - history] = data[lastSize - history + k];
        }
        else
        {
            growOutput (port, size);
        }
    }
}

template <typename DataType>
void TypedBaseFilter<DataType>::reserveArrays (int64_t inputSize, int64_t size)
{
    // A shared input needs no buffer of its own and is passed over; sharing should therefore be
    // settled before arrays are reserved.
    for (int port = 0; port < nbInputPorts; ++port)
        if (! sharesInput (port) && convertedInputsSize[(size_t) port] < inputSize)
            growInput (port, inputSize);

    for (int port = 0; port < nbOutputPorts; ++port)
        if (outputsSize[(size_t) port] < size)
            growOutput (port, size);
}

// Writes no samples; a derived filter overrides this to fill its outputs.
template <typename DataType>
void TypedBaseFilter<DataType>::processImpl (int64_t)
{
}

// The member bodies are visible only in this file, so a new sample type needs a line here as well
// as a branch in sampleTypeOf() and a case in convert().
template class TypedBaseFilter<int16_t>;
template class TypedBaseFilter<int32_t>;
template class TypedBaseFilter<int64_t>;
template class TypedBaseFilter<float>;
template class TypedBaseFilter<double>;
} // namespace ATK

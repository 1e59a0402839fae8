/*
 * Runs a graph of connected filters by pulling from its end. process() first sends reset() up the
 * connections to mark the filters as due, then processConditional() recurses the same way, so that
 * a filter's inputs are computed before its own processImpl(). The isReset flag lets a filter that
 * feeds several others run once per pass. Sizes are converted from output to input samples at each
 * filter, so both rates must be set before processing.
 */
#include "effects/dsp/BaseFilter.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace ATK
{
namespace
{
[[noreturn]] void throwZeroOutputRate()
{
    throw std::runtime_error (
        "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing");
}

[[noreturn]] void throwUnconnected (int port)
{
    throw std::runtime_error ("Input port " + std::to_string (port) + " is not connected");
}
} // namespace

BaseFilter::BaseFilter (int numInputPorts, int numOutputPorts)
    : nbInputPorts (numInputPorts),
      nbOutputPorts (numOutputPorts),
      connections ((size_t) numInputPorts, { -1, nullptr })
{
}

BaseFilter::~BaseFilter() = default;

//==============================================================================
void BaseFilter::setInputPort (int inputPort, BaseFilter* upstream, int outputPort)
{
    if (upstream == nullptr || outputPort < 0 || outputPort >= upstream->nbOutputPorts)
        throw std::runtime_error ("Output port does not exist for this filter");

    if (inputPort < 0 || inputPort >= nbInputPorts)
        throw std::runtime_error ("Input port doesn't exist for this filter");

    connections[(size_t) inputPort] = { outputPort, upstream };

    // The rates are compared at this moment, so set them on both filters before connecting.
    if (upstream->outputSamplingRate != inputSamplingRate)
        throw std::runtime_error ("Input sample rate from this filter must be equal to the output sample rate of the "
                                  "connected filter");
}

void BaseFilter::setInputPortCount (int count)
{
    // Ports below the new count keep their connections; added ones start unconnected.
    connections.resize ((size_t) count, { -1, nullptr });
    nbInputPorts = count;
}

void BaseFilter::setOutputPortCount (int count)
{
    nbOutputPorts = count;
}

std::pair<int, BaseFilter*> BaseFilter::getConnection (int inputPort) const
{
    if (inputPort < 0 || inputPort >= nbInputPorts)
        return { -1, nullptr };
    return connections[(size_t) inputPort];
}

void BaseFilter::fullSetup()
{
    setup();
}

void BaseFilter::setup()
{
}

void BaseFilter::setInputSamplingRate (int rate)
{
    inputSamplingRate = rate;

    // The first input rate also serves as the output rate when none was set; later input rates
    // leave the output rate alone.
    if (outputSamplingRate == 0)
        outputSamplingRate = rate;

    fullSetup();
}

void BaseFilter::setOutputSamplingRate (int rate)
{
    outputSamplingRate = rate;
    fullSetup();
}

void BaseFilter::setInputDelay (int samples)
{
    if (samples == inputDelay)
        return;

    inputDelay = samples;
    historyLengthChanged();
}

void BaseFilter::setOutputDelay (int samples)
{
    if (samples == outputDelay)
        return;

    outputDelay = samples;
    // A shorter delay does not cut the history kept for readers: delay 3 with 10 kept gives 10.
    outputHistory = std::max (outputDelay, keptOutputHistory);
    historyLengthChanged();
}

void BaseFilter::keepOutputHistory (int samples)
{
    if (samples <= getOutputHistory())
        return;

    keptOutputHistory = samples;
    outputHistory = std::max (outputDelay, keptOutputHistory);
    historyLengthChanged();
}

int64_t BaseFilter::inputSizeFor (int64_t size) const noexcept
{
    // Multiplying before dividing keeps the ratio exact until the final rounding down: 100 output
    // samples at 44100 in and 48000 out need 91 input samples.
    return outputSamplingRate == 0 ? 0 : size * (int64_t) inputSamplingRate / (int64_t) outputSamplingRate;
}

//==============================================================================
void BaseFilter::reset()
{
    // A filter already marked has marked its upstream filters too. The flag is set after the
    // recursion, so the connections must not form a cycle.
    if (isReset)
        return;

    for (const auto& [port, upstream] : connections)
        if (upstream != nullptr)
            upstream->reset();

    isReset = true;
}

void BaseFilter::processConditional (int64_t size)
{
    if (size == 0)
        return;

    if (outputSamplingRate == 0)
        throwZeroOutputRate();

    // Already run in this pass for another reader: its output stands, whatever size is asked for
    // now.
    if (! isReset)
        return;

    const int64_t inputSize = inputSizeFor (size);

    for (int port = 0; port < nbInputPorts; ++port)
    {
        auto* upstream = connections[(size_t) port].second;

        if (upstream == nullptr)
            throwUnconnected (port);

        upstream->processConditional (inputSize);
    }

    prepareProcess (inputSize);
    prepareOutputs (size);
    processImpl (size);

    // Cleared only once processImpl() has returned; if anything above throws, the filter stays
    // due.
    isReset = false;
    lastSize = size;
}

void BaseFilter::process (int64_t size)
{
    reset();
    processConditional (size);
}

void BaseFilter::reserve (int64_t size)
{
    if (size <= 0)
        return;

    if (outputSamplingRate == 0)
        throwZeroOutputRate();

    const int64_t inputSize = inputSizeFor (size);

    for (int port = 0; port < nbInputPorts; ++port)
    {
        auto* upstream = connections[(size_t) port].second;

        if (upstream == nullptr)
            throwUnconnected (port);

        // The longer history has to be requested before the upstream filter reserves, so that its
        // arrays are sized with it.
        if (readsInPlaceWithMoreHistory (port))
            upstream->keepOutputHistory (inputDelay);

        upstream->reserve (inputSize);
    }

    reserveArrays (inputSize, size);
}
} // namespace ATK

#pragma once

// A complete mono filter graph as an effect runs it: a source that reads the block, the effect's
// own filters (members of a subclass, which owns them), and a sink that writes the result. A
// chain is the unit the render thread is handed: it is built whole on the message thread, then
// published through a RealtimeSwap, and a chain that is replaced is released on the message
// thread (RealtimeSwap::releasePending(), which the rack reaches through
// VSTHostProcessor::releaseRetired()). The render thread never builds, resizes or frees one.
//
// Building a chain (message thread): create the filters, connect them with setInputPort() while
// their rates are still 0, give them their parameters, set their rates in graph order
// (setInputSamplingRate(), setOutputSamplingRate()), then finishBuild(): it checks the graph (an
// unconnected port or a zero rate throws std::runtime_error with the graph's own message, here
// rather than in a block) and sizes every array for blocks of maxBlockSamples, so that process()
// allocates nothing from the first block on.
//
// Running it (render thread): process() takes any number of samples and runs them through the
// graph in pieces of at most maxBlockSamples, with denormals flushed to zero. Input and output
// may be the same memory. Settings the message thread changes on a running chain reach it as
// atomics that the effect applies between blocks (the linear designs' setters allocate nothing),
// or by building and publishing a new chain.

#include "effects/dsp/PointerFilters.h"

#include <juce_core/juce_core.h>

class FilterChain : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FilterChain>;

    /** The most samples one pass of the graph is given. */
    static constexpr int maxBlockSamples = 1024;

    FilterChain();
    ~FilterChain() override;

    /** Checks the graph ending at the sink and sizes its arrays for maxBlockSamples. Throws
        std::runtime_error when the graph cannot run. Message thread, once the chain is wired and
        its rates are set; again after any later rate or wiring change. */
    void finishBuild();

    /** True once finishBuild() succeeded. */
    bool isFinished() const noexcept { return finished; }

    /** Runs numSamples samples of input through the graph into output (the same memory is
        allowed), in pieces of at most maxBlockSamples. A chain that was never finished copies
        the input unchanged. Render thread; never allocates, locks or throws. */
    void process (const float* input, float* output, int numSamples) noexcept;

    /** Where the block enters and leaves the graph: connect the first filter's input port 0 to
        source output 0, and sink input 0 to the last filter's output 0. */
    ATK::InPointerFilter<float> source;
    ATK::OutPointerFilter<float> sink;

private:
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE (FilterChain)
};

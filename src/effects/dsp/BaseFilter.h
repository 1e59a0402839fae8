#pragma once

// The root of the filter graph the built-in effects process audio with. A filter has numbered
// input and output ports, one input and one output sample rate, and one sample type. Filters are
// connected port to port into an acyclic graph; a driver asks the graph's sink for a block and
// the sink pulls: every filter upstream is processed exactly once per block, its inputs first,
// for the number of samples its rate ratio gives. The typed layer (TypedBaseFilter) keeps each
// port's samples and the history a filter reads before the block.
//
// Misuse is reported by throwing std::runtime_error with a fixed text; this layer catches
// nothing and rolls nothing back. reserve() walks the graph the way a block would, so a graph
// that passes it cannot fail in a block of that size, and sizes every array ahead of time.
//
// Threads: a graph has no locks. Building, wiring, rate setting and reserve() happen on the
// message thread before the graph is published (FilterChain); afterwards only the render thread
// drives it. A connection does not own its upstream filter: whoever builds the graph owns all
// its filters and keeps them alive while it runs.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ATK
{
/** What a filter's samples are; the typed layer converts between them where filters meet. */
enum class SampleType
{
    int16 = 0, // scaled by 2^-15 when read by a floating-point filter
    int32 = 1, // scaled by 2^-31
    int64 = 2, // scaled by 2^-63
    float32 = 3,
    float64 = 4
};

class BaseFilter
{
public:
    BaseFilter (int numInputPorts, int numOutputPorts);
    virtual ~BaseFilter();

    BaseFilter (const BaseFilter&) = delete;
    BaseFilter& operator= (const BaseFilter&) = delete;

    //==============================================================================
    /** Connects an output port of `upstream` to one of this filter's input ports. Checks, in this
        order: the output port exists ("Output port does not exist for this filter"), the input
        port exists ("Input port doesn't exist for this filter"); then records the connection
        and, when the upstream's output rate differs from this filter's input rate, throws "Input
        sample rate from this filter must be equal to the output sample rate of the connected
        filter" (the connection stays recorded). */
    virtual void setInputPort (int inputPort, BaseFilter* upstream, int outputPort);

    virtual void setInputPortCount (int count);
    virtual void setOutputPortCount (int count);

    virtual SampleType getType() const = 0;

    /** Recomputes everything that depends on the rates (setup()); the typed layer also drops its
        arrays, so the next block starts from the default history. */
    virtual void fullSetup();

    /** Sets the input rate (and the output rate too while that is still 0), then fullSetup(). */
    void setInputSamplingRate (int rate);

    /** Sets the output rate, then fullSetup(). */
    void setOutputSamplingRate (int rate);

    int getInputSamplingRate() const noexcept { return inputSamplingRate; }
    int getOutputSamplingRate() const noexcept { return outputSamplingRate; }
    int getNbInputPorts() const noexcept { return nbInputPorts; }
    int getNbOutputPorts() const noexcept { return nbOutputPorts; }
    int getInputDelay() const noexcept { return inputDelay; }
    int getOutputDelay() const noexcept { return outputDelay; }

    /** Past output samples the filter keeps before sample 0 of a block: its outputDelay, or more
        when a consumer reads its outputs in place and needs more (reserve()). */
    int getOutputHistory() const noexcept { return outputHistory; }
    int64_t getLastSize() const noexcept { return lastSize; }

    /** The filter and output port feeding an input port; {-1, null} when unconnected. */
    std::pair<int, BaseFilter*> getConnection (int inputPort) const;

    //==============================================================================
    /** Marks this filter and everything upstream as due for the next block. */
    void reset();

    /** Processes the filter for `size` output samples if it is due (see the .cpp for the order
        of the checks, which decides the message a broken graph reports). */
    void processConditional (int64_t size);

    /** One block of the graph ending here: reset(), then processConditional (size). */
    void process (int64_t size);

    /** Sizes the arrays of this filter and of everything upstream for blocks of up to `size`
        output samples, keeping the history they hold, and checks the graph as a block would
        (unconnected ports and zero output rates throw the block's messages). Blocks of at most
        this size then allocate nothing. An input that could be read in place but for too short an
        upstream history (readsInPlaceWithMoreHistory()) has the upstream keep more, so no block
        copies it. Message thread, before the graph runs. */
    void reserve (int64_t size);

    /** Sample 0 of an output port's current block (the history lies before it); null before the
        port's array exists. The typed layer reads upstream samples through this. */
    virtual const void* getOutputData (int port) const noexcept = 0;

protected:
    /** The filter's own work for one block of `size` output samples. */
    virtual void processImpl (int64_t size) = 0;

    /** Fetches (shares or copies) the inputs for a block of `inputSize` samples. */
    virtual void prepareProcess (int64_t inputSize) = 0;

    /** Sizes the outputs for a block of `size` samples and moves their history into place. */
    virtual void prepareOutputs (int64_t size) = 0;

    /** Grows this filter's own arrays for blocks of `inputSize` input and `size` output samples. */
    virtual void reserveArrays (int64_t inputSize, int64_t size) = 0;

    /** Recomputes whatever the filter derives from its parameters and rates. Empty here. */
    virtual void setup();

    /** How many past input (output) samples the filter reads before sample 0 of a block. A change
        drops the typed layer's arrays (historyLengthChanged()): set them while building. */
    void setInputDelay (int samples);
    void setOutputDelay (int samples);

    /** Called when a delay changes, so that the typed layer can drop arrays sized for the old one. */
    virtual void historyLengthChanged() {}

    /** True when input `port` would read its upstream's outputs in place, to the same values a
        copy would hold, if only the upstream kept this filter's inputDelay samples of history. */
    virtual bool readsInPlaceWithMoreHistory (int port) const = 0;

    /** Keeps at least `samples` past outputs from now on (dropping the arrays when that is more
        than before). Message thread, while the graph does not run. */
    void keepOutputHistory (int samples);

    /** Input samples of a block of `size` output samples: size x input rate / output rate. */
    int64_t inputSizeFor (int64_t size) const noexcept;

    int nbInputPorts;
    int nbOutputPorts;
    int inputSamplingRate = 0;
    int outputSamplingRate = 0;
    std::vector<std::pair<int, BaseFilter*>> connections; // per input port: {output port, upstream}
    int inputDelay = 0;
    int outputDelay = 0;
    int keptOutputHistory = 0; // asked for by consumers that read the outputs in place
    int outputHistory = 0;     // the larger of outputDelay and keptOutputHistory
    int64_t lastSize = 0;      // output samples of the previous block
    bool isReset = false;
};
} // namespace ATK

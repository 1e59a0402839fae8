// The filter graph: wiring and its errors, the pull that processes each filter once per block,
// shared and copied inputs with their history across blocks of changing size, the pointer
// filters, reserve() ahead of the render thread, and the filter chain an effect publishes.

#include "effects/dsp/FilterChain.h"
#include "effects/dsp/PointerFilters.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{
using ATK::BaseFilter;

/** Output i = input i + 1 on each port, with the history lengths a test asks for; counts its
    blocks and remembers the input history it saw at the start of the last one. */
template <typename DataType>
class ProbeFilter : public ATK::TypedBaseFilter<DataType>
{
public:
    // Histories count samples before the block. The rates stay at 0 until setRates() is called,
    // and running a non-empty block with an output rate of 0 throws.
    explicit ProbeFilter (int inputs = 1, int outputs = 1, int historyIn = 0, int historyOut = 0)
        : ATK::TypedBaseFilter<DataType> (inputs, outputs)
    {
        this->setInputDelay (historyIn);
        this->setOutputDelay (historyOut);
        // Room for 16 samples is more than the longest history asked for here, 4, so push_back()
        // in processImpl() stays within the capacity. A longer history than 16 would allocate
        // inside the heap guard and fail there.
        seenHistory.reserve (16); // processing allocates nothing of its own
    }

    void setRates (int in, int out)
    {
        this->setInputSamplingRate (in);
        this->setOutputSamplingRate (out);
    }

    // The pointer this filter read in its last block: the upstream output array itself when the
    // input is shared, or a buffer of its own when it was copied or converted. Comparing it with
    // getOutputArray() tells the two apart.
    const DataType* input (int port) const { return this->convertedInputs[(size_t) port]; }

    int blocks = 0;
    std::vector<DataType> seenHistory;

protected:
    // size counts output samples. The input may hold fewer when the rates differ: at 22050 Hz in
    // and 44100 Hz out, 256 output samples take 128 input samples.
    void processImpl (int64_t size) override
    {
        ++blocks;
        seenHistory.clear();

        // A filter without input ports has no convertedInputs[0] to look at. With a history of 3
        // the loop reads indices -3, -2 and -1, so seenHistory holds the oldest sample first.
        if (this->nbInputPorts > 0)
            for (int k = -this->inputDelay; k < 0; ++k)
                seenHistory.push_back (this->convertedInputs[0][k]);

        const int64_t inputSize = this->nbInputPorts > 0 ? this->inputSizeFor (size) : 0;

        // Each output port gets input 0 plus 1, whatever the number of inputs. Past the end of the
        // input a zero stands in, so a probe with no inputs writes a constant 1.
        for (int port = 0; port < this->nbOutputPorts; ++port)
            for (int64_t i = 0; i < size; ++i)
                this->outputs[(size_t) port][i] =
                    (i < inputSize ? this->convertedInputs[0][i] : DataType {}) + DataType (1);
    }
};

using FloatProbe = ProbeFilter<float>;

std::vector<float> ramp (int n, float start = 0.0f)
{
    std::vector<float> values ((size_t) n);
    std::iota (values.begin(), values.end(), start);
    return values;
}

/** The message a statement throws as a std::runtime_error, or "" when it throws nothing. */
template <typename Statement>
std::string errorOf (Statement&& statement)
{
    try
    {
        statement();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

const std::string zeroRateMessage =
    "Output sampling rate is 0, must be non 0 to compute the needed size for filters processing";
} // namespace

//==============================================================================
TEST (FilterGraph, ProcessingNothingChecksNothing)
{
    FloatProbe filter (2, 1); // unconnected ports, zero rates
    // A block of 0 samples returns before the port and rate checks, so neither the open ports nor
    // the zero rates throw, and processImpl() is not reached.
    EXPECT_NO_THROW (filter.process (0));
    EXPECT_EQ (filter.blocks, 0);
}

TEST (FilterGraph, AZeroOutputRateIsReportedWhetherOrNotTheFilterIsDue)
{
    FloatProbe filter (0, 1);
    // processConditional() comes first because process() marks the filter as due; here it runs
    // unmarked and still has to check the rate.
    EXPECT_EQ (errorOf ([&] { filter.processConditional (16); }), zeroRateMessage) << "not marked";
    EXPECT_EQ (errorOf ([&] { filter.process (16); }), zeroRateMessage) << "marked";
    EXPECT_EQ (errorOf ([&] { filter.reserve (16); }), zeroRateMessage) << "reserved";
}

TEST (FilterGraph, WiringErrorsNameTheirCause)
{
    struct Case
    {
        const char* what;
        int inputPort, outputPort;
        std::string message;
    };
    // The first row has both ports out of range, input 5 and output 1 on filters with one port
    // each, so its message shows which check runs first.
    const Case cases[] = {
        { "output port checked first", 5, 1, "Output port does not exist for this filter" },
        { "a negative output port", 0, -1, "Output port does not exist for this filter" },
        { "a missing input port", 1, 0, "Input port doesn't exist for this filter" },
        { "a negative input port", -1, 0, "Input port doesn't exist for this filter" },
    };

    for (const auto& c : cases)
    {
        FloatProbe upstream (0, 1), filter (1, 1);
        EXPECT_EQ (errorOf ([&] { filter.setInputPort (c.inputPort, &upstream, c.outputPort); }), c.message) << c.what;
        EXPECT_EQ (filter.getConnection (0).second, nullptr) << c.what;
    }
}

TEST (FilterGraph, ARateMismatchIsReportedButTheConnectionStays)
{
    FloatProbe upstream (0, 1), filter (1, 1);
    // upstream now gives 48000 Hz while the input rate of filter is still 0. Tests such as the
    // next one connect while both sides are at 0, which counts as equal, and set the rates
    // afterwards.
    upstream.setRates (48000, 48000);

    EXPECT_EQ (errorOf ([&] { filter.setInputPort (0, &upstream, 0); }),
               "Input sample rate from this filter must be equal to the output sample rate of the connected filter");
    // The connection is stored even though the call throws, so a caller that catches the error
    // still has a wired port.
    EXPECT_EQ (filter.getConnection (0).second, &upstream);
}

TEST (FilterGraph, AnUnconnectedPortIsFoundAfterTheEarlierPortsWereProcessed)
{
    FloatProbe first (0, 1), filter (2, 1);
    filter.setInputPort (0, &first, 0);
    first.setRates (44100, 44100);
    filter.setRates (44100, 44100);

    // Ports are handled in order: port 0 pulls first through a whole block before port 1 turns out
    // to be empty. A failed process() can therefore leave upstream filters one block ahead.
    EXPECT_EQ (errorOf ([&] { filter.process (8); }), "Input port 1 is not connected");
    EXPECT_EQ (first.blocks, 1);
    EXPECT_EQ (errorOf ([&] { filter.reserve (8); }), "Input port 1 is not connected");
}

TEST (FilterGraph, AFilterFeedingTwoConsumersIsProcessedOncePerBlock)
{
    FloatProbe shared (0, 1), left (1, 1), right (1, 1), sink (2, 1);
    left.setInputPort (0, &shared, 0);
    right.setInputPort (0, &shared, 0);
    sink.setInputPort (0, &left, 0);
    sink.setInputPort (1, &right, 0);
    for (auto* f : { &shared, &left, &right, &sink })
        f->setRates (48000, 48000);

    // left and right each pull shared, so the second pull has to find it already done for this
    // block. Three rounds show that the filters become due again with each process() call.
    for (int block = 1; block <= 3; ++block)
    {
        sink.process (64);
        EXPECT_EQ (shared.blocks, block);
        EXPECT_EQ (left.blocks, block);
        EXPECT_EQ (right.blocks, block);
    }
}

//==============================================================================
TEST (FilterGraph, InputsAreSharedWhenTypeAndHistoryAllowElseCopied)
{
    struct Case
    {
        const char* what;
        int upstreamHistory, downstreamHistory;
        bool shared;
    };
    // Sharing needs an upstream that keeps at least as many samples as the consumer reads before
    // its block: 3 against 1 is enough, 1 against 2 is not and forces a copy.
    const Case cases[] = {
        { "equal history", 2, 2, true },
        { "more upstream history", 3, 1, true },
        { "less upstream history", 1, 2, false },
    };

    for (const auto& c : cases)
    {
        ATK::InPointerFilter<float> source;
        FloatProbe upstream (1, 1, 0, c.upstreamHistory), downstream (1, 1, c.downstreamHistory, 0);
        upstream.setInputPort (0, &source, 0);
        downstream.setInputPort (0, &upstream, 0);
        source.setInputSamplingRate (44100);
        upstream.setRates (44100, 44100);
        downstream.setRates (44100, 44100);

        const auto input = ramp (16, 10.0f);
        source.setPointer (input.data(), 16);
        downstream.process (16);

        EXPECT_EQ (downstream.input (0) == upstream.getOutputArray (0), c.shared) << c.what;
        EXPECT_EQ (downstream.input (0)[3], 14.0f) << c.what;
        EXPECT_EQ (downstream.seenHistory, std::vector<float> ((size_t) c.downstreamHistory, 0.0f)) << c.what;
    }
}

TEST (FilterGraph, AFloatFilterFeedingADoubleOneIsConvertedWithSilentHistory)
{
    ATK::InPointerFilter<float> source;
    // The sample types differ, so the input cannot be read in place and goes through a converted
    // buffer with room for 2 earlier samples.
    ProbeFilter<double> downstream (1, 1, 2, 0);
    downstream.setInputPort (0, &source, 0);
    source.setInputSamplingRate (44100);
    downstream.setRates (44100, 44100);

    const float input[] = { 0.25f, -0.5f, 0.125f };
    source.setPointer (input, 3);
    downstream.process (3);

    EXPECT_EQ (downstream.seenHistory, (std::vector<double> { 0.0, 0.0 }));
    EXPECT_EQ (downstream.getOutputArray (0)[1], 0.5);
}

TEST (FilterGraph, IntegerSourcesAreScaledToTheUnitRange)
{
    ProbeFilter<int16_t> source (0, 1);
    FloatProbe downstream (1, 1);
    downstream.setInputPort (0, &source, 0);
    source.setRates (44100, 44100);
    downstream.setRates (44100, 44100);

    downstream.process (4);
    // The source writes 0 + 1 = 1 per sample (it has no input): 1 x 2^-15.
    EXPECT_FLOAT_EQ (downstream.input (0)[0], 1.0f / 32768.0f);
}

TEST (FilterGraph, GrowingBlocksKeepTheHistoryOfTheLastBlock)
{
    ATK::InPointerFilter<float> source;
    FloatProbe copying (1, 1, 3, 2); // copies its input: the source keeps no history
    copying.setInputPort (0, &source, 0);
    source.setInputSamplingRate (44100);
    copying.setRates (44100, 44100);

    const auto first = ramp (256);
    source.setPointer (first.data(), 256);
    copying.process (256);

    const auto second = ramp (512, 1000.0f);
    source.setPointer (second.data(), 512);
    // This block needs twice the room of the last one. The 3 input and 2 output samples before it
    // have to survive the change of size.
    copying.process (512);

    EXPECT_EQ (copying.seenHistory, (std::vector<float> { 253.0f, 254.0f, 255.0f }));
    EXPECT_EQ (copying.getOutputArray (0)[-2], 255.0f); // outputs 254 and 255 of the first block + 1
    EXPECT_EQ (copying.getOutputArray (0)[-1], 256.0f);
}

TEST (FilterGraph, ARateDoublingFilterTakesItsHistoryFromTheHalfSizedInput)
{
    ATK::InPointerFilter<float> source;
    FloatProbe doubling (1, 1, 4, 0);
    doubling.setInputPort (0, &source, 0);
    source.setInputSamplingRate (22050);
    doubling.setRates (22050, 44100);

    const auto first = ramp (128);
    source.setPointer (first.data(), 128);
    doubling.process (256);

    const auto second = ramp (256, 1000.0f);
    source.setPointer (second.data(), 256);
    doubling.process (512);

    // The history is the end of the 128 input samples, indices 124 to 127. Counting back from the
    // output length of 256 would land outside the input.
    EXPECT_EQ (doubling.seenHistory, (std::vector<float> { 124.0f, 125.0f, 126.0f, 127.0f }));
}

TEST (FilterGraph, ShrinkingBlocksMoveTheHistoryInPlace)
{
    ATK::InPointerFilter<float> source;
    FloatProbe copying (1, 1, 2, 0);
    copying.setInputPort (0, &source, 0);
    source.setInputSamplingRate (44100);
    copying.setRates (44100, 44100);

    // The block of 1 sample is shorter than the history of 2, so one sample of the old history has
    // to move along with the new one.
    for (int size : { 512, 7, 1, 300 })
    {
        // Each size gets its own range of values: 7 starts at 70 and ends at 76, 1 holds just 10.
        const auto input = ramp (size, (float) size * 10.0f);
        source.setPointer (input.data(), size);
        copying.process (size);
    }

    // The last sample of the 7-sample block, then the 1-sample block's.
    EXPECT_EQ (copying.seenHistory, (std::vector<float> { 76.0f, 10.0f }));
}

//==============================================================================
TEST (PointerFilters, ASourcePastItsBufferGivesZeros)
{
    ATK::InPointerFilter<float> source;
    ATK::OutPointerFilter<float> sink;
    sink.setInputPort (0, &source, 0);
    source.setInputSamplingRate (44100);
    sink.setInputSamplingRate (44100);

    const auto input = ramp (100, 1.0f);
    std::vector<float> output (110, -1.0f);
    source.setPointer (input.data(), 100);
    sink.setPointer (output.data(), 110);
    sink.process (100);
    // Both pointer filters carry on where the last block ended: the source is used up after 100
    // samples, while the sink still has 10 places.
    sink.process (10);

    EXPECT_EQ (output[99], 100.0f);
    for (int i = 100; i < 110; ++i)
        EXPECT_EQ (output[(size_t) i], 0.0f) << i;
}

TEST (PointerFilters, InterleavedAndPlanarChannels)
{
    const float interleavedIn[] = { 1, -1, 2, -2, 3, -3 };
    const float planarIn[] = { 1, 2, 3, -1, -2, -3 };

    for (bool interleaved : { true, false })
    {
        ATK::InPointerFilter<float> source (interleaved ? interleavedIn : planarIn, 2, 3, interleaved);
        ATK::OutPointerFilter<float> sink (nullptr, 2, 0, ! interleaved); // swaps the layout
        sink.setInputPort (0, &source, 0);
        sink.setInputPort (1, &source, 1);
        source.setInputSamplingRate (48000);
        sink.setInputSamplingRate (48000);

        float out[6] = {};
        sink.setPointer (out, 3);
        sink.process (3);

        const float* expected = interleaved ? planarIn : interleavedIn;
        EXPECT_EQ (std::vector<float> (out, out + 6), std::vector<float> (expected, expected + 6)) << interleaved;
    }
}

TEST (PointerFilters, ASinkNeverWritesPastItsBuffer)
{
    ATK::InPointerFilter<float> source;
    ATK::OutPointerFilter<float> sink;
    sink.setInputPort (0, &source, 0);
    source.setInputSamplingRate (44100);
    sink.setInputSamplingRate (44100);

    const auto input = ramp (8, 1.0f);
    // The sink is told of 4 places; the two -7 values behind them are there to reveal a write past
    // the end.
    float output[6] = { 0, 0, 0, 0, -7, -7 };
    source.setPointer (input.data(), 8);
    sink.setPointer (output, 4);
    sink.process (8);

    EXPECT_EQ (output[3], 4.0f);
    EXPECT_EQ (output[4], -7.0f);
}

//==============================================================================
TEST (FilterGraphReserve, SteadyAndShrinkingBlocksAllocateNothingAfterReserve)
{
    ATK::InPointerFilter<float> source;
    FloatProbe copying (1, 1, 3, 2);
    // This probe takes float input and works in double, so the heap guard covers a converted input
    // as well as the plain copy made by the probe before it.
    ProbeFilter<double> converting (1, 1, 1, 1);
    ATK::OutPointerFilter<double> sink;
    copying.setInputPort (0, &source, 0);
    converting.setInputPort (0, &copying, 0);
    sink.setInputPort (0, &converting, 0);
    source.setInputSamplingRate (48000);
    copying.setRates (48000, 48000);
    converting.setRates (48000, 48000);
    sink.setInputSamplingRate (48000);

    // One call on the last filter reserves for the whole graph behind it. 1024 is the largest
    // block used below; a longer one could need more room.
    sink.reserve (1024);

    const auto input = ramp (1024);
    std::vector<double> output (1024);

    for (int size : { 1024, 1024, 512, 1, 777, 1024 })
    {
        // Setting the pointers again starts source and sink at their first sample. Without it the
        // source would have run out after the first block and given zeros.
        source.setPointer (input.data(), size);
        sink.setPointer (output.data(), size);
        EXPECT_NO_HEAP_TRAFFIC (sink.process (size));
    }

    EXPECT_EQ (output[0], 2.0) << "each probe adds 1";
}

TEST (FilterGraphReserve, ReservingKeepsTheDefaultHistory)
{
    ATK::InPointerFilter<float> source;
    FloatProbe copying (1, 1, 2, 0);
    copying.setDefaultInput (0, 0.5f);
    copying.setInputPort (0, &source, 0);
    source.setInputSamplingRate (44100);
    copying.setRates (44100, 44100);
    // reserve() sets up buffers before the first block has run, and their history must hold the
    // default input of 0.5, not zeros.
    copying.reserve (64);

    const auto input = ramp (16);
    source.setPointer (input.data(), 16);
    copying.process (16);
    EXPECT_EQ (copying.seenHistory, (std::vector<float> { 0.5f, 0.5f }));
}

TEST (FilterGraphReserve, AnUpstreamWithTooLittleHistoryKeepsMoreSoItsConsumerReadsInPlace)
{
    // source (no history of its own) -> middle (1 sample) -> last (reads 3), and the same graph
    // without reserve(), which copies both inputs: every block must see the same values.
    struct Graph
    {
        ATK::InPointerFilter<float> source;
        FloatProbe middle { 1, 1, 2, 1 };
        FloatProbe last { 1, 1, 3, 0 };

        explicit Graph (bool reserved)
        {
            middle.setInputPort (0, &source, 0);
            last.setInputPort (0, &middle, 0);
            source.setInputSamplingRate (22050);
            middle.setRates (22050, 44100); // a rate change on the way: history in input samples
            last.setRates (44100, 44100);
            if (reserved)
                last.reserve (1024);
        }
    };

    Graph copied (false), reserved (true);
    // source is raised from 0 to the 2 samples middle reads, and middle from 1 to the 3 that last
    // reads.
    EXPECT_EQ (reserved.source.getOutputHistory(), 2);
    EXPECT_EQ (reserved.source.getOutputDelay(), 0) << "what the filter reads itself stays";
    EXPECT_EQ (reserved.middle.getOutputHistory(), 3);

    int start = 0;
    // The sizes are even because the source runs at half the rate. A block of 2 gives it 1 sample,
    // fewer than the 2 of history that middle reads.
    for (int size : { 512, 512, 6, 2, 1024, 100 })
    {
        SCOPED_TRACE (size);
        // The ramp continues across blocks, starting at 0, 256, 512, 515, 516 and 1028, so each
        // history value names its sample.
        const auto input = ramp (size / 2, (float) start);
        start += size / 2;

        copied.source.setPointer (input.data(), size / 2);
        copied.last.process (size);
        reserved.source.setPointer (input.data(), size / 2);
        EXPECT_NO_HEAP_TRAFFIC (reserved.last.process (size));

        EXPECT_EQ (reserved.middle.input (0), reserved.source.getOutputArray (0));
        EXPECT_EQ (reserved.last.input (0), reserved.middle.getOutputArray (0));
        EXPECT_NE (copied.last.input (0), copied.middle.getOutputArray (0));
        EXPECT_EQ (reserved.middle.seenHistory, copied.middle.seenHistory);
        EXPECT_EQ (reserved.last.seenHistory, copied.last.seenHistory);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ (reserved.last.getOutputArray (0)[i], copied.last.getOutputArray (0)[i]) << i;
    }
}

//==============================================================================
namespace
{
/** source -> probe (adds 1, copies its input with two samples of history) -> sink. */
struct ProbeChain : public FilterChain
{
    explicit ProbeChain (int rate = 48000)
    {
        probe.setInputPort (0, &source, 0);
        sink.setInputPort (0, &probe, 0);
        source.setInputSamplingRate (rate);
        probe.setRates (rate, rate);
        sink.setInputSamplingRate (rate);
    }

    FloatProbe probe { 1, 1, 2, 0 };
};
} // namespace

TEST (FilterChain, RunsAnyBlockLengthInPiecesOfItsLargestBlock)
{
    ProbeChain chain;
    chain.finishBuild();

    const auto input = ramp (5000);
    std::vector<float> output (5000);
    chain.process (input.data(), output.data(), 5000);

    EXPECT_EQ (chain.probe.blocks, 5); // 4 x 1024 + 904
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (output[(size_t) i], input[(size_t) i] + 1.0f) << i;
    // The last piece starts at sample 4096, and the two inputs before it are 4094 and 4095: the
    // history runs on from piece to piece.
    EXPECT_EQ (chain.probe.seenHistory, (std::vector<float> { 4094.0f, 4095.0f }));
}

TEST (FilterChain, ProcessesInPlaceWithoutAllocating)
{
    ProbeChain chain;
    chain.finishBuild();

    auto samples = ramp (2047);
    EXPECT_NO_HEAP_TRAFFIC (chain.process (samples.data(), samples.data(), 2047));
    EXPECT_NO_HEAP_TRAFFIC (chain.process (samples.data(), samples.data(), 13));
    // The first 13 samples went through twice, 0 + 1 + 1, and the last one once, 2046 + 1.
    EXPECT_EQ (samples[0], 2.0f);
    EXPECT_EQ (samples[2046], 2047.0f);
}

TEST (FilterChain, AnUnfinishedChainPassesTheSignalAndABrokenOneFailsOnTheMessageThread)
{
    ProbeChain chain;
    const auto input = ramp (8);
    std::vector<float> output (8);
    // Before finishBuild() the input is copied to the output and the graph is not run, which the
    // block count of 0 confirms.
    chain.process (input.data(), output.data(), 8);
    EXPECT_EQ (output, input);
    EXPECT_EQ (chain.probe.blocks, 0);

    struct Broken : public FilterChain
    {
        Broken()
        {
            sink.setInputPort (0, &source, 0); // rates never set
        }
    } broken;
    // The connection itself went through, as both rates are 0; the missing rate comes up in
    // finishBuild() and the chain stays unfinished.
    EXPECT_EQ (errorOf ([&] { broken.finishBuild(); }), zeroRateMessage);
    EXPECT_FALSE (broken.isFinished());
}

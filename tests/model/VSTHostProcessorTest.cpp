// The rack-module base: the process wrapper's channel adaptation and lazy preparation, and the
// defaults every module inherits.

#include "model/VSTHostProcessor.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

using fixtures::MarkingModule;

namespace
{
constexpr int blockSize = 64;
constexpr int sampleRate = 48000;

/** A buffer whose channel c holds c + 1 everywhere, or a cleared one. */
juce::AudioBuffer<float> numberedBuffer (int channels, int samples = blockSize)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), (float) (c + 1), samples);
    return buffer;
}

/** Sample 0 of every channel, after checking that each channel is constant. */
std::vector<float> channelValues (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> values;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float v = buffer.getSample (c, 0);
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (c, i) != v)
                ADD_FAILURE() << "channel " << c << " is not constant at sample " << i;
        values.push_back (v);
    }
    return values;
}
} // namespace

// The test module adds 10 × (c + 1) to channel c; input channel c holds c + 1.
TEST (VSTHostProcessorWrapper, AdaptsEveryChannelLayout)
{
    struct Case
    {
        const char* what;
        int moduleInputs, moduleOutputs, inputChannels, outputChannels;
        bool clearedInput;
        std::vector<float> expected;
    };

    const Case cases[] = {
        { "stereo in, stereo out", 2, 2, 2, 2, false, { 11, 22 } },
        { "mono input feeds both channels", 2, 2, 1, 2, false, { 11, 21 } },
        { "no input channels: silence is processed", 2, 2, 0, 2, false, { 10, 20 } },
        { "a cleared input is processed as silence", 2, 2, 2, 2, true, { 10, 20 } },
        { "extra outputs repeat channel 0", 2, 2, 2, 4, false, { 11, 22, 11, 11 } },
        { "mono module in a stereo output", 1, 1, 2, 2, false, { 11, 11 } },
        { "instrument gets the input copied in", 0, 2, 2, 2, false, { 11, 22 } },
        { "stereo module, mono output: scratch channel 0", 2, 2, 2, 1, false, { 11 } },
        { "stereo module, mono in and out: scratch from input 0", 2, 2, 1, 1, false, { 11 } },
        { "scratch with a cleared input", 2, 2, 2, 1, true, { 10 } },
        { "instrument in a mono output: scratch starts silent", 0, 2, 2, 1, false, { 10 } },
        { "three outputs into two channels: only input 0 is fed", 1, 3, 1, 2, false, { 11, 20 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ReferenceCountedObjectPtr<MarkingModule> module (new MarkingModule (c.moduleInputs, c.moduleOutputs));
        auto input = numberedBuffer (c.inputChannels);
        if (c.clearedInput)
            input.clear();
        juce::AudioBuffer<float> output (c.outputChannels, blockSize);
        for (int ch = 0; ch < c.outputChannels; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), -7.0f, blockSize);

        EXPECT_TRUE (module->processWrapper (input, output, 0, sampleRate, nullptr));
        EXPECT_EQ (channelValues (output), c.expected);
        EXPECT_EQ (module->channelsSeen, juce::jmax (c.outputChannels, juce::jmax (c.moduleInputs, c.moduleOutputs)));
    }
}

TEST (VSTHostProcessorWrapper, InstrumentSeesTheInputBeforeItProcesses)
{
    juce::ReferenceCountedObjectPtr<MarkingModule> instrument (new MarkingModule (0, 2));
    auto input = numberedBuffer (2);
    juce::AudioBuffer<float> output (2, blockSize);
    output.clear();

    instrument->processWrapper (input, output, 0, sampleRate, nullptr);
    EXPECT_EQ (instrument->firstSamplesSeen[0], 1.0f);
    EXPECT_EQ (instrument->firstSamplesSeen[1], 2.0f);
}

TEST (VSTHostProcessorWrapper, SameBufferAsInputAndOutput)
{
    juce::ReferenceCountedObjectPtr<MarkingModule> module (new MarkingModule (2, 2));
    auto buffer = numberedBuffer (2);
    EXPECT_TRUE (module->processWrapper (buffer, buffer, 0, sampleRate, nullptr));
    EXPECT_EQ (channelValues (buffer), (std::vector<float> { 11, 22 }));
}

TEST (VSTHostProcessorWrapper, MismatchedLengthsTouchNothing)
{
    juce::ReferenceCountedObjectPtr<MarkingModule> module (new MarkingModule (2, 2));
    auto input = numberedBuffer (2, blockSize);
    auto output = numberedBuffer (2, blockSize * 2);

    EXPECT_FALSE (module->processWrapper (input, output, 0, sampleRate, nullptr));
    EXPECT_EQ (channelValues (output), (std::vector<float> { 1, 2 }));
    EXPECT_EQ (channelValues (input), (std::vector<float> { 1, 2 }));
    EXPECT_FALSE (module->prepared);
    EXPECT_EQ (module->prepareCalls, 0);
    EXPECT_EQ (module->blocks, 0);
}

TEST (VSTHostProcessorWrapper, PreparesOnTheFirstBlockAndAgainAfterRelease)
{
    juce::ReferenceCountedObjectPtr<MarkingModule> module (new MarkingModule (2, 2));
    auto input = numberedBuffer (2);
    juce::AudioBuffer<float> output (2, blockSize);

    module->processWrapper (input, output, 0, 44100, nullptr);
    EXPECT_TRUE (module->prepared);
    EXPECT_EQ (module->prepareCalls, 1);
    EXPECT_EQ (module->preparedRate, 44100);
    EXPECT_EQ (module->preparedBlockSize, blockSize);

    module->processWrapper (input, output, 0, 44100, nullptr);
    EXPECT_EQ (module->prepareCalls, 1);

    module->release();
    EXPECT_FALSE (module->prepared);
    module->processWrapper (input, output, 0, 48000, nullptr);
    EXPECT_EQ (module->prepareCalls, 2);
    EXPECT_EQ (module->preparedRate, 48000);
}

TEST (VSTHostProcessorWrapper, SteadyStateDoesNotAllocate)
{
    for (int outputChannels : { 2, 1 }) // in place, then through the scratch buffer
    {
        SCOPED_TRACE (outputChannels);
        juce::ReferenceCountedObjectPtr<MarkingModule> module (new MarkingModule (2, 2));
        TarvexFrame frame;
        auto input = numberedBuffer (2);
        juce::AudioBuffer<float> output (outputChannels, blockSize);

        module->processWrapper (input, output, 0, sampleRate, &frame);
        EXPECT_NO_HEAP_TRAFFIC (module->processWrapper (input, output, 0, sampleRate, &frame));
    }
}

TEST (VSTHostProcessorWrapper, ShorterBlocksReuseTheScratchBuffer)
{
    // A stereo module in a mono output works in the scratch buffer; after the longest block,
    // blocks of other lengths must neither allocate nor free on the render thread.
    juce::ReferenceCountedObjectPtr<MarkingModule> module (new MarkingModule (2, 2));
    TarvexFrame frame;

    const int lengths[] = { 256, 64, 255, 1, 256, 100 };
    std::vector<juce::AudioBuffer<float>> inputs, outputs;
    for (const int length : lengths)
    {
        inputs.push_back (numberedBuffer (2, length));
        outputs.emplace_back (1, length);
    }

    module->processWrapper (inputs[0], outputs[0], 0, sampleRate, &frame);

    EXPECT_NO_HEAP_TRAFFIC (for (size_t k = 1; k < inputs.size(); ++k)
                                module->processWrapper (inputs[k], outputs[k], 0, sampleRate, &frame));

    for (size_t k = 0; k < outputs.size(); ++k)
        EXPECT_EQ (channelValues (outputs[k]), std::vector<float> { 11.0f }) << lengths[k] << "-sample block";
}

//==============================================================================
TEST (VSTHostProcessorDefaults, ParameterLayoutSeparatesEveryParameter)
{
    struct Case
    {
        int parameters, slots;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 3, 5, { 0, -2, 1, -2, 2, -2, -2 } },
        { 2, 4, { 0, -2, 1, -2, -2 } },
        { 3, 2, { 0, -2, 1, -2, 2 } },
        { 0, 2, { -2, -2 } },
        { 1, 0, { 0 } },
    };

    for (const auto& c : cases)
    {
        MarkingModule module (2, 2);
        module.parameters.resize ((size_t) c.parameters);
        module.names.resize ((size_t) c.parameters);

        std::vector<int> layout { 99 }; // the layout is appended to what the list holds
        module.getParameterLayout (c.slots, layout);
        auto expected = c.expected;
        expected.insert (expected.begin(), 99);
        EXPECT_EQ (layout, expected) << c.parameters << " parameters, " << c.slots << " slots";
    }
}

TEST (VSTHostProcessorDefaults, ParameterTextHasSixSignificantDigits)
{
    MarkingModule module (2, 2);
    module.parameters = { 0.5, 0.123456789, 1.0, 0.0, 1.0e-7, 2.0 / 3.0 };
    module.names.resize (module.parameters.size());

    const char* expected[] = { "0.5", "0.123457", "1", "0", "1e-07", "0.666667" };
    for (int i = 0; i < (int) module.parameters.size(); ++i)
        EXPECT_EQ (module.getParameterText (i), juce::String (expected[i]));
}

TEST (VSTHostProcessorDefaults, NamesRangesAndAnswers)
{
    MarkingModule module (2, 2);
    module.parameters = { 0.0, 0.0, 0.0 };
    module.names = { "Gain", "", "Tone" };

    juce::StringArray names ("kept");
    module.getParameterNames (names);
    EXPECT_EQ (names, juce::StringArray ("kept", "Gain", "Unnamed", "Tone"));

    juce::StringArray programs;
    module.getProgramNames (programs);
    EXPECT_EQ (programs, juce::StringArray ("only"));
    EXPECT_EQ (module.getCurrentProgramName(), "Default");
    EXPECT_EQ (module.getTypeName(), "");

    double minimum = -1, maximum = -1, step = -1;
    bool discrete = true;
    module.getParameterRange (0, minimum, maximum, step, discrete);
    EXPECT_EQ (minimum, 0.0);
    EXPECT_EQ (maximum, 1.0);
    EXPECT_EQ (step, 0.01);
    EXPECT_FALSE (discrete);
    EXPECT_EQ (module.getParameterKind (0), Parameterized::valueParameter);
    EXPECT_EQ (module.getParameterUnit (0), "");

    EXPECT_EQ (module.pitchBendRange, 12);
    EXPECT_FALSE (module.pitchBendRangeFlag);
    EXPECT_FALSE (module.prepared);
    EXPECT_FALSE (module.hasEditor());
    EXPECT_EQ (module.createEditor(), nullptr);
    EXPECT_FALSE (module.createCustomEditor (0, nullptr));
    EXPECT_FALSE (module.paintCustomEditor (0, nullptr));
    EXPECT_EQ (module.getEditorWidth (100), 8);
    EXPECT_TRUE (module.getImage().isNull());
    float samples[4] = { 3, 3, 3, 3 };
    EXPECT_FALSE (module.readSamples (samples, 4));
    EXPECT_EQ (samples[0], 3.0f);

    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;
    EXPECT_EQ (module.processEngineBlock (buffer, buffer, midi, nullptr), -1);
    EXPECT_EQ (module.processActorBlock (buffer, buffer, midi, nullptr, 0, sampleRate), -1);

    module.prepare (sampleRate, blockSize);
    module.releaseActor();
    EXPECT_FALSE (module.prepared) << "the default releaseActor releases the module";
}

// The reverb: its parameters write the pending id while the sound keeps its id, presets, the
// state's bytes and every kind of damaged state, the mix of dry and wet, file reverbs, and
// blocks of any length without allocating.

#include "effects/convolution/ReverbEffect.h"
#include "ImpulseResponseEffectsFixtures.h"
#include "effects/convolution/ImpulseSynthesis.h"
#include "support/AllocationGuard.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace impulse_fixtures;

namespace
{
juce::MemoryBlock fileState (const juce::String& path, float mix)
{
    juce::MemoryBlock state;
    juce::MemoryOutputStream stream (state, false);
    stream.writeByte ('d');
    stream.writeString (path);
    stream.writeFloat (mix);
    stream.flush();
    return state;
}

juce::MemoryBlock idState (uint64_t id, float mix)
{
    juce::MemoryBlock state;
    juce::MemoryOutputStream stream (state, false);
    stream.writeByte ('e');
    stream.writeInt64 ((juce::int64) id);
    stream.writeFloat (mix);
    stream.flush();
    return state;
}
} // namespace

TEST (ReverbEffect, TheDefaultReverbDescribesAndSavesItself)
{
    ReverbEffect reverb (true, 44100, 512);
    EXPECT_EQ (reverb.getImpulse().getNumSamples(), 19456);
    EXPECT_EQ (reverb.getName(), "Reverb");
    EXPECT_EQ (editorCode (reverb.getEditorKind()), 7);
    EXPECT_EQ (reverb.getCurrentProgramName(), "Room"); // room size 38
    EXPECT_EQ (reverb.getParameterText (ReverbEffect::roomSize), "38");
    EXPECT_EQ (reverb.getParameterText (ReverbEffect::damping), "48");
    EXPECT_EQ (reverb.getParameterText (ReverbEffect::reflections), "63");
    EXPECT_EQ (reverb.getParameterText (ReverbEffect::dryWet), "50");

    std::vector<int> layout;
    reverb.getParameterLayout (4, layout);
    EXPECT_EQ (layout, (std::vector<int> { 0, -1, 1, 2, -1, 3 }));

    juce::PluginDescription description;
    reverb.fillPluginDescription (description);
    EXPECT_EQ (description.fileOrIdentifier, "2751769258435193524");
    EXPECT_EQ (description.pluginFormatName, "Reverb");
    EXPECT_EQ (description.category, "Reverb");
    EXPECT_EQ (description.uniqueId, 100);
    EXPECT_EQ (description.lastFileModTime, juce::Time (2016, 1, 1, 1, 1, 0, 0, true));

    juce::MemoryBlock state;
    reverb.getState (state);
    const uint8_t expected[] = { 0x65, 0xB4, 0xAA, 0xDE, 0xA0, 0x8F, 0x3F, 0x30, 0x26, 0x00, 0x00, 0x00, 0x3F };
    ASSERT_EQ (state.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (state.getData(), expected, sizeof (expected)), 0);
}

TEST (ReverbEffect, SettingsWriteThePendingIdAndPresetsSetAllThree)
{
    ReverbEffect reverb (true, 44100, 512);
    reverb.setParameter (ReverbEffect::roomSize, 0.8);
    EXPECT_EQ (reverb.getParameterText (ReverbEffect::roomSize), "38"); // the sound has not changed
    EXPECT_EQ (ReverbEffect::settingOf (reverb.getPendingId(), ReverbEffect::roomSize), 80);
    EXPECT_EQ (reverb.getPendingId() & ((1ull << 40) - 1), ReverbEffect::defaultReverbId & ((1ull << 40) - 1));

    // Out of range and NaN values never leave 0..100 or change the id.
    reverb.setParameter (ReverbEffect::damping, 7.0);
    EXPECT_EQ (ReverbEffect::settingOf (reverb.getPendingId(), ReverbEffect::damping), 100);
    reverb.setParameter (ReverbEffect::damping, -3.0);
    EXPECT_EQ (ReverbEffect::settingOf (reverb.getPendingId(), ReverbEffect::damping), 0);
    const auto before = reverb.getPendingId();
    reverb.setParameter (ReverbEffect::reflections, std::nan (""));
    EXPECT_EQ (reverb.getPendingId(), before);

    struct Case
    {
        int program;
        int size, damping, reflections;
        const char* name;
    };
    for (const auto c :
         { Case { 0, 10, 75, 10, "Studio" }, Case { 1, 30, 50, 33, "Room" }, Case { 2, 50, 50, 33, "Chamber" },
           Case { 3, 70, 33, 50, "Hall" }, Case { 4, 100, 10, 100, "Stage" } })
    {
        reverb.setCurrentProgram (c.program);
        const auto id = reverb.getPendingId();
        EXPECT_EQ (ReverbEffect::settingOf (id, ReverbEffect::roomSize), c.size);
        EXPECT_EQ (ReverbEffect::settingOf (id, ReverbEffect::damping), c.damping);
        EXPECT_EQ (ReverbEffect::settingOf (id, ReverbEffect::reflections), c.reflections);
        EXPECT_EQ (reverb.getProgramName (c.program), c.name);

        // The module the editor builds from the pending id reports the preset.
        ReverbEffect rebuilt (id, reverb.getMix(), 0, 0);
        EXPECT_EQ (rebuilt.getCurrentProgramName(), c.name);
    }
    EXPECT_EQ (reverb.getMix(), 0.5f); // presets leave the mix alone
}

TEST (ReverbEffect, TheMixIsDryPlusWetAtAnyBlockLength)
{
    const auto input = noise (6000, 3);

    const auto render = [&] (float mix, int piece) {
        ReverbEffect reverb (ReverbEffect::defaultReverbId, mix, 44100, 512);
        return run (reverb, input, piece);
    };

    const auto wet = render (1.0f, 512);
    const auto dry = render (0.0f, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (dry.getSample (c, i), input.getSample (c, i));

    EXPECT_GT (wet.getRMSLevel (0, 0, 6000), 0.01f);

    for (const int piece : { 1, 100, 512, 1500, 6000 })
    {
        SCOPED_TRACE (piece);
        const auto half = render (0.5f, piece);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 6000; ++i)
                ASSERT_NEAR (half.getSample (c, i), 0.5f * input.getSample (c, i) + 0.5f * wet.getSample (c, i), 1e-5f)
                    << c << ", " << i;
    }
}

TEST (ReverbEffect, ProcessingAllocatesNothingAtAnyMix)
{
    for (const float mix : { 0.0f, 0.3f, 1.0f })
    {
        ReverbEffect reverb (ReverbEffect::defaultReverbId, mix, 48000, 1024);
        auto buffer = noise (3000, 4);
        TarvexFrame frame;
        for (int round = 0; round < 3; ++round)
            EXPECT_NO_HEAP_TRAFFIC (reverb.process (buffer, &frame));
    }
}

TEST (ReverbEffect, AFileReverbLoadsPlaysAndRestoresFromItsState)
{
    const auto folder = fixtures::makeTemporaryFolder ("reverbs");
    juce::AudioBuffer<float> response (2, 4000);
    response.clear();
    response.setSample (0, 0, 0.5f);
    response.setSample (1, 300, 0.5f);
    const auto file = folder.getChildFile ("Hall Tail.wav");
    ASSERT_TRUE (writeWav (file, response, 44100));

    ReverbEffect reverb (false, 44100, 512);
    const auto state = fileState (file.getFullPathName(), 2.0f);
    reverb.setState (state.getData(), (int) state.getSize());

    EXPECT_EQ (reverb.getMix(), 1.0f);
    EXPECT_EQ (reverb.getFilePath(), file.getFullPathName());
    EXPECT_EQ (reverb.getName(), "Hall Tail");
    EXPECT_EQ (reverb.getImpulse().getNumSamples(), 4000);
    EXPECT_EQ (reverb.getNumPrograms(), 1);
    EXPECT_EQ (reverb.getProgramName (3), "Impulse Response");
    EXPECT_EQ (reverb.getCurrentProgramName(), "Hall Tail.wav");
    EXPECT_EQ (reverb.getNumParameters(), 1);
    EXPECT_EQ (reverb.getParameterName (2), "Dry / Wet");
    std::vector<int> layout;
    reverb.getParameterLayout (4, layout);
    EXPECT_EQ (layout, std::vector<int> { 0 });

    // Left impulse: the left response on the left output, the right one 300 samples later.
    juce::AudioBuffer<float> impulse (2, 1024);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto output = run (reverb, impulse, 512);
    EXPECT_GT (std::abs (output.getSample (0, 0)), 0.1f);
    EXPECT_GT (std::abs (output.getSample (1, 300)), 0.1f);
    EXPECT_LT (std::abs (output.getSample (1, 0)), 1e-4f);

    juce::MemoryBlock saved;
    reverb.getState (saved);
    EXPECT_EQ (saved, fileState (file.getFullPathName(), 1.0f));

    juce::PluginDescription description;
    reverb.fillPluginDescription (description);
    EXPECT_EQ (description.fileOrIdentifier, file.getFullPathName());
    folder.deleteRecursively();
}

TEST (ReverbEffect, DamagedStatesNeverThrowAndLeaveAUsableReverb)
{
    const auto folder = fixtures::makeTemporaryFolder ("reverb-states");
    const auto text = folder.getChildFile ("words.wav");
    text.replaceWithText ("RIFF but not really");

    struct Case
    {
        const char* name;
        juce::MemoryBlock state;
        int expectedSamples; // of the response afterwards; -1: as before
        float expectedMix;
        bool reportsError;
    };

    juce::MemoryBlock truncated (idState (ReverbEffect::defaultReverbId, 0.25f));
    truncated.setSize (4);

    const Case cases[] = {
        { "empty", {}, -1, 0.5f, false },
        { "unknown form", juce::MemoryBlock ("x", 1), 19456, 0.5f, false },
        { "truncated id", truncated, 512, 0.0f, false },
        { "NaN mix", idState (ReverbEffect::defaultReverbId, std::nanf ("")), 19456, 0.5f, false },
        { "mix above one", idState (0x0A00000000000000ull, 2.0f), 5120, 1.0f, false },
        { "mix below zero", idState (0x0A00000000000000ull, -1.0f), 5120, 0.0f, false },
        { "missing file", fileState (folder.getChildFile ("gone.wav").getFullPathName(), 0.5f), 0, 0.5f, true },
        { "a folder", fileState (folder.getFullPathName(), 0.5f), 0, 0.5f, true },
        { "not audio", fileState (text.getFullPathName(), 0.5f), 0, 0.5f, true },
        { "a device", fileState ("/dev/zero", 0.5f), 0, 0.5f, true },
        { "a relative path", fileState ("reverbs/hall.wav", 0.5f), 0, 0.5f, true },
        { "just the marker", juce::MemoryBlock ("d", 1), 0, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReverbEffect reverb (ReverbEffect::defaultReverbId, 0.5f, 44100, 512);
        const int before = reverb.getImpulse().getNumSamples();
        reverb.setState (c.state.getData(), (int) c.state.getSize());

        EXPECT_EQ (reverb.getImpulse().getNumSamples(), c.expectedSamples < 0 ? before : c.expectedSamples);
        EXPECT_EQ (reverb.getMix(), c.expectedMix);
        EXPECT_EQ (reverb.getLoadError().isNotEmpty(), c.reportsError) << reverb.getLoadError();

        // Whatever the state, blocks run and give numbers.
        const auto output = run (reverb, noise (700, 5), 256);
        for (int i = 0; i < 700; ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (0, i)));
    }
    folder.deleteRecursively();
}

TEST (ReverbEffect, AStateChangesThePreparedSoundAtOnce)
{
    ReverbEffect reverb (true, 44100, 512);
    const auto state = idState (0x0100000000000001ull, 1.0f); // 512 samples
    reverb.setState (state.getData(), (int) state.getSize());
    EXPECT_EQ (reverb.getImpulse().getNumSamples(), 512);

    juce::AudioBuffer<float> impulse (2, 2048);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto output = run (reverb, impulse, 512);
    EXPECT_GT (output.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_LT (output.getMagnitude (0, 600, 1448), 1e-6f) << "the old, longer response still plays";
}

TEST (ReverbEffect, AfterALongSilenceItRestsInSilenceAndMixesTheSoundThatFollowsAsBefore)
{
    // Sound, ten seconds of silence (longer than any synthesised response), sound again: the
    // half-wet mix stays half the dry plus half the fully wet reverb's output throughout, the
    // silence ends in exact silence, and the silent and resuming blocks touch no heap.
    constexpr int sound = 6000;
    constexpr int silence = 10 * 44100;
    auto input = noise (2 * sound + silence, 5);
    input.clear (sound, silence);

    const auto render = [&] (float mix) {
        // Prepared as for an offline render, whose far-tail jobs are waited for: a job late on a
        // loaded machine would make the two runs differ by a drop-out of the far tail.
        // (The effect's own prepare() keeps a processor prepared for these figures: the
        // processor is prepared anew.)
        ReverbEffect reverb (ReverbEffect::defaultReverbId, mix, 44100, 512);
        reverb.getProcessor()->setNonRealtime (true);
        reverb.getProcessor()->prepareToPlay (44100, 512);
        return run (reverb, input, 512);
    };

    const auto wet = render (1.0f);
    const auto half = render (0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (half.getSample (c, i), 0.5f * input.getSample (c, i) + 0.5f * wet.getSample (c, i), 1e-5f)
                << c << ", " << i;

    // (The call that brings the sound back may round a few of its silent samples off zero.)
    EXPECT_EQ (wet.getMagnitude (sound + silence - 44100, 44100 - 512), 0.0f);
    EXPECT_GT (wet.getRMSLevel (0, sound + silence, sound), 0.01f);

    ReverbEffect reverb (ReverbEffect::defaultReverbId, 0.3f, 44100, 512);
    TarvexFrame frame;
    auto block = noise (512, 6);
    reverb.process (block, &frame);

    for (int i = 0; i < silence / 512; ++i)
    {
        block.clear();
        reverb.process (block, &frame);
    }

    block.clear();
    EXPECT_NO_HEAP_TRAFFIC (reverb.process (block, &frame));
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    block = noise (512, 7);
    EXPECT_NO_HEAP_TRAFFIC (reverb.process (block, &frame));
    EXPECT_GT (block.getRMSLevel (0, 0, 512), 0.01f);
}

// The cabinet: its description for each source, a built-in cabinet's response through the
// convolver, silence for a file that cannot be read, an empty state, and the search always
// ending on a cabinet that can be made again.

#include "effects/convolution/ConvolverEffect.h"
#include "ImpulseResponseEffectsFixtures.h"
#include "effects/convolution/CabinetSearch.h"
#include "effects/convolution/ImpulseSynthesis.h"
#include "support/AllocationGuard.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace impulse_fixtures;

// With the description-only flag (the `true` after the id) the constructor leaves the response
// empty and makes no processor, while the name, identifier and format are already filled in. That
// lets a list show the cabinet without synthesising it, so code using getProcessor() has to expect
// a null pointer.
TEST (ConvolverEffect, ABuiltInCabinetForItsDescriptionOnlyHoldsNothing)
{
    ConvolverEffect cabinet ("Cabinet 1", ConvolverEffect::cabinetKind, ConvolverEffect::builtInCabinets[0].id, true,
                             44100, 512);
    EXPECT_EQ (cabinet.getImpulse().getNumSamples(), 0);
    EXPECT_EQ (cabinet.getProcessor(), nullptr);

    juce::PluginDescription description;
    cabinet.fillPluginDescription (description);
    EXPECT_EQ (description.name, "Cabinet 1");
    // The identifier is "1_" followed by the cabinet's id in decimal, the same form
    // TheSearchEndsOnACabinetThatCanBeMadeAgain builds from getCabinetId(). The values here are
    // literals, so a change to the id or to the form of the text shows up as a failure.
    EXPECT_EQ (description.fileOrIdentifier, "1_1801053456648607582");
    EXPECT_EQ (description.pluginFormatName, "Built-in");
    EXPECT_EQ (description.category, "Cabinet");
    EXPECT_EQ (description.uniqueId, 2);
    EXPECT_EQ (description.manufacturerName, "Pelvanore");
    // juce::Time counts months from 0, so the 1 after the year means February. The final true
    // reads the fields as local time.
    EXPECT_EQ (description.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (editorCode (cabinet.getEditorKind()), 6);

    // Without a convolver the block passes unchanged.
    const auto input = noise (300, 1);
    const auto output = run (cabinet, input, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i));

    juce::MemoryBlock state;
    cabinet.getState (state);
    EXPECT_EQ (state.getSize(), 0u);
}

// Feeding a unit impulse makes each output sample show one response sample. A delay of one sample
// would therefore compare response[i - 1] with response[i] and fail.
TEST (ConvolverEffect, ABuiltInCabinetPlaysItsResponseWithoutAllocating)
{
    ConvolverEffect cabinet ("Cabinet 3", ConvolverEffect::cabinetKind, ConvolverEffect::builtInCabinets[2].id, false,
                             44100, 512);
    ASSERT_NE (cabinet.getProcessor(), nullptr);
    // 485 samples at 44100 Hz last about 11 ms, and they fit inside the first block of 512.
    ASSERT_EQ (cabinet.getImpulse().getNumSamples(), 485);

    juce::AudioBuffer<float> impulse (2, 2048);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);

    juce::AudioBuffer<float> output (impulse);
    TarvexFrame frame;
    for (int start = 0; start < 2048; start += 512)
    {
        // The view refers to the memory of `output`, so the cabinet works in place on the four
        // blocks at 0, 512, 1024 and 1536. It is built before the guarded expression, which leaves
        // only process() to be checked for heap use.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, 512);
        EXPECT_NO_HEAP_TRAFFIC (cabinet.process (view, &frame));
    }

    // The output is the response times one gain, from sample 0 on, and nothing after it.
    const float* response = cabinet.getImpulse().getReadPointer (0);
    // The gain is taken from the processor, so this test checks the shape and timing of the output
    // but not its level. ConvolverProcessor.OutputGain covers the level.
    const float gain = cabinet.getProcessor()->getOutputGain();
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 485; ++i)
            ASSERT_NEAR (output.getSample (c, i), gain * response[i], 1e-5f) << c << ", " << i;
        EXPECT_LT (output.getMagnitude (c, 485, 2048 - 485), 1e-5f);
    }
}

TEST (ConvolverEffect, EveryBuiltInCabinetSoundsAsLoudAtEveryHostRate)
{
    // The gain of each cabinet on a low and a middle tone, against its gain at 44.1 kHz.
    const double hostRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const double tones[] = { 110.0, 1000.0 };

    for (const auto& builtIn : ConvolverEffect::builtInCabinets)
    {
        for (const double tone : tones)
        {
            // The first pass of the loop below sets this, so 44100 has to stay first in hostRates.
            // Otherwise the other rates would be held against a different reference.
            double gainAt44k = 0.0;

            for (const double hostRate : hostRates)
            {
                SCOPED_TRACE (testing::Message() << builtIn.name << ", " << tone << " Hz at " << hostRate << " Hz");
                ConvolverEffect cabinet (builtIn.name, ConvolverEffect::cabinetKind, builtIn.id, false, (int) hostRate,
                                         512);
                ASSERT_NE (cabinet.getProcessor(), nullptr);
                // Marks the rendering as offline, because the blocks arrive as fast as the loop
                // can run and not at the pace of an audio device.
                cabinet.getProcessor()->setNonRealtime (true);

                const int length = (int) (hostRate / 4); // a quarter of a second
                juce::AudioBuffer<float> input (2, length);
                for (int i = 0; i < length; ++i)
                    for (int c = 0; c < 2; ++c)
                        input.setSample (
                            c, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * tone * i / hostRate));

                const auto output = run (cabinet, input, 512);
                // At 44.1 kHz the input has 11025 samples and the measurement starts at 5512,
                // about 125 ms in. By then the onset of the tone has passed through the whole
                // response, and both RMS values cover the same stretch of a steady sine.
                const int settled = length / 2; // the response is 11 ms long
                const double gainDb =
                    juce::Decibels::gainToDecibels (output.getRMSLevel (0, settled, length - settled)
                                                    / input.getRMSLevel (0, settled, length - settled));
                if (hostRate == hostRates[0])
                    gainAt44k = gainDb;
                else
                    EXPECT_NEAR (gainDb, gainAt44k, 0.5);
            }
        }
    }
}

TEST (ConvolverEffect, AFileCabinetReadsAtItsRateAndAnUnreadableOneIsSilent)
{
    const auto folder = fixtures::makeTemporaryFolder ("cabinets");
    juce::AudioBuffer<float> response (1, 64);
    response.clear();
    response.setSample (0, 0, 0.5f);
    response.setSample (0, 10, 0.25f);
    const auto file = folder.getChildFile ("Boxy.wav");
    ASSERT_TRUE (writeWav (file, response, 48000));

    // A listed file needs no host settings: rate and block size are 0 here, and the name still
    // comes from the file name without its extension.
    ConvolverEffect listed (ConvolverEffect::cabinetKind, file, true, 0, 0);
    juce::PluginDescription description;
    listed.fillPluginDescription (description);
    EXPECT_EQ (description.name, "Boxy");
    EXPECT_EQ (description.pluginFormatName, "Cabinet");
    EXPECT_EQ (description.fileOrIdentifier, file.getFullPathName());
    EXPECT_EQ (listed.getImpulse().getNumSamples(), 0);

    // The host rate equals the file's rate, so the two spikes stay 10 samples apart in the output.
    ConvolverEffect loaded (ConvolverEffect::cabinetKind, file, false, 48000, 256);
    EXPECT_EQ (loaded.getImpulseRate(), 48000);
    EXPECT_EQ (loaded.getImpulse().getNumSamples(), 64);
    EXPECT_TRUE (loaded.getLoadError().isEmpty());

    juce::AudioBuffer<float> input (2, 256);
    input.clear();
    input.setSample (0, 5, 1.0f);
    input.setSample (1, 5, 1.0f);
    const auto output = run (loaded, input, 256);
    // The impulse at sample 5 meets the spikes at 5 + 0 and 5 + 10. Their ratio, 0.25 / 0.5 = 0.5,
    // holds whatever gain the processor applies.
    EXPECT_NEAR (output.getSample (0, 15) / output.getSample (0, 5), 0.5f, 1e-4f);

    // A file that is no audio, a folder and a missing file: no response, a reason, silence once
    // prepared.
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("not a wave");
    for (const auto& bad : { text, folder, folder.getChildFile ("missing.wav") })
    {
        SCOPED_TRACE (bad.getFullPathName().toStdString());
        ConvolverEffect cabinet (ConvolverEffect::cabinetKind, bad, false, 44100, 256);
        EXPECT_EQ (cabinet.getImpulse().getNumSamples(), 0);
        EXPECT_TRUE (cabinet.getLoadError().contains (bad.getFileName())) << cabinet.getLoadError();

        // A failed load differs from a description-only cabinet, which passes its input through:
        // here the noise must be replaced by exact zeros.
        cabinet.prepare (44100, 256);
        const auto silent = run (cabinet, noise (256, 2), 256);
        EXPECT_EQ (silent.getMagnitude (0, 256), 0.0f);
    }
    folder.deleteRecursively();
}

TEST (ConvolverEffect, TheSearchEndsOnACabinetThatCanBeMadeAgain)
{
    const auto reference = juce::String (ConvolverEffect::builtInCabinets[0].id);

    // Even without time to search, one batch is tried: the cabinet has an id, not a name only.
    for (const double seconds : { -1.0, 0.0, 0.05 })
    {
        // This constructor takes a reference and a time in seconds where the others take an id.
        // The reference is a string of digits, which CabinetSearch::referenceProfile() reads as a
        // cabinet id.
        ConvolverEffect found ("Custom Cabinet", ConvolverEffect::cabinetKind, reference, seconds, 44100, 512);
        EXPECT_GT (found.getCabinetId(), 0);
        EXPECT_EQ (found.getDisplayName(), "Custom Cabinet");
        EXPECT_EQ (found.getImpulse().getNumSamples(), 485);
        ASSERT_NE (found.getProcessor(), nullptr);

        juce::PluginDescription description;
        found.fillPluginDescription (description);
        EXPECT_EQ (description.pluginFormatName, "Built-in");
        // The description carries the id of the cabinet that was found and not the reference, so
        // the result can be built again without another search.
        EXPECT_EQ (description.fileOrIdentifier, "1_" + juce::String (found.getCabinetId()));
    }
}

TEST (CabinetSearch, ProfilesAreNormalisedAndTheSearchMovesTowardsTheReference)
{
    juce::AudioBuffer<float> silent (1, 485);
    silent.clear();
    // Silence has nothing to normalise by. Exact zeros are required, and a NaN from dividing by a
    // zero sum would fail the comparison.
    for (float value : CabinetSearch::profileOf (silent))
        EXPECT_EQ (value, 0.0f);

    juce::AudioBuffer<float> response;
    synthesiseStandardCabinet ((uint64_t) ConvolverEffect::builtInCabinets[1].id, response);
    const auto profile = CabinetSearch::profileOf (response);
    float sum = 0.0f;
    for (float value : profile)
        sum += std::abs (value);
    // Profiles are scaled so that their magnitudes add up to 1, which makes distances between loud
    // and quiet responses comparable.
    EXPECT_NEAR (sum, 1.0f, 1e-5f);
    EXPECT_EQ (profile.back(), 0.0f);
    EXPECT_EQ (CabinetSearch::distance (profile, profile), 0.0f);

    // A reference that cannot be read matches against zeros; digits name a cabinet.
    for (const auto* reference : { "", "/no/such/file.wav", "relative.wav" })
        for (float value : CabinetSearch::referenceProfile (reference))
            ASSERT_EQ (value, 0.0f) << reference;
    // Exact equality holds only if the same id gives the same response, and so the same profile,
    // on each synthesis.
    EXPECT_EQ (CabinetSearch::referenceProfile (juce::String (ConvolverEffect::builtInCabinets[1].id)), profile);

    // A longer search finds a candidate at least as near as a batch does, on average much nearer
    // than one random cabinet.
    const auto nearest = CabinetSearch::findNearest (profile, 0.2);
    juce::AudioBuffer<float> found;
    synthesiseStandardCabinet ((uint64_t) nearest, found);
    float randomDistance = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        juce::AudioBuffer<float> candidate;
        synthesiseStandardCabinet ((uint64_t) (12345 + 7919 * i), candidate);
        // Each of the 20 candidates adds a twentieth of its distance, which gives the mean. The
        // ids run from 12345 to 162806 in fixed steps, so this side of the comparison does not
        // vary between runs, while the search is limited by time.
        randomDistance += CabinetSearch::distance (CabinetSearch::profileOf (candidate), profile) / 20.0f;
    }
    EXPECT_LT (CabinetSearch::distance (CabinetSearch::profileOf (found), profile), randomDistance);
}

TEST (CabinetSearch, TheImageShowsTheSpectrumLowBinsAtTheBottom)
{
    juce::AudioBuffer<float> silent (1, 485);
    silent.clear();
    const auto black = CabinetSearch::imageOf (silent);
    EXPECT_EQ (black.getWidth(), 128);
    EXPECT_EQ (black.getHeight(), 128);
    // The pixel is opaque black: alpha is ff even where the spectrum is empty.
    EXPECT_EQ (black.getPixelAt (64, 64).getARGB(), 0xff000000u);

    juce::AudioBuffer<float> response;
    synthesiseStandardCabinet ((uint64_t) ConvolverEffect::builtInCabinets[0].id, response);
    const auto image = CabinetSearch::imageOf (response);
    // The cabinet is low-passed at 5 kHz: the bottom rows are brighter than the top.
    EXPECT_GT (image.getPixelAt (10, 120).getBrightness(), image.getPixelAt (10, 2).getBrightness());
}

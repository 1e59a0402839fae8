// "Varu Dorezizoz" in the amp-effect slot of the whole plug-in processor, driven as a host drives
// it: the example bass line goes in block by block and, between blocks, its meters are read as its
// panel reads them. They report while the line plays (the total at least the upper band, the
// fundamental's level), stay within their 0.99 ceiling, and fall back once the line has ended.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "rack/RackSlots.h"
#include "shell/MCPlugin.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr int sustainerBlockSize = 512;
constexpr double playedSeconds = 3.0; // the line's first seven notes
constexpr double silenceSeconds = 1.0;

// The module's meters as its panel reads them ("GetParameterValue" indices).
constexpr int upperLevel = 98;
constexpr int totalLevel = 99;
constexpr int firstHarmonicLevel = 100;
constexpr int numMeters = 10; // 98 .. 107
constexpr double meterCeiling = 0.99;

const juce::File exampleRecording (PELVANORE_SOURCE_DIR "/examples/bass-line.flac");

class SustainerInThePlugin : public GuiTest
{
protected:
    fixtures::TemporaryHome home;
};
} // namespace

TEST_F (SustainerInThePlugin, ItsMetersReportTheLineAndFallBackAfterIt)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (exampleRecording));
    ASSERT_NE (reader, nullptr);
    const double rate = reader->sampleRate;
    const int played = (int) (playedSeconds * rate);
    juce::AudioBuffer<float> line (1, played);
    reader->read (&line, 0, played, 0, true, false);

    auto plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
    plugin->prepareToPlay (rate, sustainerBlockSize);

    while (plugin->isTimerRunning())
        plugin->timerCallback();

    const int slot = RackSlots::find ("amp-effect")->slot;
    ASSERT_EQ (plugin->getController()->loadModuleIntoSlot (slot, "Varu Dorezizoz", {}), "");
    const auto sustainer = plugin->getController()->getPlayer()->getRackSlot (slot).getInstance();
    ASSERT_NE (sustainer, nullptr);

    juce::AudioBuffer<float> block (2, sustainerBlockSize);
    juce::MidiBuffer midi;
    std::array<double, numMeters> highest {}, shown {};
    int notesSent = 0;

    const int total = played + (int) (silenceSeconds * rate);

    for (int offset = 0; offset < total; offset += sustainerBlockSize)
    {
        block.clear();
        const int n = juce::jlimit (0, sustainerBlockSize, played - offset);
        for (int c = 0; c < 2 && n > 0; ++c)
            block.copyFrom (c, 0, line, 0, offset, n);

        midi.clear();
        plugin->processBlock (block, midi);

        for (const auto event : midi)
            notesSent += event.getMessage().isNoteOn() ? 1 : 0;

        for (int m = 0; m < numMeters; ++m)
        {
            shown[(size_t) m] = sustainer->getParameter (upperLevel + m);
            ASSERT_GE (shown[(size_t) m], 0.0) << "meter " << upperLevel + m << " at " << offset;
            ASSERT_LE (shown[(size_t) m], meterCeiling) << "meter " << upperLevel + m << " at " << offset;
            highest[(size_t) m] = std::max (highest[(size_t) m], shown[(size_t) m]);
        }

        // The total holds the upper band and the harmonics.
        ASSERT_GE (shown[totalLevel - upperLevel], shown[0]) << "at " << offset;
    }

    EXPECT_GE (notesSent, 5) << "the player recognised the line";
    EXPECT_GT (highest[0], 0.01) << "the upper band";
    EXPECT_GT (highest[totalLevel - upperLevel], 0.1) << "the total";
    for (int h = 0; h < 8; ++h)
        EXPECT_GT (highest[(size_t) (firstHarmonicLevel - upperLevel + h)], 0.01) << "harmonic " << h + 1;

    // A second after the line the voices have ended and the meters are back at rest.
    for (int m = 0; m < numMeters; ++m)
        EXPECT_LT (shown[(size_t) m], 1.0e-3) << "meter " << upperLevel + m;

    plugin->releaseResources();
}

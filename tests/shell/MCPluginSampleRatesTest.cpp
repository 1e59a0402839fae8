// The plug-in processor at host rates no recogniser supports: the example bass line, resampled to
// 22.05, 32 and 64 kHz (and, in the long form, 384 kHz) as a host session at that rate would play it, goes in block by block, and
// the plug-in's MIDI must follow the written line: the fifteen notes in order, each starting near
// its written onset counted in the host's own samples. The log says once that the input is heard
// resampled.

#include "shell/MCPlugin.h"

#include "support/GuiEnvironment.h"
#include "support/TemporaryHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
constexpr int hostBlock = 512;
constexpr double latestOnsetMs = 150.0; // as the renderer's test of the example allows
constexpr double earliestOnsetMs = -20.0;
constexpr double shortNoteMs = 30.0; // shorter notes are flickers of the tracking

struct Note
{
    int pitch;
    double startMs, endMs;
};

const juce::File exampleRecording (PELVANORE_SOURCE_DIR "/examples/bass-line.flac");
const juce::File exampleScore (PELVANORE_SOURCE_DIR "/examples/bass-line.mid");

std::vector<Note> writtenLine()
{
    juce::FileInputStream in (exampleScore);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
        return {};

    midi.convertTimestampTicksToSeconds();
    std::vector<Note> notes;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence sequence (*midi.getTrack (t));
        sequence.updateMatchedPairs();

        for (auto* event : sequence)
            if (event->message.isNoteOn() && event->noteOffObject != nullptr)
                notes.push_back ({ event->message.getNoteNumber(), event->message.getTimeStamp() * 1000.0,
                                   event->noteOffObject->message.getTimeStamp() * 1000.0 });
    }

    std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.startMs < b.startMs; });
    return notes;
}

/** The example (mono) at the host's rate, resampled as a host plays a file into its session. */
juce::AudioBuffer<float> exampleAt (double hostRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (exampleRecording));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> file (1, (int) reader->lengthInSamples);
    reader->read (&file, 0, file.getNumSamples(), 0, true, false);

    const double ratio = reader->sampleRate / hostRate;
    const int latency = (int) std::lround (juce::WindowedSincInterpolator::getBaseLatency() / ratio);
    const int length = (int) std::ceil (file.getNumSamples() / ratio);

    std::vector<float> scratch ((size_t) (length + latency));
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, file.getReadPointer (0), scratch.data(), length + latency, file.getNumSamples(), 0);

    juce::AudioBuffer<float> host (1, length);
    host.copyFrom (0, 0, scratch.data() + latency, length);
    return host;
}

juce::String describe (const std::vector<Note>& notes)
{
    juce::StringArray words;
    for (const auto& note : notes)
        words.add (juce::String (note.pitch) + "@" + juce::String (juce::roundToInt (note.startMs)));
    return words.joinIntoString (" ");
}

class MCPluginSampleRates : public GuiTest
{
protected:
    /** Plays the example at each host rate (with the rate the recogniser hears it at): the notes
        follow the written line, and the log says once that the input is heard resampled. */
    void expectTheWrittenLineAt (std::initializer_list<std::pair<double, int>> cases)
    {
        const auto written = writtenLine();
        ASSERT_EQ (written.size(), 15u);

        for (const auto& [rate, recognitionRate] : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz");
            const auto notes = play (rate);

            size_t next = 0;

            for (const auto& note : notes)
            {
                const bool matches = next < written.size() && note.pitch == written[next].pitch
                                     && note.startMs - written[next].startMs >= earliestOnsetMs
                                     && note.startMs - written[next].startMs <= latestOnsetMs;

                if (matches && note.endMs - note.startMs >= shortNoteMs)
                    ++next;
                else
                    ADD_FAILURE() << "a note of " << note.pitch << " at " << note.startMs << " ms is not the next note";
            }

            EXPECT_EQ (next, written.size())
                << "recognised: " << describe (notes) << "\nwritten:    " << describe (written);

            const auto line = "Sample rate " + juce::String ((int) rate)
                              + " Hz: no recogniser runs at this rate; it hears the input resampled to "
                              + juce::String (recognitionRate) + " Hz";
            EXPECT_EQ (log.indexOf (line), log.lastIndexOf (line)) << "said once";
            EXPECT_TRUE (log.contains (line)) << log;
        }
    }

    /** Plays the example through a new plug-in at the rate; the notes it sent, in host time. */
    std::vector<Note> play (double rate)
    {
        const auto input = exampleAt (rate);
        EXPECT_GT (input.getNumSamples(), 0);

        auto plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
        plugin->prepareToPlay (rate, hostBlock);

        while (plugin->isTimerRunning())
            plugin->timerCallback();

        juce::AudioBuffer<float> block (2, hostBlock);
        juce::MidiBuffer midi;

        // The start-up's all-notes-off goes out with the first block.
        block.clear();
        plugin->processBlock (block, midi);
        const juce::int64 start = hostBlock;

        std::map<int, double> sounding; // pitch to its start in ms
        std::vector<Note> notes;
        const auto toMs = [rate] (juce::int64 sample) { return (double) sample * 1000.0 / rate; };

        // A second of silence after the line lets the last note end.
        const int total = input.getNumSamples() + (int) rate;

        for (int offset = 0; offset < total; offset += hostBlock)
        {
            block.clear();
            const int n = juce::jlimit (0, hostBlock, input.getNumSamples() - offset);

            for (int c = 0; c < 2; ++c)
                if (n > 0)
                    block.copyFrom (c, 0, input, 0, offset, n);

            midi.clear();
            plugin->processBlock (block, midi);

            for (const auto event : midi)
            {
                const auto message = event.getMessage();
                const double ms = toMs (start + offset + event.samplePosition - hostBlock);

                if (message.isNoteOn())
                {
                    sounding[message.getNoteNumber()] = ms;
                }
                else if (message.isNoteOff())
                {
                    const auto on = sounding.find (message.getNoteNumber());
                    if (on != sounding.end())
                    {
                        notes.push_back ({ on->first, on->second, ms });
                        sounding.erase (on);
                    }
                }
            }
        }

        log = plugin->getController()->getLogFile().loadFileAsString();
        plugin->releaseResources();
        plugin.reset();

        std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.startMs < b.startMs; });
        return notes;
    }

    fixtures::TemporaryHome home;
    juce::String log;
};

/** The full form, 384 kHz among the rates: labelled long. */
class MCPluginSampleRatesLong : public MCPluginSampleRates
{
};
} // namespace

TEST_F (MCPluginSampleRates, TheExamplesLineComesOutAtRatesNoRecogniserRunsAt)
{
    // Up from 22.05 and 32 kHz, and down from 64 kHz (the long form goes down from 384 kHz).
    expectTheWrittenLineAt ({ { 22050.0, 44100 }, { 32000.0, 48000 }, { 64000.0, 48000 } });
}

TEST_F (MCPluginSampleRatesLong, TheExamplesLineComesOutAtRatesNoRecogniserRunsAt)
{
    expectTheWrittenLineAt ({ { 22050.0, 44100 }, { 32000.0, 48000 }, { 384000.0, 48000 } });
}

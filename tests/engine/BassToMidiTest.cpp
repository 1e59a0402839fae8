// From bass audio to MIDI bytes: synthetic bass notes enter the audio system as the host's input
// and leave as MIDI through the selected output device and the host's MIDI buffer, after the
// engine and the player. The bass recogniser is stood in for by a small zero-crossing recogniser.

#include "engine/ExternalAudioSystem.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "midimachines/MidiTransformer.h"
#include "recognition/RecognitionProcessor.h"
#include "support/FakeMidiDevices.h"
#include "support/GuiEnvironment.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Recognises one note at a time from the period between positive-going zero crossings of the
    newest samples, once per hop; a hop whose level falls under the gate ends the note. */
class ZeroCrossingRecogniser : public RecognitionProcessor
{
public:
    // One hop is the span between analyses and one window is what the crossings are searched in.
    // At 48000 Hz the window lasts about 85 ms, or about 3.5 periods of E1 (about 1165 samples
    // each), so it holds the three crossings that analyse() asks for.
    static constexpr int hopSamples = 512;
    static constexpr int windowSamples = 4096;
    static constexpr float gateRms = 0.02f;
    static constexpr float noteLevel = 100.0f;

    explicit ZeroCrossingRecogniser (int rate)
        : sampleRate (rate)
    {
    }

    // Returns true only when a hop ended inside this block, and leaves out untouched otherwise.
    // Hops are counted across calls, so with blocks of 256 samples every second call completes a
    // frame.
    bool process (const float* samples, int numSamples, int, TarvexFrame& out) override
    {
        bool frameDone = false;

        for (int i = 0; i < numSamples; ++i)
        {
            // written is raised after it picks the cell, so from here on the newest sample stands
            // at position written - 1.
            window[(size_t) (written++ % windowSamples)] = samples[i];

            if (written % hopSamples == 0)
            {
                analyse (out);
                frameDone = true;
            }
        }

        return frameDone;
    }

    // The levels are fixed at zero and the noise gate setting is ignored; gateRms alone decides
    // when a note ends.
    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }

private:
    // Takes an absolute sample position, which must lie within the newest windowSamples positions;
    // an older one would yield the newer sample that replaced it in the ring.
    float sampleAt (int64_t position) const { return window[(size_t) (position % windowSamples)]; }

    void analyse (TarvexFrame& out)
    {
        out.analysis.hopDuration = 1000.0 * hopSamples / sampleRate;

        double sum = 0.0;
        // The level covers the newest hop only, so a note ends soon after the sound stops although
        // the window still holds its samples. The first call comes at written = 512, so p starts
        // at 0 and never below.
        for (int64_t p = written - hopSamples; p < written; ++p)
            sum += sampleAt (p) * sampleAt (p);

        if (std::sqrt (sum / hopSamples) < gateRms)
        {
            notes.clear();
            out.notes = notes;
            return;
        }

        // Crossing positions, interpolated between the two samples around each.
        double first = -1.0, last = -1.0;
        int crossings = 0;

        // Starts one sample after the oldest one kept, because each step also reads p - 1. Until
        // the ring has filled, the lower bound of 1 keeps p - 1 from going negative.
        for (int64_t p = juce::jmax ((int64_t) 1, written - windowSamples + 1); p < written; ++p)
        {
            const float before = sampleAt (p - 1), now = sampleAt (p);

            // Both comparisons are strict, so before - now is below zero and the division is
            // defined. With before = -0.1 and now = 0.3 the crossing lies 0.25 of a sample after p
            // - 1.
            if (before < 0.0f && now > 0.0f)
            {
                const double at = (double) (p - 1) + before / (before - now);
                first = crossings == 0 ? at : first;
                last = at;
                ++crossings;
            }
        }

        // N crossings enclose N - 1 periods. For E1, three crossings span about 2330 samples:
        // 48000 * 2 / 2330 is about 41.2 Hz, which is key 28. With fewer than three, the notes
        // stay as the previous hop left them.
        if (crossings >= 3)
        {
            const double frequency = sampleRate * (crossings - 1) / (last - first);
            const int pitch = (int) std::lround (TrackedNote::frequencyToPitch (frequency));

            // The same pitch refreshes the held note instead of adding a new one, so a sustained
            // string stays one note. Another pitch empties the list first, which keeps it at one
            // note at a time.
            if (! notes.empty() && notes.front().pitch == pitch)
            {
                notes.front().updateLevel ((float) pitch, noteLevel);
            }
            else
            {
                notes.clear();
                MidiTransformer::addNoteWithStealing (notes, 1, pitch, false, noteLevel);
            }
        }

        out.notes = notes;
    }

    const int sampleRate;
    std::array<float, windowSamples> window {};
    int64_t written = 0;
    std::vector<TrackedNote> notes;
};

/** A plucked bass string: a fundamental with two harmonics under a decaying envelope. */
void addBassNote (std::vector<float>& signal, int rate, double startSeconds, double seconds, double frequency)
{
    // The signal must already reach past start + length, since the loop below writes without
    // checking its size.
    const auto start = (size_t) (startSeconds * rate);
    const auto length = (size_t) (seconds * rate);

    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        const double phase = juce::MathConstants<double>::twoPi * frequency * t;
        // The envelope falls from 0.6 to about 0.24 over 0.6 seconds, still far above the
        // recogniser's gate, so it is the end of the note and not its decay that brings the
        // note-off.
        const double envelope = 0.6 * std::exp (-1.5 * t);
        // The harmonics are weak enough that the sum changes sign only where the fundamental does.
        // That leaves one positive-going crossing per period, which the recogniser relies on.
        signal[start + i] +=
            (float) (envelope * (std::sin (phase) + 0.3 * std::sin (2 * phase) + 0.1 * std::sin (3 * phase)));
    }
}

/** The note-on and note-off messages of a MIDI byte stream, as (status, key). */
std::vector<std::pair<int, int>> notesIn (const std::vector<juce::uint8>& bytes)
{
    std::vector<std::pair<int, int>> result;

    // Steps from message to message, so the stream must hold whole channel messages, each with its
    // own status byte. Program change and channel pressure take two bytes, the others three.
    for (size_t i = 0; i < bytes.size();)
    {
        const int status = bytes[i];
        const size_t length = ((status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0) ? 2 : 3;

        // A note-on with velocity 0 counts as a note-off, as MIDI defines it. The channel is
        // dropped, so results carry plain 0x80 or 0x90.
        if ((status & 0xf0) == 0x80 || ((status & 0xf0) == 0x90 && bytes[i + 2] == 0))
            result.push_back ({ 0x80, bytes[i + 1] });
        else if ((status & 0xf0) == 0x90)
            result.push_back ({ 0x90, bytes[i + 1] });

        i += length;
    }

    return result;
}
} // namespace

TEST (BassToMidi, SyntheticBassNotesLeaveAsMidiThroughTheAudioSystemEngineAndPlayer)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int rate = 48000;
    constexpr int blockSamples = 256;

    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-bass-");
    folder.createDirectory();
    juce::FileLogger logger (folder.getChildFile ("log.txt"), "", -1);
    // The callback holds the logger by reference, so the logger is declared before the engine and
    // outlives this handle to it.
    TarvexEngine::Ptr engine (new TarvexEngine (folder.getFullPathName(),
                                                [&logger] (const juce::String& line) { logger.logMessage (line); }));

    auto fake = std::make_unique<fixtures::FakeMidiDevices>();
    ExternalAudioSystem audio (engine.get(), "Dunmerro #1", std::move (fake));

    audio.sampleRate = rate;
    audio.blockSize = blockSamples;
    engine->prepare (rate, blockSamples);
    engine->getPlayer()->setRecognitionProcessor (new ZeroCrossingRecogniser (rate));
    ASSERT_TRUE (audio.selectMidiOutput ("virtualmidi"));
    audio.midiOutputOff = false;

    // E1 (41.2 Hz), a rest, then A1 (55 Hz), a rest.
    std::vector<float> signal ((size_t) (2.0 * rate), 0.0f);
    // E1 sounds from 0.1 to 0.7 s and A1 from 1.0 to 1.6 s. The rest between them is 14400
    // samples, longer than the recogniser's window, so no crossing of E1 is measured together with
    // those of A1.
    addBassNote (signal, rate, 0.1, 0.6, 41.2034);
    addBassNote (signal, rate, 1.0, 0.6, 55.0);

    juce::AudioBuffer<float> input (2, blockSamples), output (2, blockSamples);
    juce::MidiBuffer hostMidi;
    std::vector<juce::uint8> hostBytes;

    // 96000 samples make exactly 375 blocks, so none of the signal is left over.
    for (size_t start = 0; start + blockSamples <= signal.size(); start += blockSamples)
    {
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, signal.data() + start, blockSamples);

        // Emptied before each block so that events of an earlier block are not collected twice.
        hostMidi.clear();
        audio.processBlock (input, output, hostMidi);

        for (const auto event : hostMidi)
            hostBytes.insert (hostBytes.end(), event.data, event.data + event.numBytes);
    }

    auto* device = dynamic_cast<fixtures::RecordingMidiDevice*> (audio.getMidiOutputDevice().get());
    ASSERT_NE (device, nullptr);
    const auto sent = device->getBytes();

    EXPECT_EQ (notesIn (sent),
               (std::vector<std::pair<int, int>> { { 0x90, 28 }, { 0x80, 28 }, { 0x90, 33 }, { 0x80, 33 } }));
    // Compares whole streams, so velocities, channels and any other messages must agree too, not
    // just the notes.
    EXPECT_EQ (sent, hostBytes);

    // Tries every offset rather than message starts; data bytes stay below 0x80, so only a status
    // byte can match. This also rules out note-offs sent as 0x90 with velocity 0, which notesIn()
    // would accept.
    for (size_t i = 0; i + 2 < sent.size(); ++i)
        if (sent[i] == 0x90)
            EXPECT_GT (sent[i + 2], 0) << "note-ons carry a velocity";

    engine->getPlayer()->setRecognitionProcessor (nullptr);
    folder.deleteRecursively();
}

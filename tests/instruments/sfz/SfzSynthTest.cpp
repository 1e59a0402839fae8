// The SFZ synthesiser and its voices playing small banks of sine samples the tests write: notes
// in tune across keys and sample rates, loops that hold a note past its sample's end, key and
// velocity layers, release regions, exclusive groups, one-shots, the gain law, the pitch wheel,
// and regions whose offsets, ends, loops and tunings point anywhere.

#include "instruments/sfz/SfzSynth.h"
#include "support/Fundamental.h"
#include "support/SfzBankFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Deliberately different from the samples' 44 kHz, so even a note played at its key centre is
// resampled, by 44000 / 44100.
constexpr double outputRate = 44100.0;
constexpr int blockSize = 256;

/** A 440 Hz sine of 0.1 s at 44 kHz, looped over its frames 1000 to 2999 (20 whole periods). */
fixtures::SineWav loopedSine()
{
    fixtures::SineWav sine;
    // A period is 44000 / 440 = 100 frames and the loop's end frame is inclusive, so 1000 to 2999
    // is 2000 frames. The jump back lands on the same phase; a loop one frame longer or shorter
    // would click and pull a held note off pitch.
    sine.loopStart = 1000;
    sine.loopEnd = 2999;
    return sine;
}

class SfzSynth : public ::testing::Test
{
protected:
    SfzSynth()
        : folder (fixtures::makeTemporaryFolder ("sfz-synth-"))
    {
        // These are EXPECT and not ASSERT because an ASSERT returns from its function, which a
        // constructor does not allow. A failed write is reported and the test body still runs.
        EXPECT_TRUE (fixtures::writeSineWav (folder.getChildFile ("a440.wav"), loopedSine()));

        fixtures::SineWav fifth; // 660 Hz, no loop
        fifth.hz = 660.0;
        EXPECT_TRUE (fixtures::writeSineWav (folder.getChildFile ("e660.wav"), fifth));

        fixtures::SineWav plain; // 440 Hz without a loop
        EXPECT_TRUE (fixtures::writeSineWav (folder.getChildFile ("plain440.wav"), plain));
    }

    ~SfzSynth() override { folder.deleteRecursively(); }

    /** Loads the bank and makes a synthesiser of `voices` voices at the output rate. */
    void play (const juce::String& text, int voices = 16, double rate = outputRate)
    {
        sound = fixtures::loadBank (folder, text);
        // A fatal failure only leaves play(), so the calling test goes on with the voices and
        // sounds it had before.
        ASSERT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        synth.clearVoices();
        synth.clearSounds();
        for (int i = 0; i < voices; ++i)
            synth.addVoice (new sfzero::Voice());
        synth.addSound (sound.get());
        synth.setCurrentPlaybackSampleRate (rate);
        sampleRate = rate;
        // The time arguments of level() and toneNear() count from the start of this buffer, so
        // emptying it restarts the clock at zero.
        left.clear();
    }

    // Plays the synthesiser for the given time in blocks and appends the left channel to what was
    // recorded before. The message, if there is one, falls on the first frame; with a time that
    // rounds to zero frames no block runs and it is never sent.
    void render (double seconds, const juce::MidiMessage* message = nullptr)
    {
        juce::MidiBuffer midi;
        if (message != nullptr)
            midi.addEvent (*message, 0);

        juce::AudioBuffer<float> buffer (2, blockSize);
        const int total = (int) std::lround (seconds * sampleRate);

        for (int done = 0; done < total; done += blockSize)
        {
            // The last block is cut to what remains: one second at 44100 Hz is 172 blocks of 256
            // and one of 68.
            const int n = std::min (blockSize, total - done);
            buffer.clear();
            synth.renderNextBlock (buffer, midi, 0, n);
            // Without this the same note-on or note-off would be sent again with every block.
            midi.clear();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
    }

    // Sends the note and records the time after it, so calls made one after another form a single
    // timeline.
    void noteOn (int note, int velocity, double thenSeconds)
    {
        const auto message = juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
        render (thenSeconds, &message);
    }

    void noteOff (int note, double thenSeconds)
    {
        const auto message = juce::MidiMessage::noteOff (1, note);
        render (thenSeconds, &message);
    }

    // The RMS of a stretch of the recording, cut short where the recording ends. The start must
    // lie inside what was rendered since the last clear.
    double level (double fromSeconds, double seconds) const
    {
        const auto from = (int) (fromSeconds * sampleRate), count = (int) (seconds * sampleRate);
        return fixtures::rms (left.data() + from, std::min (count, (int) left.size() - from));
    }

    /** The fundamental found near hz in a stretch of the output. */
    fixtures::Fundamental toneNear (double hz, double fromSeconds, double seconds) const
    {
        // The length is not limited here as it is in level(), so the caller must have rendered the
        // whole stretch.
        const auto from = (int) (fromSeconds * sampleRate), count = (int) (seconds * sampleRate);
        return fixtures::measureFundamental (left.data() + from, count, sampleRate, hz);
    }

    // The cast holds because play() adds no other kind of voice.
    sfzero::Voice& voice (int index) { return *static_cast<sfzero::Voice*> (synth.getVoice (index)); }

    /** The voice playing this note and not yet released, or null. */
    const sfzero::Voice* playing (int note)
    {
        // Skipping voices in release matters when a key is struck again: the old voice still
        // carries the note number while it fades, and the new one is wanted.
        for (int i = 0; i < synth.getNumVoices(); ++i)
            if (voice (i).getCurrentlyPlayingNote() == note && ! voice (i).getEnvelope().isReleasing())
                return &voice (i);
        return nullptr;
    }

    // Voices fading after a note-off still count as active, so a test expecting zero must first
    // render past the release.
    int activeVoices()
    {
        int active = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            active += voice (i).isVoiceActive() ? 1 : 0;
        return active;
    }

    juce::File folder;
    juce::ReferenceCountedObjectPtr<sfzero::Sound> sound;
    sfzero::Synth synth;
    double sampleRate = outputRate;
    std::vector<float> left;
};
} // namespace

TEST_F (SfzSynth, NotesPlayInTuneWithinTwoCentsAtEveryKeyAndRate)
{
    const struct
    {
        int note;
        double rate;
    } cases[] = { { 69, 44100.0 }, { 57, 44100.0 }, { 81, 44100.0 }, { 69, 48000.0 }, { 76, 96000.0 } };

    // The sample reaches its loop's end after 3000 frames, 0.068 s at its own pitch and 0.136 s an
    // octave down at note 57. Measuring from 0.2 s on therefore tests the looped part in each
    // case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " at " + juce::String (c.rate));
        play ("<region> sample=a440.wav pitch_keycenter=69\n", 16, c.rate);
        noteOn (c.note, 100, 1.0);

        const auto expected = fixtures::midiToHz (c.note);
        const auto found = toneNear (expected, 0.2, 0.8);
        EXPECT_NEAR (fixtures::centsBetween (found.hz, expected), 0.0, 2.0);
    }
}

TEST_F (SfzSynth, AHeldNoteLoopsPastItsSamplesEndAndAnUnloopedOneEndsThere)
{
    play ("<region> sample=a440.wav key=69\n<region> sample=plain440.wav key=70 pitch_keycenter=69\n");

    noteOn (69, 100, 1.0);
    EXPECT_GT (level (0.5, 0.5), 0.1) << "ten times the sample's length later";
    ASSERT_NE (playing (69), nullptr);
    // One second reads about 44000 frames; after the first 3000, each further 2000 is a pass, so
    // some 20 passes are expected and 15 leaves a margin.
    EXPECT_GT (playing (69)->getNumLoops(), 15);
    noteOff (69, 0.5);
    EXPECT_EQ (activeVoices(), 0);

    // Restarts the clock, so the windows below count from the second note.
    left.clear();
    noteOn (70, 100, 0.3);
    // Key 70 is a semitone above its centre and reads the sample 1.059 times faster, which makes
    // it last about 0.094 s. The first window closes before that and the second opens after it.
    EXPECT_GT (level (0.0, 0.09), 0.05);
    EXPECT_EQ (level (0.11, 0.15), 0.0) << "nothing after the sample's 0.1 s";
    EXPECT_EQ (activeVoices(), 0);
}

TEST_F (SfzSynth, KeyAndVelocityLayersChooseTheRegion)
{
    // Soft notes of the upper keys play the fifth, loud ones the looped A; the lower keys play
    // the A a fifth lower than written (key centre 64 for a 440 Hz sample).
    play ("<group> lokey=60 hikey=72\n"
          "<region> sample=e660.wav hivel=63 pitch_keycenter=69\n"
          "<region> sample=a440.wav lovel=64 pitch_keycenter=69\n"
          "<group> lokey=40 hikey=59\n"
          "<region> sample=a440.wav pitch_keycenter=64\n");

    // The last two rows give the same pitch by different regions: 64 is five semitones below
    // centre 69, and 59 is five below centre 64, both 329.6 Hz. Velocity 30 also shows that the
    // lower group has no velocity limit.
    const struct
    {
        int note, velocity;
        double hz;
    } cases[] = { { 69, 40, 660.0 },
                  { 69, 100, 440.0 },
                  { 64, 100, 440.0 * std::pow (2.0, -5.0 / 12.0) },
                  { 59, 30, 440.0 * std::pow (2.0, -5.0 / 12.0) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.note) + " velocity " + juce::String (c.velocity));
        left.clear();
        // The 660 Hz sample has no loop and lasts 0.1 s, so the note is measured over 0.08 s only.
        noteOn (c.note, c.velocity, 0.08);
        const auto found = toneNear (c.hz, 0.0, 0.08);
        EXPECT_NEAR (fixtures::centsBetween (found.hz, c.hz), 0.0, 5.0);
        // Lets the note fade out before the next case, whose measurement would otherwise contain
        // it.
        noteOff (c.note, 0.3);
    }
}

TEST_F (SfzSynth, NoteOffStartsTheReleaseRegionWithTheNotesVelocity)
{
    play ("<region> sample=a440.wav key=69 ampeg_release=0.05\n"
          "<region> sample=e660.wav key=69 trigger=release\n");

    noteOn (69, 100, 0.3);
    const auto before = toneNear (660.0, 0.1, 0.2);
    const auto held = toneNear (440.0, 0.1, 0.2);
    EXPECT_LT (before.magnitude, held.magnitude / 100.0) << "the release region waits for the note-off";

    left.clear();
    noteOff (69, 0.2);
    // The unlooped 660 Hz sample is over after 0.1 s, so the window stays just inside it. The
    // first region is still fading at 440 Hz, which is why the tone is sought by frequency and not
    // by level.
    const auto released = toneNear (660.0, 0.0, 0.09);
    EXPECT_GT (released.magnitude, held.magnitude / 10.0);
    EXPECT_NEAR (fixtures::centsBetween (released.hz, 660.0), 0.0, 5.0);
    // A note-off made without a velocity carries 0, so the 100 has to be remembered from the
    // note-on; a release region played at 0 would be silent.
    EXPECT_EQ (synth.getNoteVelocity (69), 100);
}

TEST_F (SfzSynth, ANoteOfAGroupCutsTheVoicesItsGroupTurnsOff)
{
    play ("<group> pitch_keycenter=69\n"
          "<region> sample=a440.wav key=60 group=1 off_by=2\n"
          "<region> sample=a440.wav key=62 group=2\n"
          "<region> sample=a440.wav key=64\n");

    noteOn (60, 100, 0.2);
    noteOn (64, 100, 0.2);
    const auto held = level (0.25, 0.1);
    // Makes sure the two held notes really sound; against silence the comparison for the cut note
    // would prove nothing.
    ASSERT_GT (held, 0.1);

    left.clear();
    noteOn (62, 100, 0.3);

    // Each note is sought at its own pitch, about 261.6, 293.7 and 329.6 Hz, so one mixed
    // recording shows which voices survived. The window opens at 0.05 s, well after the 10 ms
    // fade.
    const auto c = toneNear (fixtures::midiToHz (60), 0.05, 0.2); // the cut note
    const auto d = toneNear (fixtures::midiToHz (62), 0.05, 0.2); // the new note
    const auto e = toneNear (fixtures::midiToHz (64), 0.05, 0.2); // unaffected
    EXPECT_LT (c.magnitude, d.magnitude / 30.0) << "faded within 10 ms";
    EXPECT_GT (e.magnitude, d.magnitude / 3.0);
}

TEST_F (SfzSynth, TheGainLawFollowsVolumePanAndTheVelocityAsReadOneLow)
{
    play ("<region> sample=a440.wav key=60\n<region> sample=a440.wav key=61 volume=-6 pan=100\n");
    // The expected gain of each side at centre pan and full velocity: 1 dB below unity, split at
    // equal power, 0.891 × 0.707 = 0.630.
    const double fullSide = std::pow (10.0, -1.0 / 20.0) * std::sqrt (0.5);

    // The voice reads a MIDI velocity n, delivered as n / 127, as (int) (n / 127 × 127): often
    // n - 1; the gain falls by 20 log10 (127² / v²) dB.
    const auto readVelocity = [] (int n) {
        return (int) ((double) juce::MidiMessage::noteOn (1, 60, (juce::uint8) n).getFloatVelocity() * 127.0);
    };
    // The same law as a factor, v² / 127². Velocity 64 is read as 63, by the same rounding that
    // reads 1 as 0, which gives 3969 / 16129 = 0.246 and a side gain of about 0.155.
    const auto curve = [&] (int n) { return readVelocity (n) * readVelocity (n) / (127.0 * 127.0); };
    EXPECT_EQ (readVelocity (127), 127);
    EXPECT_EQ (readVelocity (1), 0);

    noteOn (60, 127, 0.01);
    ASSERT_NE (playing (60), nullptr);
    EXPECT_NEAR (playing (60)->getGainLeft(), fullSide, 1.0e-5);
    EXPECT_NEAR (playing (60)->getGainRight(), fullSide, 1.0e-5);

    noteOn (60, 64, 0.01);
    ASSERT_NE (playing (60), nullptr);
    EXPECT_NEAR (playing (60)->getGainLeft(), fullSide * curve (64), 1.0e-5);

    noteOn (61, 127, 0.01);
    ASSERT_NE (playing (61), nullptr);
    EXPECT_NEAR (playing (61)->getGainLeft(), 0.0, 1.0e-6);
    // Pan 100 puts everything on the right without the equal-power split, so only the levels add
    // up: -1 dB and the region's -6 dB make -7 dB, a gain of 0.447.
    EXPECT_NEAR (playing (61)->getGainRight(), std::pow (10.0, -7.0 / 20.0), 1.0e-5);

    // Both keys are released and faded out first, since the silence expected below is exactly
    // zero.
    noteOff (60, 0.1);
    noteOff (61, 0.1);
    left.clear();
    noteOn (60, 1, 0.1);
    EXPECT_EQ (level (0.0, 0.1), 0.0) << "velocity 1 is silent";
}

TEST_F (SfzSynth, ThePitchWheelBendsByTheRegionsRange)
{
    play ("<region> sample=a440.wav key=69\n<region> sample=a440.wav key=70 pitch_keycenter=70 bend_up=1200 "
          "bend_down=-100\n");
    // Both notes are struck at their key centres, so with the wheel at rest the pitch ratio is
    // just this conversion between rates, about 0.9977.
    const double rateRatio = 44000.0 / outputRate;

    noteOn (69, 100, 0.01);
    noteOn (70, 100, 0.01);

    // The top of the wheel is 8191 steps above the centre and the bottom 8192 below, yet both must
    // reach the full range. Dividing by 8192 on both sides would bend 1.99976 semitones up instead
    // of 2 and fail the tolerance. Key 69 uses the default range of two semitones.
    const struct
    {
        int wheel;
        double semitones69, semitones70;
    } cases[] = { { 8192, 0.0, 0.0 }, { 16383, 2.0, 12.0 }, { 0, -2.0, -1.0 } };

    for (const auto& c : cases)
    {
        const auto message = juce::MidiMessage::pitchWheel (1, c.wheel);
        render (0.01, &message);
        EXPECT_NEAR (voice (0).getPitchRatio(), rateRatio * std::pow (2.0, c.semitones69 / 12.0), 1.0e-9);
        EXPECT_NEAR (voice (1).getPitchRatio(), rateRatio * std::pow (2.0, c.semitones70 / 12.0), 1.0e-9);
    }
}

TEST_F (SfzSynth, AOneShotPlaysOnAfterItsNoteOffAndItsRetriggerDoesNotFadeIt)
{
    play ("<region> sample=plain440.wav key=69 loop_mode=one_shot\n");

    noteOn (69, 100, 0.02);
    noteOff (69, 0.02);
    noteOn (69, 100, 0.02);
    // The first note is 0.06 s into its 0.1 s sample here, so it still holds voice 0 and the
    // second strike had to take voice 1.
    EXPECT_TRUE (voice (0).isVoiceActive());
    EXPECT_TRUE (voice (1).isVoiceActive());
    EXPECT_FALSE (voice (0).getEnvelope().isReleasing());
    render (0.1);
    EXPECT_FALSE (voice (0).isVoiceActive()) << "it ends with its sample";
}

TEST_F (SfzSynth, RegionsPointingAnywherePlayOnlyInsideTheirSample)
{
    // Offsets, ends and loops beyond the 4400 frames, a key centre far above the keyboard, a key
    // no note has, a region silenced by a negative end, 200 regions on one sample.
    juce::String text;
    text << "<region> sample=a440.wav key=60 offset=99999999\n"
         << "<region> sample=a440.wav key=61 offset=4399 loop_start=4000 loop_end=999999\n"
         << "<region> sample=a440.wav key=62 loop_start=4300 loop_end=99999 loop_mode=loop_continuous offset=4350\n"
         << "<region> sample=a440.wav key=63 pitch_keycenter=1000000\n"
         << "<region> sample=a440.wav key=300\n"
         << "<region> sample=a440.wav key=64 end=-1\n"
         << "<region> sample=a440.wav key=65 end=99999999 pitch_keytrack=1200 transpose=127 tune=9600\n"
         << "<region> sample=a440.wav key=66 loop_start=-50 loop_end=-10 loop_mode=loop_continuous\n";
    // One strike of key 67 starts 200 regions, more than the 128 voices made below, so the
    // synthesiser also runs out of voices.
    for (int i = 0; i < 200; ++i)
        text << "<region> sample=a440.wav key=67 ampeg_attack=" << i * 0.001 << "\n";

    play (text, 128);
    EXPECT_EQ (sound->getNumSamples(), 1);

    // No note-off is sent, so looping voices pile up while the later keys are struck.
    for (int note = 0; note < 128; ++note)
    {
        const auto message = juce::MidiMessage::noteOn (1, note, (juce::uint8) 127);
        render (0.01, &message);
    }
    render (0.5);

    for (const auto x : left)
        ASSERT_TRUE (std::isfinite (x));
    // Silence would pass the check for finite values, so the output must also be audible.
    EXPECT_GT (fixtures::rms (left.data(), (int) left.size()), 0.01);

    // Alone, the region whose offset lies past the sample's end plays nothing.
    play ("<region> sample=a440.wav offset=99999999\n");
    noteOn (60, 127, 0.05);
    // The voice must give itself back at once; one left active without sound would be lost to
    // later notes.
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_EQ (level (0.0, 0.05), 0.0);
}

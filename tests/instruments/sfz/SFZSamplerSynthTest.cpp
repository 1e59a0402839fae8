// The SFZ sampler as a rack instrument: its name and description from the bank's location, what
// it offers as a module (no programs, parameters or state), notes of the player's frames played
// at five times the synthesiser's level, a silent block left untouched, and every rate and block
// length with all 128 voices sounding, without allocating.

#include "instruments/sfz/SFZSamplerSynth.h"
#include "support/AllocationGuard.h"
#include "support/Fundamental.h"
#include "support/NoteFixtures.h"
#include "support/SfzBankFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test its own folder with a sine WAV in it. Banks are written beside that file, so
// their regions can name it by a relative path.
class SFZSampler : public ::testing::Test
{
protected:
    SFZSampler()
        : folder (fixtures::makeTemporaryFolder ("sfz-sampler-"))
    {
        fixtures::SineWav sine;
        sine.loopStart = 1000;
        sine.loopEnd = 2999;
        // An EXPECT is used because googletest's fatal ASSERT macros cannot be used in a
        // constructor.
        EXPECT_TRUE (fixtures::writeSineWav (folder.getChildFile ("a440.wav"), sine));
        // The formats have to be registered before makeSampler() passes them to load(), or no
        // reader for the WAV would be found.
        formats.registerBasicFormats();
    }

    ~SFZSampler() override { folder.deleteRecursively(); }

    juce::ReferenceCountedObjectPtr<SFZSamplerSynth> makeSampler (const juce::String& text)
    {
        const auto file = folder.getChildFile ("Bank.sfz");
        file.replaceWithText (text);
        // Construction only takes the location; load() is the separate step that reads the bank,
        // so the text must be on disk by then. A second call in one test overwrites the same file.
        juce::ReferenceCountedObjectPtr<SFZSamplerSynth> sampler (new SFZSamplerSynth (file.getFullPathName()));
        sampler->load (formats);
        return sampler;
    }

    juce::File folder;
    juce::AudioFormatManager formats;
};
} // namespace

TEST_F (SFZSampler, TheNameComesFromTheBanksLocation)
{
    const struct
    {
        const char* location;
        const char* name;
    } cases[] = {
        { "/home/me/Banks/Strings.sfz", "Strings" },
        { "HTTPS://example.org/banks/Strings.sfz", "Strings.sfz" },
        { "http://example.org/x", "x" },
        { "/banks/Piano.v2.sfz", "Piano.v2" },
        { "/banks/NoExtension", "NoExtension" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        // Nothing is loaded here, so the name has to come from the text of the location alone,
        // even where no such file exists.
        SFZSamplerSynth sampler (c.location);
        EXPECT_EQ (sampler.getName(), c.name) << c.location;
        EXPECT_EQ (sampler.getPath(), c.location);
    }
}

TEST_F (SFZSampler, ItDescribesItselfAsAnSfzInstrumentWithoutProgramsOrState)
{
    SFZSamplerSynth sampler ("/banks/Strings.sfz");
    juce::PluginDescription description;
    sampler.fillPluginDescription (description);

    EXPECT_EQ (description.name, "Strings");
    EXPECT_EQ (description.descriptiveName, "SFZ Sampler");
    EXPECT_EQ (description.pluginFormatName, "SFZ");
    EXPECT_EQ (description.category, "Synths");
    EXPECT_EQ (description.fileOrIdentifier, "/banks/Strings.sfz");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_EQ (sampler.getEditorKind(), EditorKind::sampler);
    EXPECT_EQ (sampler.layoutValue, 12);
    // The count is one rather than zero, and that single entry carries the text "No programs".
    EXPECT_EQ (sampler.getNumPrograms(), 1);
    EXPECT_EQ (sampler.getProgramName (0), "No programs");
    EXPECT_EQ (sampler.getNumParameters(), 0);
    // Voices appear only with load(); the same count is 128 for a loaded bank.
    EXPECT_EQ (sampler.getSynth().getNumVoices(), 0) << "the catalogue's samplers load nothing";

    juce::MemoryBlock state;
    sampler.getState (state);
    EXPECT_EQ (state.getSize(), 0u);
}

TEST_F (SFZSampler, FrameNotesPlayAtFiveTimesTheSynthesisersLevelAndSilenceStaysUntouched)
{
    const auto sampler = makeSampler ("<region> sample=a440.wav pitch_keycenter=69\n");
    EXPECT_TRUE (sampler->getErrors().isEmpty());
    EXPECT_EQ (sampler->getSynth().getNumVoices(), SFZSamplerSynth::numVoices);
    sampler->prepare (44100, 512);

    TarvexFrame frame;
    juce::AudioBuffer<float> buffer (2, 512);

    sampler->process (buffer, &frame);
    // JUCE drops this flag as soon as a write pointer is taken, even if only zeros are then
    // written. It therefore tells a block the synthesiser never rendered into from one that merely
    // sounds silent.
    EXPECT_TRUE (buffer.hasBeenCleared());
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    std::vector<float> left;
    // 40 blocks of 512 give 20480 samples. The first 4410, a tenth of a second, are left out below
    // so that the start of the note affects neither the peak nor the pitch.
    for (int block = 0; block < 40; ++block)
    {
        // The frame lists the notes sounding now, so a held note is listed again for every block;
        // leaving it out is what ends it.
        frame.notes.assign ({ fixtures::note (1, 69, block + 1, 127.0f) });
        sampler->process (buffer, &frame);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    // Velocity 127, volume 0 and pan 0: 0.5 × 10^(-1/20) × sqrt (0.5) per side, times 5.
    const auto peak = *std::max_element (left.begin() + 4410, left.end());
    // This comes to about 1.576, above full scale, so the output must not be clipped at 1.
    EXPECT_NEAR (peak, 0.5 * std::pow (10.0, -1.0 / 20.0) * std::sqrt (0.5) * 5.0, 0.01);

    const auto found = fixtures::measureFundamental (left.data() + 4410, (int) left.size() - 4410, 44100.0, 440.0);
    // Two cents at 440 Hz are about half a hertz.
    EXPECT_NEAR (fixtures::centsBetween (found.hz, 440.0), 0.0, 2.0);

    // The note ends: its release dies away, then the block is silent and untouched again.
    frame.notes.clear();
    // 20 blocks last about 232 ms, within which the release must have ended; only the last block
    // is checked.
    for (int block = 0; block < 20; ++block)
        sampler->process (buffer, &frame);
    EXPECT_TRUE (buffer.hasBeenCleared());
}

TEST_F (SFZSampler, EveryRateAndBlockLengthPlaysAll128VoicesWithoutAllocating)
{
    // Four regions a note: the frame's 32 notes take every voice.
    juce::String text;
    // The regions differ only in tuning (0, 3, 6 and 9 cents) and set no key range, so each note
    // starts all four: 32 × 4 = 128 voices.
    for (int i = 0; i < 4; ++i)
        text << "<region> sample=a440.wav pitch_keycenter=69 tune=" << i * 3 << " ampeg_release=0.2\n";
    const auto sampler = makeSampler (text);

    for (const int rate : { 44100, 48000, 96000, 192000 })
    {
        // Prepared once per rate for the longest block; the shorter ones must then work without
        // another prepare().
        sampler->prepare (rate, 4096);
        juce::AudioBuffer<float> buffer (2, 4096);
        TarvexFrame frame;
        frame.notes.reserve (TarvexFrame::maxNotes);

        for (const int length : { 1, 7, 32, 33, 64, 441, 512, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (length) + " samples");
            // A view of the first samples of buffer rather than a copy, so every length writes
            // into the same memory.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, length);

            // The first round starts the notes and the next two hold them, so both starting and
            // sustaining run under the allocation check.
            for (int round = 0; round < 3; ++round)
            {
                frame.notes.clear();
                for (int n = 0; n < TarvexFrame::maxNotes; ++n)
                    frame.notes.push_back (fixtures::note (1, 40 + n, round + 1, 100.0f));

                EXPECT_NO_HEAP_TRAFFIC (sampler->process (block, &frame));

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
            }

            // Counted while the notes are still listed, so that no voice has yet been released by
            // its note ending.
            int active = 0;
            for (int v = 0; v < sampler->getSynth().getNumVoices(); ++v)
                active += sampler->getSynth().getVoice (v)->isVoiceActive() ? 1 : 0;
            EXPECT_EQ (active, SFZSamplerSynth::numVoices);

            // Ends all the notes but renders just one block. The 0.2 s release lasts 8820 samples
            // at 44100 Hz, longer than any block here, so the next length has to start its notes
            // while old ones are still dying away.
            frame.notes.clear();
            EXPECT_NO_HEAP_TRAFFIC (sampler->process (block, &frame));
        }
    }
}

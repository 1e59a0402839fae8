// A script's sounds and voices: sample banks generated with Harmonic and ADSR or read from
// .tabfx files, envelopes, SetRenderer, the voice description read into voice-filter slots with
// its unsound entries refused (self-referencing and out-of-range mixers, bad slots, values that
// are not numbers), a voice that sounds, OnVoiceFrame's hand-over to a note's renderer, and
// generation refused on the render thread.

#include "instruments/song/TabFxFormat.h"
#include "instruments/voices/MixerTarvexFilter.h"
#include "instruments/voices/SamplerTarvexFilter.h"
#include "instruments/voices/ScriptSoundBanks.h"
#include "instruments/voices/ScriptVoiceChain.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

#include <cmath>

using fixtures::ScriptFolder;

namespace
{
/** A binding with sound, over a frame of its own, that records what its listener hears. */
struct SoundRig : LuaAPI::Listener
{
    // The steps are in a needed order. The sound goes in before the script runs, so that the
    // script's calls have banks to work on. The listener joins after the main chunk and before
    // OnStart, so `told` holds what OnStart and later chunks do, and nothing from the main chunk.
    // OnStart is called even when the load failed, which is why the tests check `loaded` first.
    explicit SoundRig (const std::string& script)
        : api (folder.get().getChildFile ("MIDIMachines"), &frame, fixtures::countedLimits())
    {
        auto banks = std::make_unique<ScriptSoundBanks>();
        // The plain pointer is taken before the move, since `banks` is empty after it.
        sound = banks.get();
        api.setSound (std::move (banks));
        loaded = api.runScript (script, error);
        api.addListener (this);
        juce::String description, link;
        api.callStart (description, link, 0.0);
    }

    // Keeps the calls in order, so a test can tell a bank that arrived (true) from an id left
    // without one (false), and either of them from a refusal, which adds nothing.
    void sampleBankLoaded (int id, bool isLoaded) override { told.push_back ({ id, isLoaded }); }
    void addText (const std::string&, int) override {}
    void addKnob (const std::string&, int, double, double, double) override {}
    void addList (const std::string&, int, const std::vector<std::string>&) override {}
    void addFile (const std::string&, int) override {}

    SampleBank::Ptr bank (int id) const { return sound->getContext().getSampleBank (id); }
    // Reading takes the lines away: each call returns what was said since the one before, and the
    // counts of lines in the tests rest on that.
    juce::StringArray console() { return fixtures::consoleOf (api); }

    /** One OnFrame call; its voice table read into the description. */
    VoiceDescription frameVoice()
    {
        VoiceDescription voice;
        // Each call is a block of its own, so a test that reads the voice twice does not run both
        // OnFrame calls on one block's budget.
        api.beginBlock();
        TarvexAPI::FrameValues values;
        values.frameDuration = 5.8f;
        api.callFrame (values, 0.0, &voice);
        return voice;
    }

    // The folder and the frame are declared before the binding because it is built from both, and
    // members are made in this order and destroyed in reverse. Moving `api` above them would hand
    // it members not yet made.
    ScriptFolder folder;
    TarvexFrame frame;
    LuaAPI api;
    // Not owned here: the binding holds the banks, and this pointer is good for as long as `api`
    // lives.
    ScriptSoundBanks* sound = nullptr;
    bool loaded = false;
    juce::String error;
    std::vector<std::pair<int, bool>> told;
};

std::string onStart (const std::string& body)
{
    return "function OnStart (info)\n" + body + "\nend\n";
}

/** A script whose OnFrame describes the voice with these entries (Lua table constructors). */
std::string voiceScript (const std::string& entries, const std::string& start = "")
{
    // `start` runs once, in OnStart, while `entries` run again at each frameVoice(). A script can
    // therefore keep a global between readings and describe another voice the second time.
    return onStart (start) + "function OnFrame (notes, frame, voice)\n" + entries + "\nend\n";
}

// The largest absolute sample over the channels, 0 for an empty buffer. The finite check is needed
// beside the maximum: std::max (peak, NaN) gives back `peak`, so a NaN in the sound would
// otherwise pass unseen.
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            EXPECT_TRUE (std::isfinite (buffer.getSample (c, i)));
            peak = std::max (peak, std::abs (buffer.getSample (c, i)));
        }
    return peak;
}
} // namespace

// Follows one script from OnStart to samples: the generator fills the bank, OnFrame's table
// becomes a description, the chain builds its slots from that, and the slots render. The sounds'
// root keys run from 40 to 87, one for each of the 48.
TEST (ScriptVoices, AGeneratorMakesABankOfFortyEightSoundsAndTheExampleVoiceSounds)
{
    SoundRig rig (voiceScript (R"(
        voice[1] = { 100, 1, 440, 2, 0.8 }
        voice[2] = { 1, 1, 1200, 0.7 }
        voice[3] = { 9, 2, -6 }
        voice[4] = { 11, 2, 3 })",
                               R"(
        SetEnvelope (2, 0.01, 1, 0.1, 0.8, 0.5, 0.5, 0.2, 0)
        SetSampleBank (1, function (f)
            ADSR (0.02, 1, 0.2, 0.7, 1, 0.6, 0.3)
            for h = 1, 8 do Harmonic (f * h, 1 / h, 10) end
        end))"));
    ASSERT_TRUE (rig.loaded) << rig.error;
    const auto console = rig.console();
    EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("\n");

    const auto bank = rig.bank (1);
    ASSERT_NE (bank, nullptr);
    ASSERT_EQ (bank->sounds.size(), 48u);
    // ADSR takes pairs of a duration and a level. Its seven numbers make the points (0.02, 1),
    // (0.2, 0.7), (1, 0.6) and (0.3, nothing), so the third level is 0.6 and the fourth falls to
    // 0.
    for (int i = 0; i < 48; ++i)
    {
        EXPECT_EQ (bank->sounds[(size_t) i]->rootKey, 40 + i);
        const auto& envelope = bank->sounds[(size_t) i]->envelope;
        ASSERT_EQ (envelope.points.size(), 4u) << "the generator's ADSR";
        EXPECT_FLOAT_EQ (envelope.points[2].level, 0.6f);
        EXPECT_EQ (envelope.points[3].level, 0.0f) << "a missing final level is 0";
    }
    // The listener hears of the bank once, when it is whole, and not once for each sound.
    EXPECT_EQ (rig.told, (std::vector<std::pair<int, bool>> { { 1, true } }));

    // The example description: a sampler of bank 1, a low-pass after it, a gain after that, and a
    // mixer of the low-pass and the gain.
    const auto voice = rig.frameVoice();
    ScriptVoiceChain chain (rig.sound->getContext());
    ASSERT_TRUE (chain.apply (voice));

    auto* sampler = dynamic_cast<SamplerTarvexFilter*> (chain.getSlot (1));
    ASSERT_NE (sampler, nullptr);
    EXPECT_EQ (sampler->getSampleBankId(), 1);
    EXPECT_EQ (chain.getSlot (2)->getType(), 1);
    EXPECT_EQ (chain.getSlot (2)->getInput(), chain.getSlot (1));
    EXPECT_FLOAT_EQ (chain.getSlot (2)->getFrequency(), 1200.0f);
    EXPECT_FLOAT_EQ (chain.getSlot (2)->getQuality(), 0.7f);
    EXPECT_EQ (chain.getSlot (3)->getInput(), chain.getSlot (2));
    // The gain's third element is in decibels: -6 becomes 10^(-6/20), about 0.501, as a factor.
    EXPECT_NEAR (chain.getSlot (3)->getGain(), std::pow (10.0, -6.0 / 20.0), 1e-6);
    auto* mixer = dynamic_cast<MixerTarvexFilter*> (chain.getSlot (4));
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (mixer->getInputAt (0), chain.getSlot (2));
    EXPECT_EQ (mixer->getInputAt (1), chain.getSlot (3));
    EXPECT_EQ (mixer->getInputAt (2), nullptr);
    // The cost counts a filter once for each path that reaches it. The sampler is 1, the low-pass
    // 1 + 1 = 2, the gain 1 + 2 = 3, and the mixer of the last two 1 + 2 + 3 = 6, although only
    // four slots are in use.
    EXPECT_EQ (chain.getRenderCost(), 6);

    juce::AudioBuffer<float> block (2, 512);
    float peak = 0.0f;
    // The peak is taken over 20 blocks, 10240 samples, so that the sound may rise slowly from its
    // envelope's start. Clearing the buffer each time keeps one block's sound out of the next
    // one's peak.
    for (int b = 0; b < 20; ++b)
    {
        block.clear();
        ASSERT_TRUE (chain.render (block, b * 512, 0, 69.0f, 100.0f));
        peak = std::max (peak, peakOf (block));
    }
    EXPECT_GT (peak, 0.01f) << "the voice sounds";
}

// A bank under construction replaces the stored one only when its generator has ended well. The
// second generator fails in its tenth call, with sounds already made, and the bank stored first
// under the same id must come through untouched.
TEST (ScriptVoices, AGeneratorThatFailsMidwayLeavesNoBank)
{
    SoundRig rig (onStart (R"(
        SetSampleBank (3, function (f) Harmonic (f, 1, 10) end)
        local calls = 0
        SetSampleBank (3, function (f)
            calls = calls + 1
            Harmonic (f, 1, 10)
            if calls == 10 then error ("the generator broke") end
        end)
        Print ("not reached"))"));
    ASSERT_TRUE (rig.loaded) << rig.error;

    // The first bank stays; the second was dropped and its error ended OnStart.
    const auto bank = rig.bank (3);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->sounds.size(), 48u);
    EXPECT_EQ (rig.told, (std::vector<std::pair<int, bool>> { { 3, true } }));
    // A single line also shows that OnStart went no further, as the Print after the failed call
    // would have added a second.
    const auto console = rig.console();
    ASSERT_EQ (console.size(), 1);
    EXPECT_TRUE (console[0].contains ("the generator broke")) << console[0];
    // The failure has to close the unfinished bank too. The chunks below begin others, and a bank
    // begun while one is being made is refused.
    EXPECT_FALSE (rig.sound->isBuildingBank());

    // Harmonic and ADSR outside a generator, and a generator that starts another, do nothing.
    std::string ignored;
    ASSERT_TRUE (rig.api.loadChunk ("Harmonic (440, 1, 10) ADSR (1, 1, 1, 1, 1, 1, 1)", ignored)) << ignored;
    // The inner SetSampleBank is refused with a console line, then error ('stop') fails the outer
    // generator. So neither id gets a bank, and the chunk itself fails.
    EXPECT_FALSE (rig.api.loadChunk ("SetSampleBank (4, function (f) SetSampleBank (5, function () end) "
                                     "error ('stop') end)",
                                     ignored));
    EXPECT_EQ (rig.bank (4), nullptr);
    EXPECT_EQ (rig.bank (5), nullptr);
    EXPECT_TRUE (rig.console()[0].contains ("cannot make another"));

    // SetSampleBank (id, nil) removes a bank and tells the listeners.
    ASSERT_TRUE (rig.api.loadChunk ("SetSampleBank (3, nil)", ignored));
    EXPECT_EQ (rig.bank (3), nullptr);
    EXPECT_EQ (rig.told.back(), (std::pair<int, bool> { 3, false }));
}

// The name is resolved first and judged by where it ends up, then the file is looked for, then
// read. Each refusal is a console line of its own and leaves the listener untold.
TEST (ScriptVoices, SetSampleBankReadsTabfxFilesOfTheSampleBanksFolderOnly)
{
    SoundRig rig ("x = 1");
    ASSERT_TRUE (rig.loaded) << rig.error;
    // SampleBanks lies beside the MIDIMachines folder the binding was given, not inside it.
    const auto banks = rig.folder.get().getChildFile ("SampleBanks");

    // A song of one track without a bank, one without tracks, and bytes that are no song.
    const auto writeSong = [] (const juce::File& file, int tracks) {
        Song::Ptr song (new Song());
        for (int t = 0; t < tracks; ++t)
            song->tracks.push_back (new Track());
        file.getParentDirectory().createDirectory();
        // juce::FileOutputStream writes at the end of a file that exists, so an old one must go
        // first or the song would follow its bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        return TabFxFormat().write (out, *song);
    };
    ASSERT_TRUE (writeSong (banks.getChildFile ("Strings.tabfx"), 1));
    ASSERT_TRUE (writeSong (banks.getChildFile ("Empty.tabfx"), 0));
    ASSERT_TRUE (banks.getChildFile ("Broken.tabfx").replaceWithText ("not a song"));
    // The case named "Folder" gains the extension and so meets this directory.
    ASSERT_TRUE (banks.getChildFile ("Folder.tabfx").createDirectory().wasOk());
    // This file does exist where "../Outside.tabfx" leads, so its refusal comes from the place and
    // cannot be mistaken for a missing file.
    ASSERT_TRUE (rig.folder.get().getChildFile ("Outside.tabfx").replaceWithText ("outside"));

    const struct
    {
        const char* name;
        const char* console; // a part of the console line; empty when the bank was taken
    } cases[] = {
        { "Strings.tabfx", "" },
        { "Strings.wav", "" }, // the extension becomes .tabfx
        { "Sub/../Strings", "" },
        { "../Outside.tabfx", "must lie in the SampleBanks folder" },
        { "../../x.tabfx", "must lie in the SampleBanks folder" },
        { "/etc/passwd", "must lie in the SampleBanks folder" },
        { "Missing.tabfx", "does not exist" },
        { "Folder", "is a folder" },
        { "Empty.tabfx", "holds no track" },
        { "Broken.tabfx", "Broken.tabfx" },
        { "", "must lie in the SampleBanks folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.told.clear();
        std::string ignored;
        // The chunk succeeds in the refused cases as well: a file that cannot be taken is said on
        // the console and does not raise a Lua error.
        ASSERT_TRUE (rig.api.loadChunk (std::string ("SetSampleBank (7, '") + c.name + "')", ignored)) << ignored;
        const auto console = rig.console();

        if (juce::String (c.console).isEmpty())
        {
            EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("|");
            // The file was read and its track accepted, but a new Track carries no bank, so the
            // listener is told false. An empty `told` would mean a refusal.
            EXPECT_EQ (rig.told, (std::vector<std::pair<int, bool>> { { 7, false } })) << "the track has no bank";
        }
        else
        {
            ASSERT_EQ (console.size(), 1);
            EXPECT_TRUE (console[0].contains (c.console)) << console[0];
            EXPECT_TRUE (rig.told.empty());
        }
    }
}

TEST (ScriptVoices, SoundIsMadeOnTheMessageThreadOnly)
{
    SoundRig rig (R"(
function OnNote (c, p, v)
    SetSampleBank (1, function (f) Harmonic (f, 1, 10) end)
    SetEnvelope (1, 0.01, 1, 0.1, 0.5, 0.5, 0)
    SetSampleBank (1, 'Strings')
end)");
    ASSERT_TRUE (rig.loaded) << rig.error;

    rig.api.beginBlock();
    // The callback runs to its end and returns true, since a refusal is no error. That is how all
    // three calls get to say their line.
    EXPECT_TRUE (rig.api.callNote (1, 40, 100, 0.0));
    EXPECT_EQ (rig.bank (1), nullptr);
    EXPECT_EQ (rig.sound->getContext().getTables()->findEnvelope (1), nullptr);
    const auto console = rig.console();
    ASSERT_EQ (console.size(), 3);
    // The third call names a file that was never made, yet its line speaks of the audio callback:
    // the thread is checked before the disk is touched.
    for (const auto& line : console)
        EXPECT_TRUE (line.contains ("not made in an audio callback")) << line;
}

// SetEnvelope takes an id and then pairs of a duration and a level, seven arguments at least. Ids
// and renderer numbers are made whole in different ways: the id 5.6 is rounded to 6, while
// SetRenderer goes down, 2.7 to 2 and -1.5 to -2.
TEST (ScriptVoices, SetEnvelopeAndSetRendererStoreWhatTheyAreGiven)
{
    SoundRig rig (onStart ("SetEnvelope (3, 0.01, 1, 0.1, 0.5, 0.5, 0) SetEnvelope (4, 1, 1, 1, 1, 1)"
                           "SetEnvelope (5.6, 1, 1, 1, 1, 1, 1, 1) SetRenderer (2.7, -1.5) SetRenderer (9)"));
    ASSERT_TRUE (rig.loaded) << rig.error;
    const auto tables = rig.sound->getContext().getTables();

    const auto* three = tables->findEnvelope (3);
    ASSERT_NE (three, nullptr);
    ASSERT_EQ (three->points.size(), 3u);
    EXPECT_FLOAT_EQ (three->points[1].duration, 0.1f);
    EXPECT_FLOAT_EQ (three->points[1].level, 0.5f);
    // The length is the sum of the durations: 0.01 + 0.1 + 0.5 = 0.61.
    EXPECT_NEAR (three->loopLength, 0.61f, 1e-6);
    EXPECT_FALSE (three->loop);
    EXPECT_EQ (tables->findEnvelope (4), nullptr) << "six arguments are too few";
    ASSERT_NE (tables->findEnvelope (6), nullptr) << "the id is rounded";
    EXPECT_EQ (tables->findEnvelope (6)->points.back().level, 0.0f) << "a missing final level is 0";

    // SetRenderer (9) came last but has one argument, so it changes nothing and the pair given
    // before it stays.
    EXPECT_EQ (rig.api.getRendererKind(), 2);
    EXPECT_EQ (rig.api.getRendererVariant(), -2);
}

TEST (ScriptVoices, AScriptsBanksAndEnvelopesAreBounded)
{
    SoundRig rig ("x = 1");
    ASSERT_TRUE (rig.loaded) << rig.error;

    // Sixteen (empty) banks are there; a seventeenth id is refused, an id in use is not.
    for (int id = 1; id <= ScriptSound::maxBanks; ++id)
    {
        // Storing empty banks directly fills the ids without running sixteen generators.
        rig.sound->beginBank();
        rig.sound->storeBank (id);
    }

    std::string ignored;
    ASSERT_TRUE (rig.api.loadChunk ("SetSampleBank (17, function (f) Harmonic (f, 1, 10) end)", ignored));
    EXPECT_EQ (rig.bank (17), nullptr);
    auto console = rig.console();
    ASSERT_EQ (console.size(), 1);
    EXPECT_TRUE (console[0].contains ("at most 16 sample banks")) << console[0];

    // The missing file is used on purpose: "does not exist" can only be said once the limit has
    // let the id 17 through, so it proves the room without a real file.
    ASSERT_TRUE (rig.api.loadChunk ("SetSampleBank (16, nil) SetSampleBank (17, 'Missing')", ignored));
    EXPECT_TRUE (rig.console()[0].contains ("does not exist")) << "a freed id makes room";

    // Envelopes: 64 ids of at most 32 points.
    ASSERT_TRUE (rig.api.loadChunk ("for id = 1, 65 do SetEnvelope (id, 1, 1, 1, 1, 1, 1) end", ignored));
    const auto tables = rig.sound->getContext().getTables();
    EXPECT_EQ (tables->envelopes.size(), 64u);
    console = rig.console();
    ASSERT_EQ (console.size(), 1);
    EXPECT_TRUE (console[0].contains ("at most 64 envelopes")) << console[0];

    // 66 numbers after the id are 33 points, one past the limit. The second call has an infinite
    // duration, 1/0, in its third point. Both ids are in use by now, so the limit of 64 envelopes
    // plays no part.
    ASSERT_TRUE (rig.api.loadChunk ("local a = {} for i = 1, 66 do a[i] = 0.1 end SetEnvelope (1, table.unpack (a)) "
                                    "SetEnvelope (2, 1, 1, 1, 1, 1/0, 1)",
                                    ignored));
    console = rig.console();
    ASSERT_EQ (console.size(), 2);
    EXPECT_TRUE (console[0].contains ("at most 32 points")) << console[0];
    EXPECT_TRUE (console[1].contains ("finite")) << console[1];
    EXPECT_EQ (rig.sound->getContext().getTables()->findEnvelope (1)->points.size(), 3u) << "kept as it was";
}

//==============================================================================
TEST (ScriptVoices, EntriesBuildAndSetUpTheirSlotsAsTheTableSays)
{
    // Type 0 and type -1 differ: an entry that is sound but incomplete, or whose input comes
    // later, makes the filter and leaves it at type 0, while an unsound entry makes none. Numbers
    // out of range are bent, not refused: 10 Hz becomes 20, 50000 becomes 20000, a frequency of 0
    // for kind 101 becomes 440, an input of -3 becomes none, and kind 80 rounds 2.6 to 3.
    const struct
    {
        const char* entries;
        int slot;
        int type; // of the slot's filter, -1 when the slot stays empty
        float frequency, quality, gain;
        int inputSlot;
    } cases[] = {
        { "voice[1] = { 1, 0, 10 }", 1, 1, 20.0f, 1.0f, 0.0f, 0 },
        { "voice[1] = { 1, 0, 50000 }", 1, 1, 20000.0f, 1.0f, 0.0f, 0 },
        { "voice[1] = { 1, 2, 1000 }", 1, 0, 0.0f, 0.0f, 0.0f, 0 }, // a later input: created, not set up
        { "voice[1] = { 3, 0, 100 } voice[2] = { 2, 1, 500, 4 }", 2, 2, 500.0f, 4.0f, 0.0f, 1 },
        { "voice[1] = { 80, 0, 100, 2.6, 1 }", 1, 80, 100.0f, 3.0f, 1.0f, 0 },
        { "voice[1] = { 80, 0, 100, 2 }", 1, 0, 0.0f, 0.0f, 0.0f, 0 },
        { "voice[1] = { 101, 0, 0, 3, 0.5 }", 1, 101, 440.0f, 3.0f, 0.5f, 0 },
        { "voice[1] = { 20, -3, 300, 4, 0 }", 1, 20, 300.0f, 4.0f, 0.0f, 0 },
        { "voice[1] = { 1 }", 1, -1, 0, 0, 0, 0 },            // shorter than 2
        { "voice[1] = { '1', 0, 100 }", 1, -1, 0, 0, 0, 0 },  // a kind that is not a number
        { "voice[1] = { 1, 'x', 100 }", 1, -1, 0, 0, 0, 0 },  // an input that is not a number
        { "voice[1] = { 1, 0, 0/0 }", 1, -1, 0, 0, 0, 0 },    // not a number
        { "voice[1] = { 1, 0, 100, 0 }", 1, -1, 0, 0, 0, 0 }, // a quality of 0 would divide by 0
        { "voice[65] = { 1, 0, 100 }", 1, -1, 0, 0, 0, 0 },   // not a slot
        { "voice[1] = 'no table'", 1, -1, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        SoundRig rig (voiceScript (c.entries));
        ASSERT_TRUE (rig.loaded) << rig.error;
        ScriptVoiceChain chain (rig.sound->getContext());
        chain.apply (rig.frameVoice());

        auto* filter = chain.getSlot (c.slot);
        if (c.type < 0)
        {
            EXPECT_EQ (filter, nullptr);
            continue;
        }

        ASSERT_NE (filter, nullptr);
        EXPECT_EQ (filter->getType(), c.type);
        EXPECT_FLOAT_EQ (filter->getFrequency(), c.frequency);
        EXPECT_FLOAT_EQ (filter->getQuality(), c.quality);
        EXPECT_FLOAT_EQ (filter->getGain(), c.gain);
        EXPECT_EQ (filter->getInput(), chain.getSlot (c.inputSlot));
    }
}

// A slot's object is made by the first entry that fills it, and later entries only set it up
// again. Its class may therefore differ from its type: here a SamplerTarvexFilter ends as type 1,
// so code must not infer one from the other.
TEST (ScriptVoices, ASlotKeepsItsFilterFromReadingToReading)
{
    SoundRig rig (voiceScript ("n = (n or 0) + 1\n"
                               "if n == 1 then voice[1] = { 100, 1, 440, 2, 0.8 } else voice[1] = { 1, 0, 900 } end"));
    ASSERT_TRUE (rig.loaded) << rig.error;
    ScriptVoiceChain chain (rig.sound->getContext());

    chain.apply (rig.frameVoice());
    auto* first = chain.getSlot (1);
    ASSERT_NE (dynamic_cast<SamplerTarvexFilter*> (first), nullptr);

    chain.apply (rig.frameVoice());
    EXPECT_EQ (chain.getSlot (1), first) << "the sampler stays";
    EXPECT_EQ (first->getType(), 1);
    EXPECT_FLOAT_EQ (first->getFrequency(), 900.0f);
}

// One bad input refuses the mixer's whole entry, so slot 4 stays empty. A bad key costs only its
// own entry, and the mixer beside it is still made. Slots 1 to 3 are filled first in each case, so
// that a refusal is never due to an empty input.
TEST (ScriptVoices, MixersMixEarlierSlotsOnlyAndEveryRefusalIsSaidOnce)
{
    const struct
    {
        const char* entries;
        const char* console;     // a part of the one console line; empty for none
        std::vector<int> inputs; // slot 4's mixer inputs, or empty when slot 4 stays empty
    } cases[] = {
        { "voice[4] = { 11, 1, 2, 0, 3 }", "", { 1, 2, 0, 3 } }, // 0 is none, which ends the list
        { "voice[4] = { 11, 4, 1 }", "not slot 4", {} },         // itself
        { "voice[4] = { 11, 1, 5 }", "not slot 5", {} },         // a later slot
        { "voice[4] = { 11, 65, 1 }", "not slot 65", {} },
        { "voice[4] = { 11, 999, 1 }", "not slot 999", {} },
        { "voice[4] = { 11, 1, -2 }", "not slot -2", {} },
        { "voice[4] = { 11, 1, 'two' }", "element 3 must be a number", {} },
        { "voice[0] = { 1, 0, 100 } voice[4] = { 11, 1, 0 }", "key 0", { 1 } },
        { "voice[999] = { 1, 0, 100 } voice[4] = { 11, 1, 0 }", "key 999", { 1 } },
        { "voice[4] = { 11, 3 }", "", { 0 } }, // two elements: the mixer is made, without inputs
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        SoundRig rig (voiceScript (std::string ("voice[1] = { 1, 0, 100 } voice[2] = { 1, 1, 200 } "
                                                "voice[3] = { 1, 2, 300 } ")
                                   + c.entries));
        ASSERT_TRUE (rig.loaded) << rig.error;
        ScriptVoiceChain chain (rig.sound->getContext());
        chain.apply (rig.frameVoice());
        chain.apply (rig.frameVoice()); // read again: the same refusal is not said again

        const auto console = rig.console();
        if (juce::String (c.console).isEmpty())
        {
            EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("|");
        }
        else
        {
            ASSERT_EQ (console.size(), 1);
            EXPECT_TRUE (console[0].contains (c.console)) << console[0];
        }

        auto* mixer = dynamic_cast<MixerTarvexFilter*> (chain.getSlot (4));
        if (c.inputs.empty())
        {
            EXPECT_EQ (chain.getSlot (4), nullptr);
            continue;
        }

        ASSERT_NE (mixer, nullptr);
        // Eight inputs are compared, so anything left over past the list shows up. In the first
        // case the 0 leaves index 2 without a filter, and slot 3 is still stored at index 3, its
        // own place.
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (mixer->getInputAt (j),
                       j < (int) c.inputs.size() ? chain.getSlot (c.inputs[(size_t) j]) : nullptr);
    }
}

TEST (ScriptVoices, AChainThatWouldProcessTooManyFiltersIsNotRendered)
{
    // Each mixer mixes the two slots before it: the paths to slot 1 grow like Fibonacci numbers.
    SoundRig rig (voiceScript (R"(
        voice[1] = { 101, 0, 0, 0, 1 }
        voice[2] = { 9, 1, 0 }
        for k = 3, 40 do voice[k] = { 11, k - 1, k - 2 } end)"));
    ASSERT_TRUE (rig.loaded) << rig.error;
    ScriptVoiceChain chain (rig.sound->getContext());
    // Counted by paths, slots 1 to 5 cost 1, 2, 4, 7 and 12, each mixer being the two before it
    // plus one. By slot 40 that is about 268 million visits, from a description of only 40
    // entries.
    EXPECT_FALSE (chain.apply (rig.frameVoice()));
    EXPECT_GT (chain.getRenderCost(), ScriptVoiceChain::maxFilterVisits);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The chain refuses here by itself, so a caller that passed over the result of apply() still
    // does not start the work.
    EXPECT_FALSE (chain.render (block, 0, 0, 40.0f, 100.0f));
}

// The script writes fields of its note table, and the binding passes them on to the renderer after
// the call. The pitch goes out on each call, the position only when the script sets it.
TEST (ScriptVoices, OnVoiceFrameHandsItsPitchAndPositionToTheNotesRenderer)
{
    struct Renderer : TarvexFrameVoiceRenderer
    {
        void setSamplePosition (double seconds) override { positions.push_back (seconds); }
        void reassignPitch (double newPitch) override { pitches.push_back (newPitch); }
        std::vector<double> positions, pitches;
    };

    SoundRig rig (R"(
function OnVoiceFrame (note, voice, extra)
    note.reassignPitch = note.pitch + 12
    if note.frames == 1 then note.samplePosition = 500 end
    voice[1] = { 1, 0, 700 }
end)");
    ASSERT_TRUE (rig.loaded) << rig.error;

    auto note = TrackedNote::create (1, 40, 90.0f);
    auto* renderer = new Renderer();
    note.voiceRenderer = renderer;

    VoiceDescription voice;
    EXPECT_TRUE (rig.api.callVoiceFrame (note, 5.8f, voice));
    // With the count at 2 the script no longer sets samplePosition, so a second entry in
    // `positions` could only be the old value applied again.
    note.frames = 2;
    EXPECT_TRUE (rig.api.callVoiceFrame (note, 5.8f, voice));

    // Both calls give 40 + 12 = 52. Had the first one changed the note's own pitch, the second
    // would give 64.
    EXPECT_EQ (renderer->pitches, (std::vector<double> { 52.0, 52.0 }));
    // The script gives milliseconds and the renderer takes seconds: 500 becomes 0.5.
    EXPECT_EQ (renderer->positions, (std::vector<double> { 0.5 })) << "a position is applied once";
    // Lua's voice[1] is slots[0], as the description counts from 0.
    EXPECT_EQ (voice.slots[0].setup, VoiceDescription::Setup::filter);
    EXPECT_FLOAT_EQ (voice.slots[0].frequency, 700.0f);

    // Without an OnVoiceFrame function the call returns false, so the caller can tell that no
    // script described the voice.
    SoundRig none ("x = 1");
    EXPECT_FALSE (none.api.callVoiceFrame (note, 5.8f, voice));
}

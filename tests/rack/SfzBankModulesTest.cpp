// SFZ banks in the rack: the catalogue lists the banks of the user folder "SampleBanks" and of
// the folder of the setting "sfzs" without reading them, the factory makes a loaded sampler from
// such an entry (a broken bank too, with its errors), and the whole plug-in plays a bank the
// user put into the folder: a host note at its pitch, its note-off releasing it.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "instruments/sfz/SFZSamplerSynth.h"
#include "rack/BuiltInModules.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"
#include "shell/MCPlugin.h"
#include "support/Fundamental.h"
#include "support/GuiEnvironment.h"
#include "support/SfzBankFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Writes small SFZ banks to disk and follows them through listing, creation and playing.
// SfzBankModules covers the first two without a plug-in: its ModuleContext answers from the
// fixture's own folders, settings map and log, which a test changes before it asks for a list or a
// module. SfzInThePlugin puts a bank into a temporary home before it creates the plug-in, then
// gathers the output of each block in one vector, from which level and pitch are measured.
const char* const bankText = "<region> sample=a440.wav pitch_keycenter=69 ampeg_release=0.05\n";

// The wave file goes next to the bank because the bank names it by a relative path. Its key centre
// is 69, so note 69 plays the sample untransposed at 440 Hz. A failed ASSERT leaves just this
// function; the calling test goes on.
void writeBank (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    fixtures::SineWav sine;
    // The loop keeps the short sample sounding for as long as a note is held, which the playing
    // test relies on.
    sine.loopStart = 1000;
    sine.loopEnd = 2999;
    ASSERT_TRUE (fixtures::writeSineWav (file.getSiblingFile ("a440.wav"), sine));
    ASSERT_TRUE (file.replaceWithText (bankText));
}

class SfzBankModules : public ::testing::Test
{
protected:
    SfzBankModules()
        : user (fixtures::makeTemporaryFolder ("sfz-user-")),
          further (fixtures::makeTemporaryFolder ("sfz-further-"))
    {
        // The callbacks capture this, so the context must not be used after the fixture is gone.
        // This one creates the folder it is asked for, so the banks folder exists even when a test
        // wrote nothing into it.
        context.userFolder = [this] (const juce::String& name) {
            const auto folder = user.getChildFile (name);
            folder.createDirectory();
            return folder;
        };
        // operator[] gives an empty string for a key that no test has set, so "sfzs" counts as
        // empty until it is assigned.
        context.setting = [this] (const juce::String& key) { return settings[key]; };
        context.log = [this] (const juce::String& text) { log.add (text); };
    }

    ~SfzBankModules() override
    {
        user.deleteRecursively();
        further.deleteRecursively();
    }

    // Builds a new catalogue on each call, so a changed setting or callback takes effect at the
    // next call. The log is not cleared in between. Entries of other formats in the instruments
    // list are skipped.
    juce::Array<juce::PluginDescription> listedBanks()
    {
        ModuleCatalogue catalogue;
        catalogue.rebuild (getModuleRegistry(), context);

        juce::Array<juce::PluginDescription> banks;
        for (const auto& entry : catalogue.getList (ModuleCatalogue::List::instruments).getTypes())
            if (entry.pluginFormatName == "SFZ")
                banks.add (entry);
        return banks;
    }

    juce::File user, further;
    std::map<juce::String, juce::String> settings;
    juce::StringArray log;
    ModuleContext context;
};
} // namespace

TEST_F (SfzBankModules, TheCatalogueListsTheBanksOfBothFoldersWithoutReadingThem)
{
    const auto banks = user.getChildFile ("SampleBanks");
    writeBank (banks.getChildFile ("Sines.sfz"));
    writeBank (banks.getChildFile ("Keys/Organ.SFZ"));
    // The header is never closed, yet the bank must be listed like the others, since listing does
    // not parse it.
    banks.getChildFile ("Broken.sfz").replaceWithText ("<region sample=nothing.wav");
    banks.getChildFile ("notes.txt").replaceWithText ("not a bank");
    writeBank (further.getChildFile ("Strings.sfz"));
    settings["sfzs"] = further.getFullPathName();

    const auto listed = listedBanks();
    juce::StringArray names;
    for (const auto& entry : listed)
        names.add (entry.name);
    // Sorted so that the comparison does not depend on the order in which the folders are scanned.
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Broken", "Organ", "Sines", "Strings" }));

    for (const auto& entry : listed)
    {
        SCOPED_TRACE (entry.name);
        EXPECT_EQ (entry.descriptiveName, "SFZ Sampler");
        EXPECT_EQ (entry.category, "Synths");
        EXPECT_TRUE (juce::File (entry.fileOrIdentifier).existsAsFile());
        EXPECT_EQ (pluginDisplayName (entry), entry.name + " (SFZ)");
    }

    // StringArray::contains compares whole entries, so these are the exact log lines.
    EXPECT_TRUE (log.contains ("Loading SFZ samplebanks from: " + banks.getFullPathName()));
    EXPECT_TRUE (log.contains ("Loading SFZ samplebanks from: " + further.getFullPathName()));
    EXPECT_TRUE (log.contains ("  - Organ"));

    // The further folder inside the banks folder: each bank once.
    settings["sfzs"] = banks.getChildFile ("Keys").getFullPathName();
    // Broken, Organ and Sines. Organ can be reached through both folders and would make 4 if it
    // were counted twice; Strings is gone because the setting no longer points to its folder.
    EXPECT_EQ (listedBanks().size(), 3);
}

TEST_F (SfzBankModules, WithoutTheBanksFolderNothingIsListedNotEvenTheFurtherFolder)
{
    writeBank (further.getChildFile ("Strings.sfz"));
    settings["sfzs"] = further.getFullPathName();
    // An empty juce::File stands for having no user folder. The setting still names a folder with
    // a bank in it, so an empty list shows that the further folder is not scanned on its own.
    context.userFolder = [] (const juce::String&) { return juce::File(); };

    EXPECT_TRUE (listedBanks().isEmpty());
    // Joined into one string to search for part of a line, which StringArray::contains would not
    // find.
    EXPECT_FALSE (log.joinIntoString ("\n").contains ("Loading SFZ samplebanks"));
}

TEST_F (SfzBankModules, TheFactoryMakesALoadedSamplerForAnSfzEntryBrokenBanksIncluded)
{
    writeBank (user.getChildFile ("SampleBanks/Sines.sfz"));
    // Two things are wrong here: the sample does not exist and the last header is not closed. The
    // table expects two errors, with the one region still counted.
    user.getChildFile ("SampleBanks/Broken.sfz").replaceWithText ("<region> sample=nothing.wav\n<oops");

    const struct
    {
        juce::String identifier;
        const char* name;
        int regions;
        int errors;
    } cases[] = {
        { user.getChildFile ("SampleBanks/Sines.sfz").getFullPathName(), "Sines", 1, 0 },
        { "Sines.sfz", "Sines", 1, 0 }, // a name within the banks folder
        { user.getChildFile ("SampleBanks/Broken.sfz").getFullPathName(), "Broken", 1, 2 },
        { user.getChildFile ("SampleBanks/Gone.sfz").getFullPathName(), "Gone", 0, 1 },
    };

    // A missing or broken bank does not make create fail: the module is there and error stays
    // empty, while the problems are reported by the sampler's getErrors. "Gone" thus gives a
    // sampler with no regions and one error.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        juce::PluginDescription description;
        description.pluginFormatName = "SFZ";
        description.fileOrIdentifier = c.identifier;
        juce::String error;

        const auto module = getModuleRegistry().create (description, context, false, error);
        ASSERT_NE (module, nullptr);
        EXPECT_EQ (error, "");
        // The returned pointer is the sole owner, so the sampler is released at the end of each
        // pass.
        EXPECT_EQ (module->getReferenceCount(), 1);

        auto* sampler = dynamic_cast<SFZSamplerSynth*> (module.get());
        ASSERT_NE (sampler, nullptr);
        EXPECT_EQ (sampler->getName(), c.name);
        // Holds for the row "Sines.sfz" too: the bare name has been resolved to a full path.
        EXPECT_TRUE (juce::File::isAbsolutePath (sampler->getPath()));
        ASSERT_NE (sampler->getSound(), nullptr);
        EXPECT_EQ (sampler->getSound()->getNumRegions(), c.regions);
        EXPECT_EQ (sampler->getErrors().size(), c.errors) << sampler->getErrors().joinIntoString ("\n");
        EXPECT_EQ (sampler->getSynth().getNumVoices(), SFZSamplerSynth::numVoices);
    }
}

//==============================================================================
namespace
{
// At this rate a block of 512 samples lasts about 11.6 ms; the block counts in the playing test
// build on that.
constexpr double sfzRate = 44100.0;
constexpr int sfzBlockSize = 512;

class SfzInThePlugin : public GuiTest
{
protected:
    SfzInThePlugin()
    {
        // Written before the plug-in is created, so that its start-up finds the bank; the tests
        // use it without asking for a new scan.
        writeBank (home.getMakerFolder().getChildFile ("SampleBanks").getChildFile ("Sines.sfz"));

        plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
        plugin->prepareToPlay (sfzRate, sfzBlockSize);

        // Runs the start-up by calling the timer callback directly until the timer has stopped
        // itself, so no message loop is needed.
        while (plugin->isTimerRunning())
            plugin->timerCallback();

        // The start-up loads the built-in "Rhodes": the instrument is played in an empty rack.
        juce::String problems;
        plugin->getController()->loadPatch ("Default", problems);

        audio.setSize (2, sfzBlockSize);
        block(); // the start-up's all-notes-off
    }

    ~SfzInThePlugin() override
    {
        plugin->releaseResources();
        plugin.reset();
    }

    // Processes one block with the messages at its first sample and appends the left channel to
    // sound. Both buffers are cleared first because processBlock works in place and would
    // otherwise see the previous block's content.
    void block (std::initializer_list<juce::MidiMessage> messages = {})
    {
        audio.clear();
        midi.clear();
        for (const auto& message : messages)
            midi.addEvent (message, 0);

        plugin->processBlock (audio, midi);
        sound.insert (sound.end(), audio.getReadPointer (0), audio.getReadPointer (0) + sfzBlockSize);
    }

    // At least this many samples must have been collected since sound was last cleared, or the
    // pointer would lie before its start.
    double levelOfLast (int samples) const
    {
        return fixtures::rms (sound.data() + sound.size() - (size_t) samples, samples);
    }

    // Declared before the plug-in, so the temporary home is destroyed after it.
    fixtures::TemporaryHome home;
    std::unique_ptr<MCPlugin> plugin;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<float> sound;
};
} // namespace

TEST_F (SfzInThePlugin, ABankOfTheUsersFolderPlaysAHostNoteInTuneAndReleasesIt)
{
    auto& controller = *plugin->getController();
    const int slot = RackSlots::find ("instrument")->slot;
    // loadModuleIntoSlot takes the display name and returns an error text, empty on success.
    ASSERT_EQ (controller.loadModuleIntoSlot (slot, "Sines (SFZ)", {}), "");
    ASSERT_NE (dynamic_cast<SFZSamplerSynth*> (controller.getPlayer()->getRackSlot (slot).getInstance().get()),
               nullptr);

    for (int i = 0; i < 4; ++i)
        block();
    // From here on, positions in sound count from the note-on.
    sound.clear();

    block ({ juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) });
    for (int i = 0; i < 60; ++i)
        block();

    // 61 blocks have been played, so the last 20 start at 41 * 512 = 20992 samples, about 0.48 s
    // after the note-on.
    const auto held = levelOfLast (20 * sfzBlockSize);
    EXPECT_GT (held, 0.05) << "still sounding long after the sample's 0.1 s";

    // Skips 10 blocks (0.116 s), by which time the sample has run through once and is looping,
    // then measures 50 of the remaining 51.
    const auto found =
        fixtures::measureFundamental (sound.data() + 10 * sfzBlockSize, 50 * sfzBlockSize, sfzRate, 440.0);
    // 2 cents at 440 Hz are about 0.5 Hz.
    EXPECT_NEAR (fixtures::centsBetween (found.hz, 440.0), 0.0, 2.0);

    block ({ juce::MidiMessage::noteOff (1, 69) });
    for (int i = 0; i < 20; ++i)
        block();
    // Of the 21 blocks since the note-off, the first 11 (0.128 s) are left out, more than twice
    // the bank's release of 0.05 s. A thousandth of the held level is 60 dB down.
    EXPECT_LT (levelOfLast (10 * sfzBlockSize), held / 1000.0);
}

TEST_F (SfzInThePlugin, ChoosingAFurtherSfzFolderListsItsBanks)
{
    auto& controller = *plugin->getController();
    const auto further = fixtures::makeTemporaryFolder ("sfz-further-");
    writeBank (further.getChildFile ("Deep/Strings.sfz"));

    // Reads the controller's catalogue anew at each call. The list must have changed as soon as
    // setSfzFolder returns, since no block or timer runs in between.
    const auto listed = [&controller] {
        juce::StringArray names;
        for (const auto& entry : controller.getCatalogue().getList (ModuleCatalogue::List::instruments).getTypes())
            if (entry.pluginFormatName == "SFZ")
                names.add (pluginDisplayName (entry));
        names.sort (false);
        return names;
    };

    EXPECT_EQ (listed(), juce::StringArray ({ "Sines (SFZ)" }));
    controller.setSfzFolder (further.getFullPathName());
    EXPECT_EQ (listed(), juce::StringArray ({ "Sines (SFZ)", "Strings (SFZ)" }));
    // An empty path takes the further folder out again and leaves the banks of the user folder. It
    // also means the controller no longer refers to the folder deleted below.
    controller.setSfzFolder ({});
    EXPECT_EQ (listed(), juce::StringArray ({ "Sines (SFZ)" }));

    further.deleteRecursively();
}

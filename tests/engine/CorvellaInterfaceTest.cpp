// The controller: construction and destruction with their log lines, the process-wide values,
// the settings file and its keys with the "patch" fallback, the user folders, the log levels, MIDI
// learn, program changes that load a patch ten updates later, and the crash handler (in a child
// process).

#include "engine/CorvellaInterface.h"
#include "engine/ControlDefinition.h"
#include "engine/TarvexPlayer.h"
#include "model/ShippedFiles.h"
#include "platform/CrashHandler.h"
#include "support/GuiEnvironment.h"
#include "support/PatchDocument.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
/** A controller of the test's instance. */
class RecordingController : public CorvellaInterface
{
public:
    explicit RecordingController (int instance = 1)
        : CorvellaInterface (nullptr, "Dunmerro", "1.2.1", "VST3", "Reaper", instance,
                             "VST3 (" + juce::String (instance) + ")")
    {
    }
};

/** Records the normalised values the controller applies from outside. */
class AppliedRecorder : public CorvellaInterface::ControlObserver
{
public:
    struct Applied
    {
        int id;
        float value;
    };

    void controlApplied (int id, float value) override { applied.push_back ({ id, value }); }

    std::vector<Applied> applied;
};

class RecordingInterfaceObserver : public CorvellaInterfaceObserver
{
public:
    void patchChanged() override { calls.add ("changed"); }
    void patchRequested (const juce::String& name) override { calls.add ("requested " + name); }
    void logMessage (LogLevel level, const juce::String& text) override
    {
        calls.add (juce::String ((int) level) + " " + text);
    }

    juce::StringArray calls;
};

class CorvellaInterfaceTest : public GuiTest
{
protected:
    ~CorvellaInterfaceTest() override { controller = nullptr; }

    RecordingController& make (int instance = 1)
    {
        controller = std::make_unique<RecordingController> (instance);
        return *controller;
    }

    juce::File folder() const { return home.getMakerFolder(); }
    juce::File settingsFile() const { return folder().getChildFile ("Dunmerro.settings"); }
    juce::File logFile() const { return folder().getChildFile ("Dunmerro Log VST3.txt"); }

    /** A settings value as the file on disk holds it. */
    juce::String onDisk (const juce::String& key) const
    {
        juce::PropertiesFile::Options options;
        return juce::PropertiesFile (settingsFile(), options).getValue (key, "<missing>");
    }

    void writeSetting (const juce::String& key, const juce::String& value) const
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (settingsFile(), options);
        file.setValue (key, value);
        file.save();
    }

    /** The log's lines without the empty ones. */
    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        logFile().readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    /** The player hands this message to the message thread. */
    void playerSends (const juce::MidiMessage& message)
    {
        controller->getPlayer()->getMidiOutFifo().writeDroppingOldest (message);
    }

    void writePatchFile (const juce::String& name, const juce::String& text = "<patch/>")
    {
        auto file = folder().getChildFile ("BassPatches").getChildFile (name + ".opatch");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    fixtures::TemporaryHome home;
    std::unique_ptr<RecordingController> controller;
};
} // namespace

//==============================================================================
TEST_F (CorvellaInterfaceTest, BuildsAndTearsDownInOrderWithItsLogLines)
{
    auto& c = make();
    EXPECT_EQ (ProcessValues::currentController.load(), &c);
    EXPECT_EQ (ProcessValues::productName, "Dunmerro");
    EXPECT_EQ (ProcessValues::version, "1.2.1");
    EXPECT_EQ (ProcessValues::wrapperTypeName, "VST3");
    EXPECT_EQ (ProcessValues::hostName, "Reaper");
    EXPECT_TRUE (ProcessValues::bassEdition);
    EXPECT_TRUE (ProcessValues::releaseBuild);

    ASSERT_NE (c.getEngine(), nullptr);
    EXPECT_TRUE (c.getEngine()->getObservers().contains (&c));
    EXPECT_EQ (c.getEngine()->platform->getObservers().count (&c), 1u);
    EXPECT_EQ (c.engine, c.getEngine());
    ASSERT_NE (c.getAudioSystem(), nullptr);
    EXPECT_TRUE (c.getAudioSystem()->midiOutputOff.load());
    EXPECT_EQ (c.makeInstanceName(), "Dunmerro #1");
    EXPECT_FALSE (c.sendsMidiOnlyToDevice());
    EXPECT_EQ (c.getMidiLearn().getLearningControl(), 16);

    controller = nullptr;
    EXPECT_EQ (ProcessValues::currentController.load(), nullptr);

    // The lines that matter, in their order, whatever else the parts log between them: the
    // header, where the files are, the first-run content, the engine's life and the shutdown,
    // whose engine lines still reach the log before the interface is gone.
    const juce::StringArray expected {
        juce::String::repeatedString ("*", 58),
        "Dunmerro 1.2.1 - VST3 (1) 64-bit",
        "Log file: " + logFile().getFullPathName(),
        "Settings file: " + settingsFile().getFullPathName(),
        "Creating Preset Patches",
        "Creating MIDI Machines",
        "Creating Tarvex Engine",
        "TarvexEngine is ready",
        "User Directory: " + folder().getFullPathName(),
        "Saving Settings",
        "Destroying Tarvex Engine",
        "Info: Engine stopped",
        "Destroying interface",
        "Exit Ended",
    };

    const auto lines = logLines();
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[2].startsWith ("Log started: "));
    EXPECT_EQ (lines[lines.size() - 1], "Exit Ended");

    int next = 0;

    for (const auto& line : lines)
        if (next < expected.size() && line == expected[next])
            ++next;

    EXPECT_EQ (next, expected.size()) << "missing or out of order: " << expected[next] << "\n"
                                      << lines.joinIntoString ("\n");
}

TEST_F (CorvellaInterfaceTest, ASecondInstanceAppendsItsOwnHeaderToTheSameLog)
{
    make (1);
    {
        RecordingController second (2);

        EXPECT_EQ (second.makeInstanceName(), "Dunmerro #2");
        EXPECT_EQ (ProcessValues::currentController.load(), &second);
        EXPECT_EQ (second.getLogFile(), controller->getLogFile());

        controller->writeLog ("from the first");
        second.writeLog ("from the second");

        const auto lines = logLines();
        EXPECT_GE (lines.indexOf ("Dunmerro 1.2.1 - VST3 (1) 64-bit"), 0);
        EXPECT_GT (lines.indexOf ("Dunmerro 1.2.1 - VST3 (2) 64-bit"), lines.indexOf ("Setup Tarvex Engine"));
        EXPECT_GT (lines.indexOf ("from the second"), lines.indexOf ("from the first"));
    }

    // The second goes first: the first is the current controller again, for the crash report.
    EXPECT_EQ (ProcessValues::currentController.load(), controller.get());
}

TEST_F (CorvellaInterfaceTest, CutsALongLogToItsLast131072BytesBeforeTheHeader)
{
    folder().createDirectory();
    // Built as bytes: asking a growing juce::String for its length counts its characters anew.
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes += "old line " + std::to_string (i) + "\r\n";
    const juce::String text (bytes);
    logFile().replaceWithText (text);

    make();
    controller = nullptr;

    const auto after = logFile().loadFileAsString();
    const int header = after.indexOf ("\r\n*****");
    ASSERT_GT (header, 0);
    EXPECT_LE (header, 131072);
    EXPECT_GT (header, 131072 - 20);
    EXPECT_TRUE (text.endsWith (after.substring (0, header)));
}

TEST_F (CorvellaInterfaceTest, NamesItsFlagForTheStandaloneWrapper)
{
    CorvellaInterface standalone (nullptr, "", "1.2.1", "Standalone", "", 3, "Standalone (3)");
    EXPECT_TRUE (standalone.sendsMidiOnlyToDevice());
    EXPECT_EQ (ProcessValues::productName, PELVANORE_PRODUCT_NAME);
    EXPECT_TRUE (folder().getChildFile (juce::String (PELVANORE_PRODUCT_NAME) + " Log Standalone.txt").existsAsFile());
}

//==============================================================================
TEST_F (CorvellaInterfaceTest, WritesTheFirstRunContentOnceAVersionWhateverTheTermsSay)
{
    // The folders, not the settings, know whether this version's content was written there: a
    // settings file that accepted these terms on another machine still gets it.
    struct Case
    {
        const char* name;
        std::optional<juce::String> accepted;
    };

    const Case cases[] = {
        { "no settings file", std::nullopt },
        { "an older version", juce::String ("1.1.0") },
        { "this version", juce::String ("1.2.1") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool firstRun : { true, false })
        {
            SCOPED_TRACE (firstRun ? "fresh folders" : "the folders of the start before");
            settingsFile().deleteFile();
            logFile().deleteFile();

            if (firstRun)
                for (const auto* name : { "BassPatches", "MIDIMachines" })
                    folder().getChildFile (name).deleteRecursively();

            if (c.accepted.has_value())
                writeSetting ("eula-plugin", *c.accepted);

            make();
            EXPECT_EQ (logLines().contains ("Creating Preset Patches"), firstRun);
            EXPECT_EQ (logLines().contains ("Creating MIDI Machines"), firstRun);
            EXPECT_EQ (controller->isEulaAccepted(), c.accepted == juce::String ("1.2.1"));
            controller = nullptr;

            // The constructor never writes the accepted version.
            EXPECT_EQ (onDisk ("eula-plugin"), c.accepted.value_or ("<missing>"));
        }
    }

    make().setEulaAccepted();
    EXPECT_TRUE (controller->isEulaAccepted());
}

TEST_F (CorvellaInterfaceTest, TheFileKeepsNamingTheUsersPatchWhileItRuns)
{
    struct Case
    {
        const char* name;
        std::optional<juce::String> stored;
    };

    const Case cases[] = {
        { "first start", std::nullopt },
        { "an empty patch", juce::String() },
        { "a stored patch", juce::String ("Bass Jazz") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settingsFile().deleteFile();
        if (c.stored.has_value())
            writeSetting ("patch", *c.stored);

        make();
        EXPECT_EQ (controller->getSettings()->getValue ("patch", "<missing>"), c.stored.value_or ("<missing>"));

        // A run that ends here in any way (killed, crashed, overlapped by another instance) leaves
        // the user's choice on disk.
        EXPECT_EQ (onDisk ("patch"), c.stored.value_or ("<missing>"));

        controller = nullptr;
        EXPECT_EQ (onDisk ("patch"), c.stored.value_or ("<missing>"));
    }
}

TEST_F (CorvellaInterfaceTest, AStartThatEndedDuringItsPatchLoadMakesTheNextStartUseTheEmptyPatchOnce)
{
    const auto patches = folder().getChildFile ("BassPatches");
    patches.createDirectory();
    patches.getChildFile ("Late Jazz.opatch").replaceWithText ("<patch><master-gain value=\"1.5\"/></patch>");
    writeSetting ("patch", "Late Jazz");

    // What a process that ended during its load leaves: a marker nobody holds.
    folder().getChildFile ("Dunmerro.0123.patch-loading").replaceWithText ("Late Jazz\n");

    auto& c = make();
    EXPECT_FALSE (c.loadStartupPatch());
    EXPECT_EQ (c.getCurrentPatchName(), "");
    EXPECT_FLOAT_EQ (c.getControlValue (Controls::masterGain), 1.0f);
    EXPECT_TRUE (logLines().contains (
        "Warning: the last start ended while it loaded the patch Late Jazz: this start uses the empty patch"));
    ASSERT_EQ (c.getNotices().size(), 1);
    EXPECT_TRUE (c.getNotices()[0].contains ("Late Jazz")) << c.getNotices()[0];

    // The host saves its project meanwhile: the user's choice stays.
    c.createPatchXml();
    controller = nullptr;
    EXPECT_EQ (onDisk ("patch"), "Late Jazz");
    EXPECT_TRUE (folder().findChildFiles (juce::File::findFiles, false, "*.patch-loading*").isEmpty());

    // Once: the next start loads the patch again, and leaves no marker behind.
    auto& again = make();
    EXPECT_TRUE (again.loadStartupPatch());
    EXPECT_EQ (again.getCurrentPatchName(), "Late Jazz");
    EXPECT_FLOAT_EQ (again.getControlValue (Controls::masterGain), 1.5f);
    EXPECT_TRUE (again.getNotices().isEmpty());
    EXPECT_TRUE (folder().findChildFiles (juce::File::findFiles, false, "*.patch-loading*").isEmpty());
}

TEST_F (CorvellaInterfaceTest, RefusedSettingsAreLoggedAndNotSavedBack)
{
    writeSetting ("inputgain", "abc");
    writeSetting ("record", "1e30");
    writeSetting ("patch", "../../elsewhere");
    writeSetting ("midioutput", "Synth");

    make();
    const auto lines = logLines();
    EXPECT_TRUE (lines.contains ("Warning: setting inputgain is \"abc\", not a number from 0.01 to 100: using 1"));
    EXPECT_TRUE (lines.contains ("Warning: setting record is \"1e30\", not a whole number from 0 to 1: using 0"));
    EXPECT_TRUE (
        lines.contains ("Warning: setting patch is \"../../elsewhere\", not a patch name: using the default patch"));

    controller = nullptr;
    EXPECT_EQ (onDisk ("inputgain"), "<missing>");
    EXPECT_EQ (onDisk ("record"), "<missing>");
    EXPECT_EQ (onDisk ("patch"), "<missing>");
    EXPECT_EQ (onDisk ("midioutput"), "Synth") << "every other key stays";
}

TEST_F (CorvellaInterfaceTest, SettingsThatCannotBeSavedAreLoggedAndToldOnce)
{
    auto& c = make();
    EXPECT_TRUE (c.getNotices().isEmpty());

    // A folder where the file should be refuses the save, as a full disk or a read-only folder
    // (which root would still write) does.
    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().createDirectory());

    c.setInputGain (0.75f);
    EXPECT_FALSE (c.saveSettings());
    EXPECT_FALSE (c.saveSettings());
    EXPECT_EQ (c.getNotices(),
               juce::StringArray ("The settings could not be saved to " + settingsFile().getFullPathName()
                                  + ": it is a folder, not a file."));

    controller = nullptr;
    settingsFile().deleteRecursively();

    const auto lines = logLines();
    EXPECT_TRUE (lines.contains ("Error: could not save the settings file " + settingsFile().getFullPathName()
                                 + ": it is a folder, not a file"));
}

TEST_F (CorvellaInterfaceTest, StoresTheSettingsItIsGivenAndAppliesThem)
{
    auto& c = make();

    c.setInstrumentsSetting ("Bass;Guitar");
    c.setSfzFolder ("/sfz");
    c.setCabinetFolder ("/cabinets");
    c.setReverbFolder ("/reverbs");
    c.setMidiInputChannel (3);
    c.setInputGain (0.8); // stored as given, not as the nearest float's digits

    EXPECT_EQ (c.getEngine()->midiInputChannel.load(), 3);
    EXPECT_EQ (c.getPlayer()->inputGain.load(), 0.8f);

    // An unknown output is refused and not stored; the empty name switches MIDI output off.
    EXPECT_FALSE (c.selectMidiOutput ("No Such Port"));
    EXPECT_FALSE (c.getAudioSystem()->midiOutputOff.load());
    EXPECT_TRUE (c.selectMidiOutput (""));
    EXPECT_TRUE (c.getAudioSystem()->midiOutputOff.load());

    c.setPatchDescription ("Round and deep");
    EXPECT_EQ (c.getPatchDescription(), "Round and deep");
    EXPECT_EQ (fixtures::patchDocumentOf (c).getChildWithName ("description").getProperty ("value").toString(),
               "Round and deep");

    controller = nullptr;

    const std::pair<const char*, const char*> expected[] = {
        { "instruments", "Bass;Guitar" },
        { "sfzs", "/sfz" },
        { "cabinets", "/cabinets" },
        { "reverbs", "/reverbs" },
        { "midiinputchannel", "3" },
        { "inputgain", "0.8" },
        { "midioutput", "" },
    };

    for (const auto& [key, value] : expected)
        EXPECT_EQ (onDisk (key), value) << key;
}

TEST_F (CorvellaInterfaceTest, ReportsAMidiOutputItCannotOpenAndRunsOn)
{
    auto& c = make();

    EXPECT_FALSE (c.selectMidiOutput ("No Such Port"));
    EXPECT_EQ (logLines()[logLines().size() - 1], "Could not open MIDI output: No Such Port");
    EXPECT_EQ (c.getAudioSystem()->getMidiOutputName(), "");

    // Switching the output off is no failure.
    const int linesBefore = logLines().size();
    EXPECT_TRUE (c.selectMidiOutput (""));
    EXPECT_EQ (logLines().size(), linesBefore);
}

TEST_F (CorvellaInterfaceTest, KeepsUserFoldersBesideTheSettingsFile)
{
    auto& c = make();

    EXPECT_EQ (c.getUserFolder (""), folder());
    EXPECT_EQ (c.getSettings()->getFile().getParentDirectory(), folder());

    // A user folder is made when it is first asked for ("MIDIMachines" is made by the first run,
    // which writes the default scripts into it).
    const auto cabinets = folder().getChildFile ("Cabinets");
    EXPECT_FALSE (cabinets.exists());
    EXPECT_EQ (c.getUserFolder ("Cabinets"), cabinets);
    EXPECT_TRUE (cabinets.isDirectory());
    EXPECT_TRUE (folder().getChildFile ("MIDIMachines").getChildFile ("Harmonizer.lua").existsAsFile());

    const auto own = home.getHome().getChildFile ("My Patches");
    own.createDirectory();
    home.getHome().getChildFile ("a file").create();

    struct Case
    {
        const char* name;
        juce::String patchesFolder;
        juce::File expected;
    };

    const Case cases[] = {
        { "no setting", {}, folder().getChildFile ("BassPatches") },
        { "an existing folder", own.getFullPathName(), own },
        { "a missing path", home.getHome().getChildFile ("gone").getFullPathName(),
          folder().getChildFile ("BassPatches") },
        { "a plain file", home.getHome().getChildFile ("a file").getFullPathName(),
          folder().getChildFile ("BassPatches") },
        { "a relative path", "My Patches", folder().getChildFile ("BassPatches") },
    };

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.name);
        c.getSettings()->setValue ("patchesFolder", cs.patchesFolder);
        EXPECT_EQ (c.getUserFolder ("Patches"), cs.expected);
        EXPECT_TRUE (cs.expected.isDirectory());
    }
}

TEST (MakeVersionText, ShowsBetaVersionsSplitAtTheirLastDot)
{
    struct Case
    {
        const char* version;
        bool forceBeta;
        const char* expected;
    };

    const Case cases[] = {
        { "1.2.1", false, "1.2.1" },       { "1.2.1", true, "1.2  BETA 1" }, { "2.0beta", false, "2  BETA 0" },
        { "1.3BETA", false, "1  BETA 3" }, { "7", true, "7  BETA 7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeVersionText (c.version, c.forceBeta), c.expected) << c.version;
}

//==============================================================================
TEST_F (CorvellaInterfaceTest, WritesEngineLinesWithTheirLevelAndPassesThemOn)
{
    auto& c = make();
    RecordingInterfaceObserver observer;
    c.addObserver (&observer);

    const std::tuple<int, const char*, const char*> cases[] = {
        { 0, "Info: ", "0 " },    { 1, "Warning: ", "1 " }, { 2, "Error: ", "2 " }, { 3, "Notification: ", "3 " },
        { 4, "Comment: ", "4 " }, { 7, "Info: ", "0 " },    { -1, "Info: ", "0 " },
    };

    for (const auto& [level, written, passed] : cases)
    {
        observer.calls.clear();
        const auto text = "line of level " + juce::String (level);
        c.logMessage (LogLevel (level), text);
        EXPECT_EQ (logLines()[logLines().size() - 1], written + text);
        EXPECT_EQ (observer.calls, juce::StringArray ({ passed + text }));
    }

    c.removeObserver (&observer);
    c.applicationBackground();
    c.applicationActive();
    const auto lines = logLines();
    EXPECT_EQ (lines[lines.size() - 2], "Application Background");
    EXPECT_EQ (lines[lines.size() - 1], "Application Active");
}

TEST_F (CorvellaInterfaceTest, PassesEngineLinesFromTheHostsPrepareThreadWhileObserversComeAndGo)
{
    auto& c = make();
    std::atomic<bool> running { true };
    std::atomic<int> lines { 0 };
    constexpr int minimumLines = 200;

    // The engine's prepare line arrives on the thread the host prepares the plug-in on.
    std::thread host ([&] {
        while (running)
        {
            c.logMessage (LogLevel::info, "TarvexEngine processing 48000 256");
            ++lines;
        }
    });

    // The list keeps changing until the host thread has sent many lines into it, however the
    // two threads happen to be scheduled.
    for (int round = 0; round < 100 || lines.load() < minimumLines; ++round)
    {
        std::vector<std::unique_ptr<RecordingInterfaceObserver>> observers;
        for (int i = 0; i < 20; ++i)
        {
            observers.push_back (std::make_unique<RecordingInterfaceObserver>());
            c.addObserver (observers.back().get());
        }

        for (auto& observer : observers)
            c.removeObserver (observer.get());
    }

    running = false;
    host.join();
    EXPECT_GE (lines.load(), minimumLines);
}

TEST_F (CorvellaInterfaceTest, LearnsTheNextControllerForTheWaitingControl)
{
    auto& c = make();
    auto& player = *c.getPlayer();
    auto& learn = c.getMidiLearn();
    AppliedRecorder recorder;
    c.addControlObserver (&recorder);
    const auto cc = [] (int number, int value, int channel = 1) {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    };
    const auto expectApplied = [&recorder] (int id, float value) {
        ASSERT_FALSE (recorder.applied.empty());
        EXPECT_EQ (recorder.applied.back().id, id);
        EXPECT_NEAR (recorder.applied.back().value, value, 1.0e-6f);
    };
    const auto learnedNumber = [&c] {
        return fixtures::patchDocumentOf (c)
            .getChildWithName ("midilearn")
            .getChildWithName ("instrument-gain-cc")["value"];
    };

    // Nothing waits and nothing is mapped: nothing happens.
    c.midiFromEngine (player, cc (20, 64));
    EXPECT_TRUE (recorder.applied.empty());

    learn.setLearningControl (9);
    c.midiFromEngine (player, cc (20, 64, 5));
    EXPECT_EQ (learn.getMap(), (std::map<int, int> { { 20, 9 } }));
    EXPECT_EQ (learn.getLearningControl(), 16);
    ASSERT_EQ (recorder.applied.size(), 1u);
    expectApplied (9, 64.0f * (1.0f / 127.0f));
    EXPECT_EQ ((int) learnedNumber(), 20);

    // The learned controller drives the control, on any channel.
    c.midiFromEngine (player, cc (20, 127, 16));
    expectApplied (9, 1.0f);

    // Learning again moves the control; a number that drove another control changes hands.
    learn.remove (20);
    learn.assign (12, 9);
    learn.assign (30, 3);
    learn.setLearningControl (9);
    c.midiFromEngine (player, cc (30, 0));
    EXPECT_EQ (learn.getMap(), (std::map<int, int> { { 30, 9 } }));
    expectApplied (9, 0.0f);
    EXPECT_EQ ((int) learnedNumber(), 30);

    // Messages that are neither controllers nor program changes do nothing.
    const auto count = recorder.applied.size();
    c.midiFromEngine (player, juce::MidiMessage::noteOn (1, 20, (juce::uint8) 64));
    c.midiFromEngine (player, juce::MidiMessage::pitchWheel (1, 20));
    EXPECT_EQ (recorder.applied.size(), count);
    EXPECT_EQ (c.getPendingPatchCountdown(), 0);
    c.removeControlObserver (&recorder);
}

TEST_F (CorvellaInterfaceTest, LearnsThroughTheEnginesUpdate)
{
    auto& c = make();
    c.getMidiLearn().setLearningControl (2);

    playerSends (juce::MidiMessage::controllerEvent (1, 22, 127));
    c.update();

    EXPECT_EQ (c.getMidiLearn().getMap(), (std::map<int, int> { { 22, 2 } }));
    EXPECT_EQ (c.getMidiLearn().getLearningControl(), 16);
}

// The first program change finds the numbered patch although nothing has listed the patches yet.
TEST_F (CorvellaInterfaceTest, LoadsTheRequestedPatchInTheNinthUpdateAfterTheProgramChange)
{
    writePatchFile ("003 _Clean");
    writePatchFile ("004 _Fuzz", "<patch><description value=\"fuzz\"/></patch>");
    auto& c = make();
    RecordingInterfaceObserver observer;
    c.addObserver (&observer);

    playerSends (juce::MidiMessage::programChange (1, 4));
    c.update();

    EXPECT_EQ (observer.calls, juce::StringArray ({ "requested 004 _Fuzz" }));
    EXPECT_TRUE (logLines().contains ("Program Change 4"));

    for (int update = 1; update < 9; ++update)
    {
        c.update();
        ASSERT_EQ (c.getCurrentPatchName(), "") << "update " << update;
    }

    c.update();
    EXPECT_EQ (c.getCurrentPatchName(), "004 _Fuzz");
    EXPECT_EQ (c.getPendingPatchCountdown(), 0);
    EXPECT_EQ (c.getPatchDescription(), "fuzz");
    EXPECT_TRUE (logLines().contains ("Load Patch: 004 _Fuzz"));
    EXPECT_EQ (observer.calls[observer.calls.size() - 1], "changed");

    // Nothing is left to load.
    for (int update = 0; update < CorvellaInterface::programChangeUpdates; ++update)
        c.update();
    const auto lines = logLines();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "Load Patch: 004 _Fuzz"), 1);
    c.removeObserver (&observer);
}

TEST_F (CorvellaInterfaceTest, PicksAPatchForEveryProgram)
{
    // The list: 003 _Clean, 004 _Fuzz, 007 _Slap, 7, Default, Rhodes, Sub/012 _Lead.
    for (const auto* name : { "003 _Clean", "004 _Fuzz", "007 _Slap", "7", "Sub/012 _Lead" })
        writePatchFile (name);

    // Not a first run: the patches folder holds this version's content already, and no preset
    // patches join the list.
    ASSERT_TRUE (folder()
                     .getChildFile ("BassPatches")
                     .getChildFile (ShippedFiles::shippedListName)
                     .replaceWithText ("version\t1.2.1\n"));

    auto& c = make();
    RecordingInterfaceObserver observer;
    c.addObserver (&observer);

    struct Case
    {
        int program;
        const char* expected;
    };

    const Case cases[] = {
        { 4, "004 _Fuzz" },      { 7, "007 _Slap" },  // the first of two names carrying 7
        { 12, "Sub/012 _Lead" }, { 0, "003 _Clean" }, // no name carries 0: index 0 mod 7
        { 9, "007 _Slap" },                           // no name carries 9: index 9 mod 7
        { 127, "004 _Fuzz" },                         // index 127 mod 7
    };

    const auto& list = c.getPatchFiles (true);
    ASSERT_EQ (list, juce::StringArray (
                         { "003 _Clean", "004 _Fuzz", "007 _Slap", "7", "Default", "Rhodes", "Sub/012 _Lead" }));

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.program);
        c.midiFromEngine (*c.getPlayer(), juce::MidiMessage::programChange (1, cs.program));
        EXPECT_EQ (observer.calls[observer.calls.size() - 1], juce::String ("requested ") + cs.expected);
        EXPECT_EQ (c.getPendingPatchCountdown(), 10);
    }

    c.removeObserver (&observer);

    EXPECT_EQ (c.getPatchLibrary().findNameForProgram (1007), "");
}

TEST_F (CorvellaInterfaceTest, FindsANumberedPatchSavedAfterTheFirstProgramChange)
{
    writePatchFile ("001 _One");
    auto& c = make();

    const auto runProgramChange = [&] (int program) {
        playerSends (juce::MidiMessage::programChange (1, program));
        for (int update = 0; update < CorvellaInterface::programChangeUpdates; ++update)
            c.update();
    };

    runProgramChange (1);
    ASSERT_EQ (c.getCurrentPatchName(), "001 _One");

    // Saved meanwhile by another instance, with no editor here to rescan the list; then a
    // patch removed.
    writePatchFile ("003 _Mine");
    runProgramChange (3);
    EXPECT_EQ (c.getCurrentPatchName(), "003 _Mine");

    writePatchFile ("002 _Two");
    ASSERT_TRUE (c.getPatchLibrary().getFile ("001 _One").deleteFile());
    runProgramChange (2);
    EXPECT_EQ (c.getCurrentPatchName(), "002 _Two");
    EXPECT_FALSE (c.getPatchFiles (false).contains ("001 _One"));
}

TEST_F (CorvellaInterfaceTest, LoadsOnlyTheLastOfProgramChangesInQuickSuccession)
{
    writePatchFile ("001 _One");
    writePatchFile ("002 _Two");
    auto& c = make();

    playerSends (juce::MidiMessage::programChange (1, 1));
    c.update();
    for (int i = 0; i < 5; ++i)
        c.update();

    playerSends (juce::MidiMessage::programChange (1, 2));
    c.update();
    for (int update = 1; update < 9; ++update)
        c.update();
    EXPECT_EQ (c.getCurrentPatchName(), "");

    c.update();
    EXPECT_EQ (c.getCurrentPatchName(), "002 _Two");
    EXPECT_FALSE (logLines().contains ("Load Patch: 001 _One"));
}

TEST_F (CorvellaInterfaceTest, SkipsThePatchAlreadyLoadedAndLogsOneThatFails)
{
    writePatchFile ("001 _One");
    writePatchFile ("005 _Broken", "this is not a patch");
    auto& c = make();
    juce::String error;
    ASSERT_TRUE (c.loadPatch ("001 _One", error));

    const auto runProgramChange = [&] (int program) {
        playerSends (juce::MidiMessage::programChange (1, program));
        for (int update = 0; update < 10; ++update)
            c.update();
    };

    const auto countLoads = [this] {
        const auto lines = logLines();
        return (int) std::count (lines.begin(), lines.end(), "Load Patch: 001 _One");
    };
    const int loadsBefore = countLoads();
    runProgramChange (1);
    EXPECT_EQ (countLoads(), loadsBefore);
    EXPECT_TRUE (logLines().contains ("Program Change ignored: the patch 001 _One is already loaded"));

    runProgramChange (5);
    EXPECT_TRUE (logLines().contains ("Error loading project: 005 _Broken"));
    EXPECT_EQ (c.getCurrentPatchName(), "001 _One");

    // Nothing is left to load: the failed patch is not tried again.
    for (int update = 0; update < CorvellaInterface::programChangeUpdates; ++update)
        c.update();
    const auto lines = logLines();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), "Error loading project: 005 _Broken"), 1);
}

//==============================================================================
// The crash handler runs in a child process: the parent starts this binary again with only the
// child test selected and reads the log the crash left.

namespace
{
constexpr const char* crashChildVariable = "PELVANORE_CRASH_CHILD_SIGNAL";
constexpr const char* hostHandlerVariable = "PELVANORE_CRASH_CHILD_HOST_HANDLER";
constexpr int hostHandlerStatus = 42;
constexpr int trappedSystemCallChild = -1; // the child's "signal": a system call its filter traps

/** A host's own crash handler, there before the plug-in: it ends the host with a status of its own. */
void hostCrashHandler (int, siginfo_t*, void*)
{
    _exit (hostHandlerStatus);
}

/** Has the kernel answer the system call of this number with SIGSYS (a seccomp filter's trap), as
    a sandbox does. */
bool trapSystemCall (long number)
{
    sock_filter filter[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (std::uint32_t) offsetof (seccomp_data, nr)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (std::uint32_t) number, 0, 1),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { (unsigned short) (sizeof (filter) / sizeof (filter[0])), filter };
    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

TEST (CorvellaInterfaceCrashChild, CrashesWithTheHandlerInstalled)
{
    const char* signalText = std::getenv (crashChildVariable);

    if (signalText == nullptr)
        GTEST_SKIP() << "runs only as the child of CorvellaInterfaceCrash";

    const int signal = std::atoi (signalText);

    if (std::getenv (hostHandlerVariable) != nullptr)
    {
        struct sigaction action = {};
        action.sa_sigaction = hostCrashHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset (&action.sa_mask);
        sigaction (signal > 0 ? signal : signal == trappedSystemCallChild ? SIGSYS : SIGSEGV, &action, nullptr);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    CorvellaInterface controller (nullptr, "Dunmerro", "1.2.1", "VST3", "", 1, "VST3 (1)");

    // 0: the signal comes from another process.
    if (signal == trappedSystemCallChild)
    {
        ASSERT_TRUE (trapSystemCall (SYS_getppid));
        syscall (SYS_getppid);
    }
    else if (signal != 0)
        std::raise (signal);
    else
        for (int tenth = 0; tenth < 300; ++tenth)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

    FAIL() << "still running after the signal";
}

namespace
{
enum class Sender
{
    child,             // the child raises the signal itself, in its own code
    trappedSystemCall, // the child makes a system call its seccomp filter traps (SIGSYS)
    anotherProcess     // this process sends it once the child's controller is made
};

enum class HostHandler
{
    none,     // the system's action is there before the plug-in
    installed // the child installs hostCrashHandler before it makes its controller
};

/** Runs the child test with this signal, the crash handler switched on or off, and a home of
    its own; answers how the child ended (the signal, or minus its exit status) and the log it
    left. */
std::pair<int, juce::String> runCrashingChild (int signal, bool handlerOn, Sender sender = Sender::child,
                                               HostHandler hostHandler = HostHandler::none)
{
    const fixtures::OwnTemporaryDirectory childrensFolders ("pelvanore-crash-child-");
    fixtures::TemporaryHome home;

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (! juce::String (*entry).startsWith (juce::String (crashHandlerSwitchVariable) + "="))
            environment.emplace_back (*entry);
    environment.push_back (std::string (crashChildVariable) + "="
                           + std::to_string (sender == Sender::anotherProcess      ? 0
                                             : sender == Sender::trappedSystemCall ? trappedSystemCallChild
                                                                                   : signal));
    // An empty value keeps the test binary from switching the handler off by itself.
    environment.push_back (std::string (crashHandlerSwitchVariable) + (handlerOn ? "=" : "=1"));

    if (hostHandler == HostHandler::installed)
        environment.push_back (std::string (hostHandlerVariable) + "=1");

    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);

    std::string program =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string filter = "--gtest_filter=CorvellaInterfaceCrashChild.*";
    char* argv[] = { program.data(), filter.data(), nullptr };

    const pid_t child = fork();

    if (child == 0)
    {
        execve (program.c_str(), argv, envp.data());
        _exit (127);
    }

    const auto log = home.getMakerFolder().getChildFile ("Dunmerro Log VST3.txt");

    if (sender == Sender::anotherProcess && child != -1)
    {
        for (int tenth = 0; tenth < 200 && ! log.loadFileAsString().contains ("Setup Tarvex Engine"); ++tenth)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        kill (child, signal);
    }

    int status = 0;
    pid_t waited = -1;

    do
        waited = child == -1 ? -1 : waitpid (child, &status, 0);
    while (waited == -1 && errno == EINTR);

    if (waited != child)
        return { -1000 - errno, {} };

    return { WIFSIGNALED (status) ? WTERMSIG (status) : -WEXITSTATUS (status), log.loadFileAsString() };
}

/** Whether a sanitizer of this build takes the signal with a handler of its own, there before the
    plug-in's (it reports and exits). */
bool sanitizerTakes (int signal)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool sanitized = true;
#elif defined(__has_feature)
    constexpr bool sanitized = __has_feature (address_sanitizer) || __has_feature (thread_sanitizer);
#else
    constexpr bool sanitized = false;
#endif

    return sanitized && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE);
}

int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;

    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + part.length(), part))
        ++count;

    return count;
}
} // namespace

TEST (CorvellaInterfaceCrash, LogsItsOwnCrashOnceWithABacktraceThenTheSignalEndsTheProcess)
{
    // After the report the signal goes back to what was there before the plug-in: the system's
    // action ends the process with the signal (not a kill by the plug-in, which would leave the
    // host no core dump and no handler of its own).
    for (int signal : { SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGSYS })
    {
        SCOPED_TRACE ("signal " + std::to_string (signal));
        const auto [endedBy, log] = runCrashingChild (signal, true);

        EXPECT_NE (endedBy, SIGKILL);

        if (! sanitizerTakes (signal))
            EXPECT_EQ (endedBy, signal);

        const int crash = log.indexOf ("\r\nCrash:\r\n");
        ASSERT_GE (crash, 0) << log;
        EXPECT_EQ (countOf (log, "Crash:"), 1) << log;

        const auto afterCrash = log.substring (crash + 10);
        EXPECT_TRUE (afterCrash.contains ("CrashesWithTheHandlerInstalled")) << afterCrash;
        EXPECT_TRUE (afterCrash.contains ("CorvellaInterface11handleCrash")) << "the core's functions are named too";
        EXPECT_TRUE (afterCrash.endsWith ("\r\ne 0 200\r\n")) << afterCrash;
    }
}

TEST (CorvellaInterfaceCrash, HandsItsOwnCrashOnToTheHostsHandlerAfterTheReport)
{
    for (int signal : { SIGSEGV, SIGABRT })
    {
        SCOPED_TRACE ("signal " + std::to_string (signal));
        const auto [endedBy, log] = runCrashingChild (signal, true, Sender::child, HostHandler::installed);

        EXPECT_EQ (endedBy, -hostHandlerStatus) << "the host's handler ended the process";
        EXPECT_EQ (countOf (log, "Crash:"), 1) << log;
    }
}

TEST (CorvellaInterfaceCrash, ASystemCallTheSandboxTrapsEndsTheProcessAfterTheReport)
{
    // SIGSYS of a seccomp filter does not come again by itself (the system call is not made
    // again): after the report it is raised again, and ends the process as it would have.
    const auto [endedBy, log] = runCrashingChild (SIGSYS, true, Sender::trappedSystemCall);

    EXPECT_EQ (endedBy, SIGSYS) << log;
    EXPECT_EQ (countOf (log, "Crash:"), 1) << log;

    const auto [handledBy, handledLog] =
        runCrashingChild (SIGSYS, true, Sender::trappedSystemCall, HostHandler::installed);
    EXPECT_EQ (handledBy, -hostHandlerStatus) << "the host's handler ended the process";
    EXPECT_EQ (countOf (handledLog, "Crash:"), 1) << handledLog;
}

TEST (CorvellaInterfaceCrash, ASignalAnotherProcessSentIsNotTheProgramsCrash)
{
    // Not the program's: nothing is logged, and what handled the signal before the program takes
    // it: the system's action, which ends the process with the signal (in a build with
    // AddressSanitizer or ThreadSanitizer, the sanitizer's own handler of a segmentation fault,
    // which reports it and exits), or the host's own handler.
    for (int signal : { SIGSEGV, SIGABRT })
    {
        SCOPED_TRACE ("signal " + std::to_string (signal));
        const auto [endedBy, log] = runCrashingChild (signal, true, Sender::anotherProcess);

        EXPECT_NE (endedBy, SIGKILL) << "the program's handler ends the process only for its own faults";

        if (! sanitizerTakes (signal))
            EXPECT_EQ (endedBy, signal);

        EXPECT_TRUE (log.contains ("Setup Tarvex Engine")) << log;
        EXPECT_FALSE (log.contains ("Crash:")) << log;
    }

    const auto [endedBy, log] = runCrashingChild (SIGSEGV, true, Sender::anotherProcess, HostHandler::installed);
    EXPECT_EQ (endedBy, -hostHandlerStatus) << "the host's handler ended the process";
    EXPECT_FALSE (log.contains ("Crash:")) << log;
}

TEST (CorvellaInterfaceCrash, StaysOutWhileTheEnvironmentSwitchesItOff)
{
    const auto [endedBy, log] = runCrashingChild (SIGABRT, false);

    EXPECT_EQ (endedBy, SIGABRT);
    EXPECT_TRUE (log.contains ("Setup Tarvex Engine")) << log;
    EXPECT_FALSE (log.contains ("Crash:"));
}

namespace
{
/** The host cancels the thread that makes the instance (a scanner's time-out, a host quitting): the
    cancellation takes effect at the constructor's first cancellation point, once the crash handler
    is in, and unwinds the constructor. */
void* makeControllerOnACancelledThread (void*)
{
    pthread_cancel (pthread_self());
    CorvellaInterface controller (nullptr, "Dunmerro", "1.2.1", "VST3", "", 1, "VST3 (1)");
    return nullptr;
}

/** The same action, but for the flag of the return trampoline (SA_RESTORER), which the C library
    adds to every action it installs (an action never set has none). */
bool isSameAction (const struct sigaction& a, const struct sigaction& b)
{
    constexpr int restorerFlag = 0x04000000;
    return a.sa_sigaction == b.sa_sigaction && (a.sa_flags & ~restorerFlag) == (b.sa_flags & ~restorerFlag);
}

/** Exits 0 when a controller whose making was cancelled left no controller and no crash handler
    behind, and the next controller still came and went whole. */
[[noreturn]] void cancelTheMakingOfAController()
{
    setenv (crashHandlerSwitchVariable, "", 1);
    fixtures::TemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    struct sigaction before = {}, after = {};
    sigaction (SIGSEGV, nullptr, &before);

    pthread_t maker;
    void* result = nullptr;

    if (pthread_create (&maker, nullptr, makeControllerOnACancelledThread, nullptr) != 0
        || pthread_join (maker, &result) != 0 || result != PTHREAD_CANCELED)
        std::_Exit (2);

    sigaction (SIGSEGV, nullptr, &after);

    if (ProcessValues::currentController.load() != nullptr)
        std::_Exit (3); // the crash report would read a controller that is gone

    if (! isSameAction (before, after))
        std::_Exit (4); // the crash handler stayed, with nothing to report on

    {
        CorvellaInterface controller (nullptr, "Dunmerro", "1.2.1", "VST3", "", 1, "VST3 (1)");

        if (ProcessValues::currentController.load() != &controller)
            std::_Exit (5);
    }

    sigaction (SIGSEGV, nullptr, &after);
    std::_Exit (ProcessValues::currentController.load() == nullptr && isSameAction (before, after) ? 0 : 6);
}
} // namespace

TEST (CorvellaInterfaceCrash, AControllerWhoseMakingIsCancelledLeavesNeitherItselfNorTheCrashHandler)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const fixtures::OwnTemporaryDirectory childrensFolders ("pelvanore-cancel-");
    EXPECT_EXIT (cancelTheMakingOfAController(), ::testing::ExitedWithCode (0), "");
}

TEST (CorvellaInterfaceCrash, ALogThatIsANamedPipeNeverHoldsUpTheController)
{
    // The crash report's descriptor is opened as the log is, without waiting for a reader.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const fixtures::OwnTemporaryDirectory childrensFolders ("pelvanore-pipe-log-");
    EXPECT_EXIT (
        {
            alarm (30); // a controller still being made by then is held up
            setenv (crashHandlerSwitchVariable, "", 1);
            fixtures::TemporaryHome home;
            juce::ScopedJuceInitialiser_GUI juce;
            home.getMakerFolder().createDirectory();
            const auto log = home.getMakerFolder().getChildFile ("Dunmerro Log VST3.txt");

            if (mkfifo (log.getFullPathName().toRawUTF8(), 0600) != 0)
                std::_Exit (2);

            {
                CorvellaInterface controller (nullptr, "Dunmerro", "1.2.1", "VST3", "", 1, "VST3 (1)");
            }

            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// The example machines the program writes on its first run: the files as written (twelve
// machines, two include files in "Helpers", each ending with a zero byte; restoring replaces
// edited copies and leaves other scripts alone), and each machine doing what it promises on a
// stream of played notes, with its widgets and texts.

#include "midimachines/lua/DefaultScripts.h"
#include "midimachines/lua/DefaultScriptTexts.h"
#include "model/ShippedFiles.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleRegistry.h"
#include "support/AllocationGuard.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

using fixtures::keysOf;
using fixtures::note;
using fixtures::pitchesOf;

namespace
{
// Each name is both the file name without .lua and the name the module factory is asked for. The
// cases with descriptions further down and the counts of 14, which include the two helpers, go
// with this list, so a new machine has to be added in all of these places.
const juce::StringArray machineNames {
    "Auto Mod Wheel",           "Auto Vibrato",  "Add Bass Note", "Harmonizer",     "Machine Gun",
    "Palm Mute Dynamics",       "Dynamics",      "Scale Filter",  "Channel Select", "Channel Split",
    "Lowest note in bassrange", "Fixed Velocity"
};

// The length of one block in milliseconds. The Machine Gun's strikes and the swing of the two auto
// machines are worked out from it, so another value moves their expected numbers.
constexpr float frameMs = 5.8f;

/** The default scripts written into the folder as the user's restore writes them (the record of
    what was shipped is left unwritten). */
int writeScripts (const juce::File& folder, bool overwrite)
{
    ShippedFiles shipped (folder);
    // The result is the number of files written: 14 for a full restore, 0 when keep finds them all
    // present.
    return DefaultScripts::writeAll (shipped,
                                     overwrite ? ShippedFiles::Existing::replace : ShippedFiles::Existing::keep);
}

/** The default scripts written into a "MIDIMachines" folder, and one of them made by the module
    factory from its catalogue name, fed a frame of played notes per block. */
struct DefaultMachine
{
    // Goes through the registry rather than building the processor directly, so the lookup by
    // catalogue name is tested as well. If that fails machine stays null, which is why the tests
    // assert on it first and print error.
    explicit DefaultMachine (const juce::String& name)
    {
        writeScripts (folder.get(), true);

        ModuleContext context;
        // The scripts were written straight into the fixture's folder, so the MIDIMachines key has
        // to lead there; other keys get an empty File.
        context.userFolder = [this] (const juce::String& key) {
            return key == "MIDIMachines" ? folder.get() : juce::File();
        };

        juce::PluginDescription description;
        description.pluginFormatName = "MidiMachine";
        description.fileOrIdentifier = name + ".lua";
        const auto module = getModuleRegistry().create (description, context, false, error);
        // The cast gives null for a failed creation and for a module of another kind. machine
        // keeps its own reference, so the processor lives on when the local module goes out of
        // scope.
        machine = dynamic_cast<LuaMidiProcessor*> (module.get());
        input.frameDuration = frameMs;

        // As an offline render plays: the work between blocks at each block's start, on this thread.
        if (machine != nullptr)
            machine->setRenderingOffline (true);
    }

    /** One block in which these notes sound (age 1 for a note struck now); the output notes. */
    const std::vector<TrackedNote>& block (std::vector<TrackedNote> notes,
                                           std::initializer_list<juce::MidiMessage> messages = {})
    {
        // The list is the full picture of what sounds: a note missing from it has ended, so block
        // ({}) ends everything.
        input.notes = std::move (notes);
        input.midi.clear();
        for (const auto& m : messages)
            input.midi.addEvent (m, 0);
        machine->process (audio, &input);
        // A reference into the machine's output, which the next block overwrites. A test that
        // needs the notes for longer has to take a copy.
        return machine->outputFrame.notes;
    }

    /** A note held for `age` blocks. */
    static TrackedNote held (int channel, int pitch, int age, float level = 100.0f)
    {
        return note (channel, pitch, age, level);
    }

    std::vector<std::vector<int>> midiOut() const { return fixtures::bytesOf (machine->outputFrame.midi); }

    int parameterIndex (const juce::String& name)
    {
        juce::StringArray names;
        machine->getParameterNames (names);
        return names.indexOf (name);
    }

    void set (const juce::String& name, double value)
    {
        const int index = parameterIndex (name);
        // The assertion returns from set alone; the calling test goes on with the old value.
        ASSERT_GE (index, 0) << name;
        // Script parameters take values in the script's own units, such as a velocity of 90 or
        // item 8 of a list, where the sustain machine and the transposer take 0 to 1.
        machine->setParameter (index, value);
    }

    // Declared before machine and so destroyed after it: the scripts stay on disk for as long as
    // this struct holds the processor.
    fixtures::ScriptFolder folder;
    LuaMidiProcessor::Ptr machine;
    juce::String error;
    TarvexFrame input;
    juce::AudioBuffer<float> audio;
};

std::vector<NoteKey> keysOfNotes (const std::vector<TrackedNote>& notes)
{
    return keysOf (notes);
}
} // namespace

TEST (DefaultScripts, TheFirstRunWritesTwelveMachinesAndTwoHelpersEachEndingWithAZeroByte)
{
    fixtures::ScriptFolder folder;
    const auto target = folder.get().getChildFile ("MIDIMachines");
    ShippedFiles shipped (target);
    EXPECT_EQ (DefaultScripts::writeAll (shipped, ShippedFiles::Existing::replaceUnchanged), 14);

    // Each is noted as shipped.
    juce::StringArray recorded;
    recorded.addLines (shipped.toText());
    recorded.removeEmptyStrings();
    EXPECT_EQ (recorded.size(), 14);

    juce::StringArray top;
    // The search does not go into subfolders, so Helpers is left out. The record of shipped files
    // was not saved here either; as a file in this folder it would show up as a thirteenth name.
    for (const auto& f : target.findChildFiles (juce::File::findFiles, false, "*"))
        top.add (f.getFileNameWithoutExtension());
    // A directory search promises no order, so both lists are sorted before they are compared.
    top.sort (false);
    auto expected = machineNames;
    expected.sort (false);
    EXPECT_EQ (top, expected);

    juce::StringArray helpers;
    for (const auto& f : target.getChildFile ("Helpers").findChildFiles (juce::File::findFiles, false, "*"))
        helpers.add (f.getFileName());
    helpers.sort (false);
    EXPECT_EQ (helpers, juce::StringArray ({ "Chords.lua", "Scales.lua" }));

    ASSERT_EQ (DefaultScripts::all().size(), 14u);
    for (const auto& script : DefaultScripts::all())
    {
        SCOPED_TRACE (script.name);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (target.getChildFile (juce::String (script.name) + ".lua").loadFileAsData (bytes));
        // strlen leaves out the closing zero, which the file does contain, hence the one byte
        // more. The text comparison below stops short of that byte.
        ASSERT_EQ (bytes.getSize(), std::strlen (script.text) + 1);
        EXPECT_EQ (bytes[bytes.getSize() - 1], 0);
        EXPECT_EQ (std::memcmp (bytes.getData(), script.text, bytes.getSize() - 1), 0);
    }
}

TEST (DefaultScripts, RestoringReplacesEditedDefaultsAndLeavesOtherScriptsAlone)
{
    fixtures::ScriptFolder folder;
    writeScripts (folder.get(), true);
    const auto dynamics = folder.get().getChildFile ("Dynamics.lua");
    const auto mine = folder.write ("Mine.lua", "x = 1");
    ASSERT_TRUE (dynamics.replaceWithText ("-- my own dynamics"));

    // Without overwrite nothing that exists is replaced.
    EXPECT_EQ (writeScripts (folder.get(), false), 0);
    EXPECT_EQ (dynamics.loadFileAsString(), "-- my own dynamics");

    // Replace rewrites and counts the untouched files too, so the result is 14 and not 1.
    EXPECT_EQ (writeScripts (folder.get(), true), 14);
    EXPECT_TRUE (dynamics.loadFileAsString().startsWith ("-- Dynamics"));
    EXPECT_EQ (mine.loadFileAsString(), "x = 1");

    // A file that cannot be written is skipped and named; the others are still written.
    const auto blocked = folder.get().getChildFile ("Blocked");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    // A plain file in the place of the Helpers folder keeps both includes from being written,
    // which leaves 14 - 2 = 12.
    ASSERT_TRUE (blocked.getChildFile ("Helpers").replaceWithText ("a file where the folder should be"));
    ShippedFiles shipped (blocked);
    juce::StringArray failed;
    EXPECT_EQ (DefaultScripts::writeAll (shipped, ShippedFiles::Existing::replace, &failed), 12);
    EXPECT_EQ (failed, juce::StringArray ({ "Helpers/Chords", "Helpers/Scales" }));
}

// What a restore would lose: the scripts the user changed since they were written, a folder where a
// script should be among them; a script as shipped, one the user deleted and the user's own are
// not named, and looking writes nothing.
TEST (DefaultScripts, TheScriptsTheUserChangedAreNamedAndNothingIsWritten)
{
    fixtures::ScriptFolder folder;
    {
        // The scope ends this first ShippedFiles, and its record is saved by hand because writeAll
        // does not do it. The object made further down has nothing but the folder's contents and
        // that list to compare with.
        ShippedFiles shipped (folder.get());
        ASSERT_EQ (DefaultScripts::writeAll (shipped, ShippedFiles::Existing::replaceUnchanged), 14);
        ASSERT_TRUE (folder.get().getChildFile (ShippedFiles::shippedListName).replaceWithText (shipped.toText()));
    }

    ASSERT_TRUE (folder.get().getChildFile ("Dynamics.lua").appendText ("\n-- my own line\n"));
    ASSERT_TRUE (folder.get().getChildFile ("Helpers/Scales.lua").replaceWithText ("-- mine"));
    ASSERT_TRUE (folder.get().getChildFile ("Machine Gun.lua").deleteFile());
    ASSERT_TRUE (folder.get().getChildFile ("Fixed Velocity.lua").deleteFile());
    ASSERT_TRUE (folder.get().getChildFile ("Fixed Velocity.lua").createDirectory().wasOk());
    folder.write ("Mine.lua", "x = 1");

    const ShippedFiles shipped (folder.get());
    // The order is checked too and is not alphabetical: Fixed Velocity comes after the helper.
    EXPECT_EQ (DefaultScripts::findChanged (shipped),
               juce::StringArray ({ "Dynamics", "Helpers/Scales", "Fixed Velocity" }));
    EXPECT_FALSE (folder.get().getChildFile ("Machine Gun.lua").exists());
}

TEST (DefaultScripts, EveryMachineLoadsWithItsDescriptionLinkAndWidgets)
{
    const struct
    {
        const char* name;
        const char* description;
        // Each entry is split at its last equals sign. The long text of Palm Mute Dynamics has
        // nothing after the sign, which stands for a widget that shows its own name.
        std::vector<const char*> parameters; // name=shown text
    } cases[] = {
        { "Auto Mod Wheel",
          "This example machine will act as it was constantly moving the mod wheel on a MIDI controller for any given "
          "CC "
          "value",
          { "cc=1", "amount=20", "freq=4" } },
        { "Auto Vibrato", "This example machine will create an auto-vibrato effect", { "cents=20", "freq=4" } },
        { "Add Bass Note",
          "This example machine will add a note one octave lower for any played note.",
          { "velocity_multiplier=0.5" } },
        { "Harmonizer",
          "This example machine will create chord harmonies from single notes in a given major key",
          { "major_key=C" } },
        { "Machine Gun",
          "This example machine will fire notes at a specified tempo and velocity decay",
          { "bpm=720", "decay=1" } },
        { "Palm Mute Dynamics",
          "This example machine will send out control change events to respond to palm mutes.",
          { "This MIDI Machine will send out a MIDI CC envelope that reflects the brighness of your guitar picking. "
            "You "
            "can use it to make your synth react to palm mutes or different pick positions.=",
            "cc=7", "amount=1", "inverse=No" } },
        { "Dynamics",
          "This example machine will send out control change streams to respond to brightness and loudness dynamics.",
          { "loudness_cc=7", "loudness_amount=1", "loudness_inverse=No", "brightness_cc=1", "brightness_amount=1",
            "brightness_inverse=No" } },
        { "Scale Filter",
          "This example machine will filter out any note not in a given scale",
          { "root=C", "scale=Major" } },
        { "Channel Select", "Redirect all MIDI output to a given MIDI channel.", { "new_channel=2" } },
        { "Channel Split",
          "Redirect all MIDI output to a given MIDI channel. Play two instruments at once on low and high strings.",
          { "split_pitch=50", "lows_channel=1", "highs_channel=2" } },
        { "Lowest note in bassrange", "Autobass - play lowest note only", { "Highest=100" } },
        { "Fixed Velocity", "Fix any note into a solid velocity", { "velocity=1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DefaultMachine rig (c.name);
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        auto& m = *rig.machine;

        EXPECT_EQ (m.getName(), c.name);
        EXPECT_EQ (m.description, c.description);
        EXPECT_EQ (m.link, DefaultScriptTexts::machinesPage);
        ASSERT_EQ (m.getNumParameters(), (int) c.parameters.size());

        for (int i = 0; i < m.getNumParameters(); ++i)
        {
            const juce::String expected (c.parameters[(size_t) i]);
            const auto name = expected.upToLastOccurrenceOf ("=", false, false);
            const auto shown = expected.fromLastOccurrenceOf ("=", false, false);
            EXPECT_EQ (m.getParameterName (i), name);
            EXPECT_EQ (m.getParameterText (i), shown.isEmpty() ? name : shown) << name; // a text shows itself
        }

        EXPECT_TRUE (fixtures::consoleOf (*m.getAPI()).isEmpty());
    }
}

//==============================================================================
TEST (DefaultScripts, TheHarmonizerAddsTheChordOfEachDegreeOfTheKey)
{
    DefaultMachine rig ("Harmonizer");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    const struct
    {
        // Keys count from 1 at C, so 2 is C# and 8 is G. The chord is built on the played note and
        // takes its kind from that note's degree: B is degree 7 of C and gives the diminished 71,
        // 71 + 3 and 71 + 6. A pitch outside the key goes through alone.
        double key;
        int pitch;
        std::vector<int> played;
    } cases[] = {
        { 1, 60, { 60, 64, 67 } }, // C: degree 1, major
        { 1, 62, { 62, 65, 69 } }, // D: degree 2, minor
        { 1, 65, { 65, 69, 72 } }, // F: degree 4, major
        { 1, 69, { 69, 72, 76 } }, // A: degree 6, minor
        { 1, 71, { 71, 74, 77 } }, // B: degree 7, diminished
        { 1, 61, { 61 } },         // C#: not in C major
        { 2, 61, { 61, 65, 68 } }, // in C# major it is the root
        { 8, 66, { 66, 69, 72 } }, // F# is the seventh degree of G major
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << ", pitch " << c.pitch);
        rig.set ("major_key", c.key);
        EXPECT_EQ (pitchesOf (rig.block ({ note (1, c.pitch, 1) })), c.played);
        EXPECT_TRUE (rig.block ({}).empty()) << "the note's end ends its chord";
    }
}

TEST (DefaultScripts, FixedVelocityStartsEveryNoteWithTheKnobsVelocity)
{
    DefaultMachine rig ("Fixed Velocity");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    // The first case lowers the level and the second raises it, so neither an upper nor a lower
    // limit could pass for a fixed value. 1 and 127 are the lowest and highest velocities a
    // sounding note-on can carry.
    for (const auto [knob, played, sent] :
         { std::tuple { 1.0, 100.0f, 1.0f }, std::tuple { 90.0, 20.0f, 90.0f }, std::tuple { 127.0, 127.0f, 127.0f } })
    {
        rig.set ("velocity", knob);
        const auto& out = rig.block ({ note (1, 40, 1, played) });
        ASSERT_EQ (pitchesOf (out), (std::vector<int> { 40 }));
        EXPECT_EQ (out[0].levelHistory.latest(), sent);
        EXPECT_TRUE (rig.block ({}).empty()) << "the end passes";
    }
}

TEST (DefaultScripts, LowestNoteInBassRangePlaysOnlyTheLowestNoteHeld)
{
    DefaultMachine rig ("Lowest note in bassrange");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    EXPECT_EQ (pitchesOf (rig.block ({ note (1, 45, 1) })), (std::vector<int> { 45 }));
    // 40 takes over although 45 is still held: the lower note silences the one that was playing.
    EXPECT_EQ (pitchesOf (rig.block ({ note (1, 45, 2), note (1, 40, 1) })), (std::vector<int> { 40 }));
    EXPECT_EQ (pitchesOf (rig.block ({ note (1, 45, 3), note (1, 40, 2), note (1, 50, 1) })),
               (std::vector<int> { 40 }));
    EXPECT_TRUE (rig.block ({ note (1, 45, 4), note (1, 50, 2) }).empty()) << "the lowest ended; higher notes wait";
    // A note is judged when it starts, against what is playing and not against what is held.
    // Nothing sounds here, so 52 starts, although the lower 45 and 50 are still down.
    EXPECT_EQ (pitchesOf (rig.block ({ note (1, 45, 5), note (1, 50, 3), note (1, 52, 1) })),
               (std::vector<int> { 52 }));
    EXPECT_TRUE (rig.block ({}).empty());

    rig.set ("Highest", 44);
    EXPECT_TRUE (rig.block ({ note (1, 45, 1) }).empty()) << "above the highest pitch";
    EXPECT_EQ (pitchesOf (rig.block ({ note (1, 45, 2), note (1, 38, 1) })), (std::vector<int> { 38 }));
}

TEST (DefaultScripts, ChannelSplitSendsLowAndHighStringsOnTheirChannels)
{
    DefaultMachine rig ("Channel Split");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    // split_pitch is 50 by default, so 45 counts as low and 55 as high. out is a copy, since it is
    // filled again further down.
    auto out = rig.block ({ note (1, 45, 1), note (1, 55, 1, 100.0f, 55.25f) });
    EXPECT_EQ (keysOfNotes (out), (std::vector<NoteKey> { { 1, 45 }, { 2, 55 } }));
    EXPECT_FLOAT_EQ (out[1].currentPitch(), 55.25f) << "the bend follows the note";
    EXPECT_TRUE (rig.block ({}).empty());

    rig.set ("split_pitch", 40);
    rig.set ("lows_channel", 5);
    rig.set ("highs_channel", 9);
    // 45 was low at the old split and is high now that the split is 40. It is played on channel 3
    // and comes out on 9: the pitch picks the output channel.
    out = rig.block ({ note (1, 38, 1), note (3, 45, 1) });
    EXPECT_EQ (keysOfNotes (out), (std::vector<NoteKey> { { 5, 38 }, { 9, 45 } }));
}

TEST (DefaultScripts, ChannelSelectSendsNotesBendsAndControllersOnOneChannel)
{
    DefaultMachine rig ("Channel Select");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    const auto& out = rig.block ({ note (1, 40, 1, 100.0f, 40.5f), note (4, 47, 1) },
                                 { juce::MidiMessage::controllerEvent (1, 7, 99) });
    // Notes from channels 1 and 4 both end up on 2. The low half of the status byte 0xb1 below is
    // the channel less one, so the controller has moved to channel 2 as well.
    EXPECT_EQ (keysOfNotes (out), (std::vector<NoteKey> { { 2, 40 }, { 2, 47 } }));
    EXPECT_FLOAT_EQ (out[0].currentPitch(), 40.5f);
    EXPECT_EQ (rig.midiOut(), (std::vector<std::vector<int>> { { 0xb1, 7, 99 } }));
}

TEST (DefaultScripts, AddBassNoteAddsTheOctaveBelowOnChannelOne)
{
    DefaultMachine rig ("Add Bass Note");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    const auto& out = rig.block ({ note (3, 52, 1, 100.0f) });
    // The played note moves from channel 3 to 1 too, and comes ahead of the added one, 12
    // semitones lower.
    EXPECT_EQ (keysOfNotes (out), (std::vector<NoteKey> { { 1, 52 }, { 1, 40 } }));
    EXPECT_EQ (out[0].levelHistory.latest(), 100.0f);
    EXPECT_EQ (out[1].levelHistory.latest(), 50.0f);
    EXPECT_TRUE (rig.block ({}).empty());

    // 1.5 * 100 is 150, which is limited to 127, the highest MIDI velocity.
    rig.set ("velocity_multiplier", 1.5);
    EXPECT_EQ (rig.block ({ note (1, 52, 1, 100.0f) })[1].levelHistory.latest(), 127.0f);
}

TEST (DefaultScripts, ScaleFilterLetsOnlyTheScalesNotesThrough)
{
    DefaultMachine rig ("Scale Filter");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    const struct
    {
        double root, scale;
        // Roots and scales count from 1. With root 2 the scale starts at 61, and 60 belongs to it
        // as the seventh degree, 11 semitones above the C# below.
        std::vector<int> through; // of the pitches 60 to 66
    } cases[] = {
        { 1, 1, { 60, 62, 64, 65 } },              // C major
        { 2, 1, { 60, 61, 63, 65, 66 } },          // C# major (with B#, which is C)
        { 1, 16, { 60, 63, 65, 66 } },             // C blues
        { 1, 17, { 60, 61, 62, 63, 64, 65, 66 } }, // chromatic
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.root << " " << c.scale);
        rig.set ("root", c.root);
        rig.set ("scale", c.scale);
        std::vector<TrackedNote> notes;
        for (int p = 60; p <= 66; ++p)
            notes.push_back (note (1, p, 1));
        EXPECT_EQ (pitchesOf (rig.block (notes)), c.through);
        EXPECT_TRUE (rig.block ({}).empty());
    }

    EXPECT_EQ (rig.machine->getParameterText (1), "Chromatic");
}

TEST (DefaultScripts, EveryScaleAndChordOfTheHelpersHoldsTheNotesItsNameSays)
{
    // What each name means, in semitones above the root, written from music theory and not from
    // the helpers.
    const std::map<juce::String, std::vector<int>> meanings {
        { "Major", { 0, 2, 4, 5, 7, 9, 11 } },
        { "Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } },
        { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 } },
        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Locrian", { 0, 1, 3, 5, 6, 8, 10 } },
        { "Diminished", { 0, 2, 3, 5, 6, 8, 9, 11 } },
        { "Augmented", { 0, 3, 4, 7, 8, 11 } },
        { "Spanish", { 0, 1, 3, 4, 5, 6, 8, 10 } },
        { "Flamenco", { 0, 1, 3, 4, 5, 7, 8, 10 } },
        { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },
        { "Lydian Minor", { 0, 2, 4, 6, 7, 8, 10 } },
        { "Lydian Augmented", { 0, 2, 4, 6, 8, 9, 11 } },
        { "Lydian Dominant", { 0, 2, 4, 6, 7, 9, 10 } },
        { "Blues", { 0, 3, 5, 6, 7, 10 } },
        { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    };
    const std::map<juce::String, std::vector<int>> chordMeanings {
        { "Major", { 0, 4, 7 } },
        { "Minor", { 0, 3, 7 } },
        { "Diminished", { 0, 3, 6 } },
    };

    {
        DefaultMachine rig ("Scale Filter");
        ASSERT_NE (rig.machine, nullptr) << rig.error;
        const int scaleIndex = rig.parameterIndex ("scale");
        std::set<juce::String> seen;

        // A scale is looked up by the name the machine shows, so its place in the helper's list
        // does not matter. The loop goes as far as the table above has entries: a scale added at
        // the end of the helper's list is not reached until it has an entry there.
        for (int scale = 1; scale <= (int) meanings.size(); ++scale)
        {
            // Root 1 is C, so 60 is the root and pitch - 60 the distance above it.
            rig.set ("root", 1);
            rig.set ("scale", scale);
            const auto name = rig.machine->getParameterText (scaleIndex);
            SCOPED_TRACE (name);
            ASSERT_EQ (meanings.count (name), 1u) << "a scale of an unknown name";
            seen.insert (name);

            std::vector<TrackedNote> octave;
            for (int p = 60; p < 72; ++p)
                octave.push_back (note (1, p, 1));
            std::vector<int> offsets;
            for (const int pitch : pitchesOf (rig.block (octave)))
                offsets.push_back (pitch - 60);
            EXPECT_EQ (offsets, meanings.at (name));
            EXPECT_TRUE (rig.block ({}).empty());
        }

        // seen is a set, so two scales with the same name would leave it smaller than the table.
        EXPECT_EQ (seen.size(), meanings.size()) << "every name once";
    }

    // A machine of the test's own plays each chord of the helpers on the note it hears.
    fixtures::ScriptFolder scripts;
    scripts.write ("Helpers/Chords.lua", DefaultScriptTexts::chords);
    // List offers the chord names as choices for the variable chord, which the test sets as
    // parameter 0. OnNote plays the chosen chord's offsets on top of the pitch it hears; the
    // played note itself comes from the offset 0.
    scripts.write ("Chord Player.lua", R"lua(Include("Helpers/Chords.lua")
chord = 1
function OnStart(info)
    List("chord", 0, table.unpack(ChordNames))
end
function OnNote(channel, pitch, velocity)
    for i = 1, #Chords[chord] do
        Note(channel, pitch + Chords[chord][i], velocity)
    end
end
)lua");
    ModuleContext context;
    context.userFolder = [&] (const juce::String& key) { return key == "MIDIMachines" ? scripts.get() : juce::File(); };
    juce::PluginDescription description;
    description.pluginFormatName = "MidiMachine";
    description.fileOrIdentifier = "Chord Player.lua";
    juce::String error;
    // This has to stay in scope while the chords are played, since player is a plain pointer to
    // the same object.
    const auto module = getModuleRegistry().create (description, context, false, error);
    auto* player = dynamic_cast<LuaMidiProcessor*> (module.get());
    ASSERT_NE (player, nullptr) << error;

    TarvexFrame input;
    input.frameDuration = frameMs;
    juce::AudioBuffer<float> audio;

    for (int chord = 1; chord <= (int) chordMeanings.size(); ++chord)
    {
        player->setParameter (0, chord);
        const auto name = player->getParameterText (0);
        SCOPED_TRACE (name);
        ASSERT_EQ (chordMeanings.count (name), 1u) << "a chord of an unknown name";

        input.notes = { note (1, 71, 1) };
        player->process (audio, &input);
        std::vector<int> offsets;
        for (const int pitch : pitchesOf (player->outputFrame.notes))
            offsets.push_back (pitch - 71);
        EXPECT_EQ (offsets, chordMeanings.at (name));

        input.notes.clear();
        player->process (audio, &input);
    }
}

TEST (DefaultScripts, MachineGunStrikesHeldNotesAgainAtItsTempo)
{
    DefaultMachine rig ("Machine Gun");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    // The factor of 0.5 makes the strikes die out within the 140 blocks; a factor of 1 would not
    // lower the level.
    rig.set ("decay", 0.5);

    // 720 strikes a minute: every 83.3 ms, a new strike after 15 frames of 5.8 ms.
    std::vector<int> strikes;
    std::vector<float> velocities;
    for (int age = 1; age <= 140; ++age)
    {
        const auto& out = rig.block ({ note (1, 40, age, 100.0f) });
        // Age 1 in the output marks a strike; the input note has age 1 in the first block alone.
        if (! out.empty() && out[0].frames == 1)
        {
            strikes.push_back (age);
            velocities.push_back (out[0].levelHistory.latest());
        }
    }

    // 14 frames last 81.2 ms, short of 83.3, and 15 last 87, so a strike comes every 15 blocks.
    EXPECT_EQ (strikes, (std::vector<int> { 1, 16, 31, 46, 61, 76, 91 }));
    // Each level is the whole part of half the one before: 25 gives 12, and 1 would give 0, so
    // there is no strike at age 106.
    EXPECT_EQ (velocities, (std::vector<float> { 100, 50, 25, 12, 6, 3, 1 }));
    EXPECT_TRUE (rig.block ({ note (1, 40, 141) }).empty()) << "the strikes died away";
}

TEST (DefaultScripts, AutoModWheelAndAutoVibratoSwingWithTheNotesDuration)
{
    DefaultMachine wheel ("Auto Mod Wheel");
    DefaultMachine vibrato ("Auto Vibrato");
    ASSERT_NE (wheel.machine, nullptr) << wheel.error;
    ASSERT_NE (vibrato.machine, nullptr) << vibrato.error;

    // 60 blocks reach 59 * 5.8 = 342.2 ms, about 1.37 turns at the default of 4 a second, so both
    // halves of the swing are covered.
    for (int age = 1; age <= 60; ++age)
    {
        SCOPED_TRACE (age);
        const double duration = (age - 1) * (double) frameMs; // what OnFrame sees, in ms
        const double swing = std::sin (duration / 1000 * 4 * 2 * juce::MathConstants<double>::pi);

        wheel.block ({ note (2, 40, age) });
        // With amount 20 the controller moves 12.8 either way around 63, which is 50 to 75 after
        // the fraction is cut off. The message goes out on the note's own channel 2, as 0xb1.
        EXPECT_EQ (wheel.midiOut(),
                   (std::vector<std::vector<int>> { { 0xb1, 1, (int) std::trunc (63 + 64 * swing * 20 / 100) } }));

        const auto& out = vibrato.block ({ note (2, 40, age) });
        ASSERT_EQ (out.size(), 1u);
        // 20 cents are 0.2 semitones. The output pitch is a float, hence the tolerance.
        EXPECT_NEAR (out[0].currentPitch(), 40.0 + swing * 20 / 100, 1e-5);
    }
}

TEST (DefaultScripts, PalmMuteDynamicsAndDynamicsSendTheNotesBrightnessAndLoudness)
{
    const auto playedNote = [] (int age, float brightness, float loudness) {
        auto n = note (1, 40, age);
        n.brightness = brightness;
        n.loudness = loudness;
        return n;
    };

    DefaultMachine palm ("Palm Mute Dynamics");
    ASSERT_NE (palm.machine, nullptr) << palm.error;

    const struct
    {
        // inverse is 1 for No and 2 for a value turned round. The brightness is multiplied by
        // amount and 127, then turned round, then limited: 2 * 0.9 * 127 is 228.6, and 127 less
        // that is below 0, so 0 is sent. Turning it round first would give 0.1 * 2 * 127, about
        // 25.
        double inverse, amount;
        float brightness;
        int sent;
    } cases[] = {
        { 1, 1.0, 0.25f, 31 }, { 1, 1.0, 0.9f, 114 }, { 1, 2.0, 0.9f, 127 },
        { 2, 1.0, 0.25f, 95 }, { 2, 2.0, 0.9f, 0 },   { 1, 1.0, 0.0f, 0 },
    };

    // The age runs on through the cases, so they are one long note whose settings change while it
    // sounds.
    int age = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inverse << " " << c.amount << " " << c.brightness);
        palm.set ("inverse", c.inverse);
        palm.set ("amount", c.amount);
        palm.block ({ playedNote (++age, c.brightness, 0.0f) });
        EXPECT_EQ (palm.midiOut(), (std::vector<std::vector<int>> { { 0xb0, 7, c.sent } }));
    }

    DefaultMachine dynamics ("Dynamics");
    ASSERT_NE (dynamics.machine, nullptr) << dynamics.error;
    dynamics.block ({ playedNote (1, 0.5f, 0.25f) });
    // 0.25 * 127 is 31.75 and 0.5 * 127 is 63.5, both cut to whole numbers. Loudness is sent ahead
    // of brightness.
    EXPECT_EQ (dynamics.midiOut(), (std::vector<std::vector<int>> { { 0xb0, 7, 31 }, { 0xb0, 1, 63 } }));
    dynamics.set ("loudness_inverse", 2);
    dynamics.set ("brightness_cc", 74);
    dynamics.block ({ playedNote (2, 0.5f, 0.25f) });
    EXPECT_EQ (dynamics.midiOut(), (std::vector<std::vector<int>> { { 0xb0, 7, 95 }, { 0xb0, 74, 63 } }));
}

TEST (DefaultScripts, EveryMachinePlaysBlocksWithoutAllocatingFromTheFirstOn)
{
    // Six notes restarting every few blocks, with bends, brightness and a controller now and then.
    constexpr int performanceBlocks = 48;
    // Built ahead of the measuring, as filling these vectors allocates.
    std::vector<std::vector<TrackedNote>> performance;
    for (int block = 0; block < performanceBlocks; ++block)
    {
        performance.emplace_back();
        for (int i = 0; i < 6; ++i)
        {
            // The keys repeat with different periods, from 8 blocks for the first to 23 for the
            // last, so their strikes fall on different blocks. Age 1 comes back when the remainder
            // is 0, which strikes the key again without an empty block in between. The bend stays
            // within 0.2 semitones.
            auto n = note (1 + i % 2, 40 + 5 * i, 1 + (block + i) % (8 + 3 * i), 60.0f + (float) i,
                           40.0f + 5.0f * (float) i + 0.2f * std::sin ((float) block));
            n.brightness = 0.1f * (float) i;
            n.loudness = 0.5f;
            performance.back().push_back (n);
        }
    }

    for (const auto& name : machineNames)
    {
        SCOPED_TRACE (name);
        DefaultMachine rig (name);
        ASSERT_NE (rig.machine, nullptr) << rig.error;

        const auto play = [&] (int block) {
            // The index wraps, so the 1000 blocks go round the 48 prepared ones. In the same way
            // block % 128 keeps the controller's value within 0 to 127.
            rig.input.notes = performance[(size_t) (block % performanceBlocks)];
            rig.input.midi.clear();
            if (block % 5 == 0)
                rig.input.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, block % 128), 0);
            rig.machine->process (rig.audio, &rig.input);
        };

        long allocations = 0;
        // There is no warm-up as in the velocity stage's test: the very first block is measured
        // too.
        for (int block = 0; block < 1000; ++block)
        {
            {
                // The inner scope ends the guard before releaseRetired, so heap work done between
                // the blocks is not counted.
                AllocationGuard guard;
                play (block);
                allocations += guard.allocations();
            }
            rig.machine->releaseRetired();
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_TRUE (fixtures::consoleOf (*rig.machine->getAPI()).isEmpty());
    }
}

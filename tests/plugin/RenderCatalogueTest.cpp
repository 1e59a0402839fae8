// The module catalogue as a user meets it through the renderer, with a home holding an SFZ bank, a
// script, and a cabinet and a reverb folder chosen in the settings: --list-modules prints the six
// lists in their order, each module with every field of its description, the folders' modules
// after the built-in ones; and choosing "Delay" for the amp slot changes the audio the example
// makes against a "Direct" amp.

#include "../support/SfzBankFixtures.h"
#include "RenderRunner.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace render;

void writeResponse (const juce::File& file)
{
    fixtures::SineWav decay;
    decay.frames = 2000;
    decay.rate = 44100.0;
    decay.hz = 100.0;
    file.getParentDirectory().createDirectory();
    fixtures::writeSineWav (file, decay);
}

// Prepares one home and runs the renderer three times for the whole suite: once for the module
// list and once for each amp. The tests only compare these shared results, so they don't depend on
// the order they run in.
class RenderCatalogue : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new juce::File (makeTemporaryFolder ("render-catalogue-home"));
        const auto user = userFolderOf (*home);

        fixtures::SineWav sine;
        user.getChildFile ("SampleBanks/Sines").createDirectory();
        fixtures::writeSineWav (user.getChildFile ("SampleBanks/Sines/sine.wav"), sine);
        // The sample is named relative to the SFZ file, so the two must lie in the same folder.
        user.getChildFile ("SampleBanks/Sines/Sines.sfz").replaceWithText ("<region> sample=sine.wav\n");
        user.getChildFile ("MIDIMachines").createDirectory();
        // The machine is listed under the file's name without its extension, "Octave". The script
        // itself plays each note twelve semitones higher.
        user.getChildFile ("MIDIMachines/Octave.lua")
            .replaceWithText ("function OnNote (c, p, v) Note (c, p + 12, v) end\n");
        writeResponse (home->getChildFile ("cabinets/Small Box.wav"));
        writeResponse (home->getChildFile ("reverbs/Big Room.wav"));

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // The settings have to be on the disk before the first renderer starts, because that is
        // where it reads the two folders from; hence the explicit save below.
        juce::PropertiesFile settings (user.getChildFile (PELVANORE_PRODUCT_NAME ".settings"), options);
        settings.setValue ("cabinets", home->getChildFile ("cabinets").getFullPathName());
        settings.setValue ("reverbs", home->getChildFile ("reverbs").getFullPathName());
        settings.saveIfNeeded();

        list = new Render (runRenderer ({ "--list-modules" }, false, *home));

        const auto example = exampleRecording.getFullPathName();
        audio = new std::map<juce::String, juce::AudioBuffer<float>>();
        // The two renders differ only in the amp chosen, so a difference between their audio comes
        // from that slot.
        for (const auto* amp : { "Direct", "Delay" })
        {
            const auto file = home->getChildFile (juce::String (amp) + ".wav");
            const auto render = runRenderer (
                { "--slot", juce::String ("amp=") + amp, "--audio", file.getFullPathName(), example }, false, *home);
            // An expectation rather than an assertion, so a failed render is reported and the
            // other one is still made.
            EXPECT_EQ (render.exitCode, 0) << render.err;
            double rate = 0.0;
            (*audio)[amp] = readAudioFile (file, rate);
        }
    }

    static void TearDownTestSuite()
    {
        delete list;
        delete audio;
        // The folder goes before the File object that holds its path.
        home->deleteRecursively();
        delete home;
    }

    /** The lines of a list, after its heading, with the leading blanks taken off. */
    static juce::StringArray entriesOf (const juce::String& heading)
    {
        // Finds the line that starts with the heading followed by " (", then takes lines for as
        // long as they are indented by two blanks. When the heading isn't there, the first loop
        // runs to the end and the result is empty, which the comparing test reports as a mismatch.
        juce::StringArray lines, entries;
        lines.addLines (list->out);
        int i = 0;
        while (i < lines.size() && ! lines[i].startsWith (heading + " ("))
            ++i;
        for (++i; i < lines.size() && lines[i].startsWith ("  "); ++i)
            entries.add (lines[i].substring (2));
        return entries;
    }

    // The name is the first of the tab-separated fields of an entry.
    static juce::StringArray namesOf (const juce::String& heading)
    {
        juce::StringArray names;
        for (const auto& entry : entriesOf (heading))
            names.add (entry.upToFirstOccurrenceOf ("\t", false, false));
        return names;
    }

    // Set by SetUpTestSuite before the first test and freed after the last; pointers, so that
    // nothing is built before the suite starts.
    static juce::File* home;
    static Render* list;
    static std::map<juce::String, juce::AudioBuffer<float>>* audio;
};

juce::File* RenderCatalogue::home = nullptr;
Render* RenderCatalogue::list = nullptr;
std::map<juce::String, juce::AudioBuffer<float>>* RenderCatalogue::audio = nullptr;

// The time field of a description, in milliseconds since 1970. JUCE counts months from 0, so this
// is 1 February at 01:01, and it is local time: the expected figure changes with the machine's
// time zone.
juce::String builtInTime (int year)
{
    return juce::String (juce::Time (year, 1, 1, 1, 1, 0, 0, true).toMilliseconds());
}
} // namespace

TEST_F (RenderCatalogue, ListsTheSixListsInTheirOrderWithTheFoldersModulesLast)
{
    ASSERT_EQ (list->exitCode, 0) << list->err;

    juce::StringArray headings;
    juce::StringArray lines;
    lines.addLines (list->out);
    // A heading is a line that isn't empty, isn't indented and isn't the "#" line naming the
    // columns. Its name ends before the " (".
    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith (" ") && ! line.startsWith ("#"))
            headings.add (line.upToFirstOccurrenceOf (" (", false, false));
    EXPECT_EQ (headings,
               juce::StringArray ({ "instruments", "effects", "cabinets", "reverbs", "MIDI machines", "tools" }));

    EXPECT_EQ (namesOf ("instruments"),
               juce::StringArray ({ "MDA E-Piano", "MDA Piano", "JX10 AM Synth", "DX10 FM Synth", "Sines (SFZ)" }));
    // Only the last eight effects are compared, whatever comes before them. The pointer arithmetic
    // needs a list of at least eight.
    const auto effects = namesOf ("effects");
    EXPECT_EQ (juce::StringArray (effects.end() - 8, 8),
               juce::StringArray ({ "Direct", "Tube Amp", "Solid State Amp", "VD1 Overdrive", "VS9 Screamer", "Chorus",
                                    "Delay", "Flanger" }));
    EXPECT_EQ (
        namesOf ("cabinets"),
        juce::StringArray ({ "Cabinet 1 (1_1801053456648607582)", "Cabinet 2 (1_1681741292344781854)",
                             "Cabinet 3 (1_3756670761186685747)", "Cabinet 4 (1_3198799312243377214)",
                             "Cabinet 5 (1_7208130393260858084)", "Cabinet 6 (1_2352597776958060087)", "Small Box" }));
    EXPECT_EQ (namesOf ("reverbs"), juce::StringArray ({ "Reverb", "Big Room" }));
    // The built-in machines, then the folder's scripts by name: the examples a first run writes and
    // the test's own "Octave".
    EXPECT_EQ (namesOf ("MIDI machines"),
               juce::StringArray ({ "Bassline", "Transposer", "Sustain", "Arpeggiator", "Add Bass Note",
                                    "Auto Mod Wheel", "Auto Vibrato", "Channel Select", "Channel Split", "Dynamics",
                                    "Fixed Velocity", "Harmonizer", "Lowest note in bassrange", "Machine Gun", "Octave",
                                    "Palm Mute Dynamics", "Scale Filter" }))
        << namesOf ("MIDI machines").joinIntoString (", ");
    EXPECT_EQ (namesOf ("tools"),
               juce::StringArray ({ "Poly Tuner", "Chord Wheel", "Keyboard", "Waveform", "MIDI Monitor" }));
}

TEST_F (RenderCatalogue, PrintsEveryFieldOfEachDescription)
{
    ASSERT_EQ (list->exitCode, 0) << list->err;
    // The text ends with a tab, so further columns must follow; their names aren't checked.
    EXPECT_TRUE (
        list->out.startsWith ("# name\tformat\tcategory\tdescriptive name\tmaker\tversion\tfile or identifier\t"));

    const auto userFolder = userFolderOf (*home);
    const juce::String effectSlots = "instrument-effect, stomp-effect, amp, amp-effect, master-effect";
    // A multimap, because "effects" is checked with two entries. Each value is a whole line as
    // entriesOf gives it, with its fields separated by tabs.
    const std::multimap<juce::String, juce::String> expected {
        { "instruments", "MDA Piano\tBuilt-in\tSynths\tPiano\tPelvanore\t1.0\tMDA Piano\t" + builtInTime (2016)
                             + "\t0\t0\tinstrument\t0/2\t-\tinstrument" },
        { "effects", "Tube Amp\tBuilt-in\tEffects\tTube Amp\tPelvanore\t1.0\tTube Amp\t" + builtInTime (2015)
                         + "\t0\t4\t-\t2/2\t-\t" + effectSlots },
        { "cabinets",
          "Cabinet 1 (1_1801053456648607582)\tBuilt-in\tCabinet\tCabinet 1\tPelvanore\t1.0\t1_1801053456648607582\t"
              + builtInTime (2015) + "\t0\t2\t-\t2/2\t-\tamp-cabinet, reverb-cabinet" },
        { "reverbs", "Big Room\tReverb\tReverb\tBig Room\tPelvanore\t1.0\t"
                         + home->getChildFile ("reverbs/Big Room.wav").getFullPathName() + "\t" + builtInTime (2016)
                         + "\t0\t100\t-\t2/2\t-\treverb" },
        { "MIDI machines", "Octave\tMidiMachine\tMidiMachine\tOctave\tPelvanore\t1.0\t"
                               + userFolder.getChildFile ("MIDIMachines/Octave.lua").getFullPathName() + "\t"
                               + builtInTime (2015)
                               + "\t0\t0\t-\t0/0\t-\tmidimachine1, midimachine2, midimachine3, midimachine4" },
        { "tools", "Keyboard\tMidiMachine\tMidiMachine\tKeyboard\tPelvanore\t1.0\tKeyboard\t" + builtInTime (2015)
                       + "\t0\t0\t-\t0/0\t-\ttool" },
        // Entries of one slot only name that slot alone, though their list serves five.
        { "effects", "Varu Dorezizoz\tNHX\tNHX\t\tPelvanore\t1.0\tVaru Dorezizoz\t" + builtInTime (2015)
                         + "\t0\t4\t-\t2/2\t-\tstomp-effect" },
    };

    // Runs in the alphabetical order of the headings, not in the order written above, so the trace
    // names the list a failure belongs to.
    for (const auto& [heading, line] : expected)
    {
        SCOPED_TRACE (heading);
        // Compares the complete line, so one differing field fails it; the message then prints the
        // whole list to compare with.
        EXPECT_TRUE (entriesOf (heading).contains (line)) << entriesOf (heading).joinIntoString ("\n");
    }

    // The fifth instrument, after the four built-in ones. JUCE gives an empty string for an index
    // past the end, so a shorter list fails the check below instead of crashing. The comparison
    // stops at the bank's path and leaves the later fields open.
    const auto bank = entriesOf ("instruments")[4];
    EXPECT_TRUE (bank.startsWith ("Sines (SFZ)\tSFZ\tSynths\tSFZ Sampler\tPelvanore\t1.0\t"
                                  + userFolder.getChildFile ("SampleBanks/Sines/Sines.sfz").getFullPathName()))
        << bank;
}

TEST_F (RenderCatalogue, ChoosingDelayForTheAmpSlotChangesTheAudio)
{
    // Looking up a missing render would add an empty buffer, which the length check below catches.
    const auto& direct = (*audio)["Direct"];
    const auto& delay = (*audio)["Delay"];
    ASSERT_GT (direct.getNumSamples(), 0);
    // Equal lengths let the loop read both buffers with one index.
    ASSERT_EQ (delay.getNumSamples(), direct.getNumSamples());

    double difference = 0.0;
    int notFinite = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < delay.getNumSamples(); ++i)
        {
            // Counted apart from the difference, since std::max keeps its first argument when the
            // second is NaN, and such samples would otherwise go unseen.
            notFinite += std::isfinite (delay.getSample (c, i)) ? 0 : 1;
            difference = std::max (difference, (double) std::abs (delay.getSample (c, i) - direct.getSample (c, i)));
        }

    EXPECT_EQ (notFinite, 0);
    // One hundredth of full scale, far above what rounding alone could make.
    EXPECT_GT (difference, 0.01);
    // The "Direct" render must itself be heard; against a silent one, any sound from "Delay" would
    // pass as a change.
    EXPECT_GT (direct.getMagnitude (0, direct.getNumSamples()), 0.01f);
}

// An SFZ bank of the user's own through the renderer, as a user meets it: the bank lies in a
// sub-folder of "SampleBanks" with its sine samples (looped in their sampler chunk), the module
// list shows it, --slot puts it into the instrument slot, and a script machine turns the
// example's notes into loud A4s (69) and soft B4s (71) by turns, each played by its velocity
// layer. What comes out: every A4 at 440 Hz within two cents, long notes sounding long after their 0.1 s sample ended, the release region's
// 330 Hz after each A4's note-off, and each B4 cutting the A4 before it (its exclusive group),
// which a bank without off_by does not.

#include "../support/Fundamental.h"
#include "../support/SfzBankFixtures.h"
#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace
{
using namespace render;

// Odd notes become loud A4s (69, velocity 100), even ones soft B4s (71, velocity 30); their ends
// follow.
const char* const alternatingScript = "local target = {}\n"
                                      "local count = 0\n"
                                      "function OnNote (c, p, v)\n"
                                      "  if v > 0 then\n"
                                      "    count = count + 1\n"
                                      "    target[p] = (count % 2 == 1) and 69 or 71\n"
                                      "    Note (c, target[p], target[p] == 69 and 100 or 30)\n"
                                      "  else\n"
                                      "    Note (c, target[p] or 69, 0)\n"
                                      "  end\n"
                                      "end\n";

// A4 and B4 in exclusive groups, each with a soft and a loud layer of which the script plays
// one (a wrong layer would sound an octave away), and a release sound for A4.
juce::String bankText (bool exclusive)
{
    juce::String text;
    // The empty third group header ends group 2's settings, so the release region belongs to no
    // exclusive group and inherits no key range. The paths mix backslashes, slashes and letter
    // case on purpose of the test: the file on disk is Waves/A440.wav, and each spelling must find
    // it. Key 71 on a key centre of 64 plays the 440 Hz sample seven semitones up, at about 659
    // Hz, which leaves 440 Hz free for measuring what remains of the A4. The release of 2 s keeps
    // an uncut A4 ringing into the next note.
    text << "// A4 and B4 in exclusive groups, and a release sound for A4\n"
         << "<group> group=1 " << (exclusive ? "off_by=2 " : "") << "ampeg_release=2 key=69\n"
         << "<region> sample=Waves\\A440.wav lovel=64\n"
         << "<region> sample=Waves\\A440.wav hivel=63 pitch_keycenter=57\n"
         << "<group> group=2 " << (exclusive ? "off_by=1 " : "") << "ampeg_release=2 lokey=71 hikey=71\n"
         << "<region> sample=waves/a440.WAV hivel=63 pitch_keycenter=64\n"
         << "<region> sample=waves/a440.WAV lovel=64 pitch_keycenter=83\n"
         << "<group>\n"
         << "<region> sample=Waves/E330.wav key=69 trigger=release\n";
    return text;
}

// One bank's render, with the notes read back from its MIDI file and the sound from its audio
// file. The tests take their time windows from notes and turn them into positions in audio through
// rate, which stays 0 until the audio file is read.
struct SfzRender
{
    Render run;
    std::vector<Note> notes;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

class RenderSfzBank : public ::testing::Test
{
protected:
    // Runs the renderer once for the whole suite, since the tests only read the results. The banks
    // and the script must be on disk before the first run, because each run looks them up under
    // home.
    static void SetUpTestSuite()
    {
        home = new juce::File (makeTemporaryFolder ("render-home"));
        const auto user = userFolderOf (*home);
        const auto bank = user.getChildFile ("SampleBanks").getChildFile ("My Sines");
        bank.getChildFile ("Waves").createDirectory();

        fixtures::SineWav a440;
        a440.loopStart = 1000;
        a440.loopEnd = 2999;
        fixtures::writeSineWav (bank.getChildFile ("Waves/A440.wav"), a440);
        fixtures::SineWav e330;
        e330.hz = 330.0;
        fixtures::writeSineWav (bank.getChildFile ("Waves/E330.wav"), e330);
        bank.getChildFile ("Sines.sfz").replaceWithText (bankText (true));
        bank.getChildFile ("Sines Without Cut.sfz").replaceWithText (bankText (false));
        // The first region names a file that is never written and the second one that exists, so
        // one bank shows both the error and the loading that goes on after it.
        bank.getChildFile ("Broken.sfz").replaceWithText ("<region> sample=gone.wav\n<region> sample=Waves/A440.wav\n");

        user.getChildFile ("MIDIMachines").createDirectory();
        user.getChildFile ("MIDIMachines/Alternate.lua").replaceWithText (alternatingScript);

        renders = new std::map<juce::String, SfzRender>();
        list = new Render (runRenderer ({ "--list-modules" }, false, *home));
        broken = new Render (
            runRenderer ({ "--slot", "instrument=Broken (SFZ)", exampleRecording.getFullPathName() }, true, *home));

        // The two banks differ only in off_by, so a difference between their sounds comes from the
        // exclusive groups.
        for (const auto* name : { "Sines", "Sines Without Cut" })
        {
            auto& r = (*renders)[name];
            const auto audioFile = makeTemporaryFolder ("render-sfz").getChildFile ("out.wav");
            r.run = runRenderer ({ "--slot", "midimachine1=Alternate", "--slot",
                                   juce::String ("instrument=") + name + " (SFZ)", "--audio",
                                   audioFile.getFullPathName(), exampleRecording.getFullPathName() },
                                 true, *home);
            // Without a readable MIDI file the notes stay empty, and the tests' note counts then
            // fail instead of a null pointer being read here.
            if (const auto midi = readMidiFile (r.run.midiFile))
                r.notes = notesOf (*midi);
            r.audio = readAudioFile (audioFile, r.rate);
        }
    }

    static void TearDownTestSuite()
    {
        delete renders;
        delete list;
        delete broken;
        delete home;
        renders = nullptr;
        list = nullptr;
        broken = nullptr;
        home = nullptr;
    }

    static const SfzRender& get (const char* name) { return renders->at (name); }

    // Times outside the render are clamped. The upper limit is the sample count itself, so the
    // answer can serve as the end of a range but is not always an index to read. At 48000 Hz, 30
    // ms gives 1440.
    static int sampleAt (const SfzRender& r, double ms)
    {
        return juce::jlimit (0, r.audio.getNumSamples(), (int) (ms * r.rate / 1000.0));
    }

    // Measures the first channel only, looking for a tone close to hz. fromMs must not lie after
    // toMs, or the length handed on would be negative.
    static fixtures::Fundamental toneNear (const SfzRender& r, double hz, double fromMs, double toMs)
    {
        const auto from = sampleAt (r, fromMs), to = sampleAt (r, toMs);
        return fixtures::measureFundamental (r.audio.getReadPointer (0) + from, to - from, r.rate, hz);
    }

    static double levelBetween (const SfzRender& r, double fromMs, double toMs)
    {
        const auto from = sampleAt (r, fromMs), to = sampleAt (r, toMs);
        return fixtures::rms (r.audio.getReadPointer (0) + from, to - from);
    }

    // Filled by SetUpTestSuite and deleted by TearDownTestSuite, so they are valid only while the
    // suite's tests run.
    static juce::File* home;
    static Render* list;
    static Render* broken;
    static std::map<juce::String, SfzRender>* renders;
};

juce::File* RenderSfzBank::home = nullptr;
Render* RenderSfzBank::list = nullptr;
Render* RenderSfzBank::broken = nullptr;
std::map<juce::String, SfzRender>* RenderSfzBank::renders = nullptr;
} // namespace

// The two leading spaces and the tabs are part of the match, so a name must stand as a whole entry
// with its format and category, not just appear somewhere in the output.
TEST_F (RenderSfzBank, TheModuleListShowsTheBanksOfTheUsersFolder)
{
    ASSERT_EQ (list->exitCode, 0) << list->err;
    EXPECT_TRUE (list->out.contains ("  Sines (SFZ)\tSFZ\tSynths\t")) << list->out;
    EXPECT_TRUE (list->out.contains ("  Sines Without Cut (SFZ)\tSFZ\tSynths\t")) << list->out;
}

TEST_F (RenderSfzBank, TheRenderPlaysTheBankInTheInstrumentSlot)
{
    for (const auto* name : { "Sines", "Sines Without Cut" })
    {
        const auto& r = get (name);
        ASSERT_EQ (r.run.exitCode, 0) << r.run.err;
        EXPECT_TRUE (r.run.out.contains (juce::String ("rack: instrument = ") + name + " (SFZ)")) << r.run.out;
        EXPECT_EQ (r.audio.getNumChannels(), 2);
        // Asserted rather than expected, because the next two lines index the notes.
        ASSERT_EQ (r.notes.size(), 15u);
        EXPECT_EQ (r.notes[0].pitch, 69);
        EXPECT_EQ (r.notes[1].pitch, 71);
    }
}

TEST_F (RenderSfzBank, ABankWithAMissingSampleLoadsWithItsErrorAndPlaysTheRest)
{
    ASSERT_EQ (broken->exitCode, 0) << broken->err;
    // Both lines are matched as one string, so the error must follow directly on the line that
    // names the instrument.
    EXPECT_TRUE (
        broken->out.contains ("rack: instrument = Broken (SFZ)\n"
                              "rack: instrument: Couldn't load sample \"gone.wav\" (the file does not exist)\n"))
        << broken->out;

    // The plug-in's own log says it too, whoever loads the bank.
    juce::String logs;
    for (const auto& file : userFolderOf (*home).findChildFiles (juce::File::findFiles, false, "* Log *.txt"))
        logs += file.loadFileAsString();
    EXPECT_TRUE (logs.contains ("Broken.sfz: Couldn't load sample \"gone.wav\" (the file does not exist)")) << logs;
}

TEST_F (RenderSfzBank, EveryA4SoundsAt440HzWithinTwoCentsAndLongNotesOutlastTheirSample)
{
    const auto& r = get ("Sines");
    int measured = 0, long_ = 0;

    for (const auto& note : r.notes)
    {
        // The measurement skips the first 30 ms, so a note of 100 ms still leaves 70 ms to
        // measure.
        if (note.pitch != 69 || note.lengthMs() < 100.0)
            continue;

        ++measured;
        const auto found = toneNear (r, 440.0, note.startMs + 30.0, note.endMs);
        const auto cents = fixtures::centsBetween (found.hz, 440.0);
        std::cout << "A4 " << note.startMs << "-" << note.endMs << " ms: " << cents << " cents\n";
        // Two cents at 440 Hz are about 0.5 Hz.
        EXPECT_NEAR (cents, 0.0, 2.0) << note.startMs;

        // The level is taken from 150 ms on, which is 50 ms after the sample would have ended
        // without its loop. A note longer than 250 ms gives that window at least 100 ms.
        if (note.lengthMs() > 250.0)
        {
            ++long_;
            EXPECT_GT (levelBetween (r, note.startMs + 150.0, note.endMs), 0.05)
                << "the note at " << note.startMs << " ms still sounds after its sample's 100 ms";
        }
    }

    // The loop skips notes, so these floors keep the test from passing with nothing measured.
    EXPECT_GE (measured, 3);
    EXPECT_GE (long_, 1);
}

TEST_F (RenderSfzBank, AnA4sNoteOffStartsTheReleaseRegion)
{
    const auto& r = get ("Sines");
    int checked = 0;

    for (const auto& note : r.notes)
    {
        // The window before the note-off reaches back 100 ms, so a note of 120 ms or more keeps it
        // clear of the first 20 ms.
        if (note.pitch != 69 || note.lengthMs() < 120.0)
            continue;

        ++checked;
        // Two windows of 95 ms, each 5 ms away from the note-off. The A4 itself rings on through
        // its release, so the comparison is made at 330 Hz and not on the overall level.
        const auto during = toneNear (r, 330.0, note.endMs - 100.0, note.endMs - 5.0);
        const auto after = toneNear (r, 330.0, note.endMs + 5.0, note.endMs + 100.0);
        std::cout << "release of the A4 at " << note.endMs << " ms: " << during.magnitude << " -> " << after.magnitude
                  << "\n";
        // A factor of 30 is about 29.5 dB.
        EXPECT_GT (after.magnitude, 30.0 * during.magnitude) << note.endMs;
        EXPECT_NEAR (fixtures::centsBetween (after.hz, 330.0), 0.0, 5.0) << note.endMs;
    }

    EXPECT_GE (checked, 3);
}

TEST_F (RenderSfzBank, AB4CutsTheA4BeforeItWhereTheBankSaysSo)
{
    const auto& cut = get ("Sines");
    const auto& kept = get ("Sines Without Cut");
    ASSERT_EQ (cut.notes.size(), kept.notes.size());
    int compared = 0;

    // Starts at 1 because each B4 is judged together with the note before it.
    for (size_t i = 1; i < cut.notes.size(); ++i)
    {
        const auto& b4 = cut.notes[i];
        // The B4 must outlast the window, which ends 120 ms after its start. The A4 must have
        // ended no more than 500 ms earlier, so that its 2 s release would still be heard in the
        // bank without off_by.
        if (b4.pitch != 71 || cut.notes[i - 1].pitch != 69 || b4.lengthMs() < 130.0
            || b4.startMs - cut.notes[i - 1].endMs > 500.0)
            continue;

        ++compared;
        const auto from = b4.startMs + 20.0, to = b4.startMs + 120.0;
        // Both renders are measured at the times of the cut one, which relies on the same
        // recording and script giving both the same notes.
        const auto a4Cut = toneNear (cut, 440.0, from, to);
        const auto a4Kept = toneNear (kept, 440.0, from, to);
        // Seven semitones above 440 Hz is about 659 Hz, the pitch of the soft B4 layer.
        const auto b4Level = toneNear (cut, 440.0 * std::pow (2.0, 7.0 / 12.0), from, to);
        std::cout << "B4 at " << b4.startMs << " ms: A4 " << a4Cut.magnitude << " (cut) vs " << a4Kept.magnitude
                  << " (kept), B4 " << b4Level.magnitude << "\n";
        // The first check holds the A4 about 50 dB under the B4. The second shows that the A4
        // would have been there without the cut, so silence alone cannot pass.
        EXPECT_LT (a4Cut.magnitude, b4Level.magnitude / 300.0) << b4.startMs;
        EXPECT_GT (a4Kept.magnitude, 30.0 * a4Cut.magnitude) << b4.startMs;
    }

    EXPECT_GE (compared, 2);
}

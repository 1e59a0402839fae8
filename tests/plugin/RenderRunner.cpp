/*
 * Starts the renderer as a child process through a small shell, waits for it, and turns what it
 * leaves on disk into notes, message lines and samples that tests can compare. startRenderer()
 * prepares the home and a work folder and launches; finishRender() waits and collects the exit
 * code and both output streams; runRenderer() does one after the other. The MIDI file is read
 * later, through the path a Render carries, so its folder has to outlive the call.
 */
#include "RenderRunner.h"

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <sys/types.h>

namespace render
{
juce::File makeTemporaryFolder (const juce::String& prefix)
{
    // The static list owns the TemporaryFile objects, whose destructors remove what they name, so
    // a folder lasts until the program ends rather than until this call returns.
    static juce::OwnedArray<juce::TemporaryFile> folders;
    auto* folder = folders.add (new juce::TemporaryFile (prefix));
    // TemporaryFile only chooses an unused name; the folder has to be made here.
    folder->getFile().createDirectory();
    return folder->getFile();
}

juce::File userFolderOf (const juce::File& home)
{
    return home.getChildFile (".config").getChildFile ("Pelvanore");
}

juce::File scriptsFolderOf (const juce::File& home)
{
    const auto scripts = userFolderOf (home).getChildFile ("MIDIMachines");
    scripts.createDirectory();
    return scripts;
}

std::unique_ptr<RunningRender> startRenderer (const juce::StringArray& arguments, const juce::File& home,
                                              bool addMidiFile)
{
    auto running = std::make_unique<RunningRender>();
    auto& render = running->render;
    render.home = home;

    // A fresh install starts with the built-in patch "Rhodes"; these renders start from the empty
    // patch instead, so that the rack holds what the command line names. A home that has its
    // settings keeps them.
    if (const auto settings = userFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings");
        ! settings.exists() && userFolderOf (home).createDirectory().wasOk())
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (settings, options);
        file.setValue ("patch", "Default");
        file.save();
    }
    // A new work folder for each start, so that renders sharing one home do not overwrite each
    // other's output or process number.
    const auto work = makeTemporaryFolder ("render-work");
    render.midiFile = work.getChildFile ("notes.mid");
    running->outFile = work.getChildFile ("out.txt");
    running->errFile = work.getChildFile ("err.txt");
    running->pidFile = work.getChildFile ("renderer.pid");

    // The shell waits for the renderer rather than becoming it: a renderer killed by a signal
    // (a crash) then ends the shell with 128 + the signal's number, where JUCE would read the
    // signal's death as exit code 0. env becomes the renderer, whose process number the shell
    // writes down, so that the renderer itself can be killed.
    juce::StringArray command { "/bin/sh",
                                "-c",
                                R"(out=$1; err=$2; pid=$3; shift 3; "$@" >"$out" 2>"$err" & echo $! >"$pid"; wait $!)",
                                "sh",
                                running->outFile.getFullPathName(),
                                running->errFile.getFullPathName(),
                                running->pidFile.getFullPathName(),
                                "/usr/bin/env",
                                "HOME=" + render.home.getFullPathName(),
                                "XDG_CONFIG_HOME=" + render.home.getChildFile (".config").getFullPathName(),
                                renderer.getFullPathName() };

    // Without this, midiFile still holds a path, but nothing here asks the renderer to write
    // there.
    if (addMidiFile)
        command.addArray ({ "--midi", render.midiFile.getFullPathName() });

    // After "shift 3" the shell runs "$@", so each argument arrives whole, even a path with
    // spaces.
    command.addArray (arguments);
    // Flags 0 capture no stream: the shell already sends both to files, so no unread pipe can fill
    // up and block the renderer.
    running->started = running->process.start (command, 0);
    return running;
}

Render finishRender (RunningRender& running)
{
    auto render = running.render;

    // The exit code is still -1 here, which no finished render gives.
    if (! running.started)
        return render;

    if (! running.process.waitForProcessToFinish (renderTimeoutMs))
    {
        // Nothing is left running behind the test.
        running.killRenderer();
        // With the renderer dead, the shell's wait returns and it ends by itself; kill() is for a
        // shell that is still there. Ending the shell first could leave the renderer running.
        running.process.waitForProcessToFinish (renderTimeoutMs);
        running.process.kill();
        render.err = "the renderer did not finish within " + juce::String (renderTimeoutMs / 1000) + " s";
        return render;
    }

    // After killRenderer() this is 128 + 9 = 137.
    render.exitCode = (int) running.process.getExitCode();
    render.out = running.outFile.loadFileAsString();
    render.err = running.errFile.loadFileAsString();
    return render;
}

bool RunningRender::killRenderer()
{
    // The shell writes the number down as soon as the renderer starts.
    for (int waited = 0; pidFile.loadFileAsString().trim().isEmpty() && waited < 100; ++waited)
        juce::Thread::sleep (50);

    // The loop above waits at most 100 times 50 ms, 5 s; a file still empty then reads as 0.
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    // kill() takes 0 or a negative number as a process group, 0 being the test's own, so only a
    // positive number may reach it.
    return pid > 0 && ::kill ((pid_t) pid, SIGKILL) == 0;
}

Render runRenderer (const juce::StringArray& arguments, bool addMidiFile, const juce::File& home)
{
    auto running =
        startRenderer (arguments, home != juce::File() ? home : makeTemporaryFolder ("render-home"), addMidiFile);
    return finishRender (*running);
}

juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));

    // Directory order depends on the file system; sorting, with case counting, makes lists
    // comparable.
    names.sort (false);
    return names;
}

std::unique_ptr<juce::MidiFile> readMidiFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    auto midi = std::make_unique<juce::MidiFile>();

    if (! in.openedOk() || ! midi->readFrom (in))
        return nullptr;

    // Changes the times in place from ticks to seconds; channelMessages() and notesOf() rely on it
    // when they multiply by 1000.
    midi->convertTimestampTicksToSeconds();
    return midi;
}

juce::StringArray channelMessages (const juce::MidiFile& midi)
{
    // Lines follow track order, not time across tracks. A note-on at 0.5 s on channel 1, pitch 60,
    // velocity 100, gives "500.0 90 3c 64".
    juce::StringArray lines;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
            if (! holder->message.isMetaEvent())
                lines.add (
                    juce::String (holder->message.getTimeStamp() * 1000.0, 1) + " "
                    + juce::String::toHexString (holder->message.getRawData(), holder->message.getRawDataSize()));

    return lines;
}

std::vector<Note> notesOf (const juce::MidiFile& midi)
{
    std::vector<Note> notes;

    for (int t = 0; t < midi.getNumTracks(); ++t)
    {
        // Pairing changes the sequence, so it works on a copy. Where a pitch starts again on its
        // channel before its note-off, JUCE inserts one at the second start, which ends the first
        // note there.
        juce::MidiMessageSequence track (*midi.getTrack (t));
        track.updateMatchedPairs();

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& message = track.getEventPointer (i)->message;

            // A note-on with velocity 0 counts as a note-off and is skipped too.
            if (! message.isNoteOn())
                continue;

            const double start = message.getTimeStamp() * 1000.0;
            // A note never ended gets an end of 1e9 ms, over 11 days, so its length stands out.
            const double end = track.getEventPointer (i)->noteOffObject != nullptr
                                   ? track.getEventPointer (i)->noteOffObject->message.getTimeStamp() * 1000.0
                                   : 1.0e9;
            notes.push_back ({ message.getNoteNumber(), start, end });
        }
    }

    // Tracks were appended one after another; a stable sort keeps that order for notes that start
    // together.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.startMs < b.startMs; });
    return notes;
}

std::vector<int> pitchesOf (const Render& render)
{
    std::vector<int> pitches;

    if (const auto midi = readMidiFile (render.midiFile))
        for (const auto& note : notesOf (*midi))
            pitches.push_back (note.pitch);

    return pitches;
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // sampleRate is left as the caller set it, so renderAudio() then reports a rate of 0.
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    sampleRate = reader->sampleRate;
    return samples;
}

AudioRender renderAudio (const juce::File& folder, const juce::String& name, const juce::File& input,
                         juce::StringArray arguments)
{
    // "slow bass" becomes "slow-bass.wav"; names that differ only in space and dash share a file.
    const auto file = folder.getChildFile (name.replaceCharacter (' ', '-') + ".wav");
    arguments.addArray ({ "--audio", file.getFullPathName(), input.getFullPathName() });

    AudioRender result;
    result.render = runRenderer (arguments);
    result.audio = readAudioFile (file, result.rate);
    return result;
}
} // namespace render

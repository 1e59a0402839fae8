#pragma once

// Runs the command-line renderer as a user would, in a fresh home of its own, and reads back what
// it wrote: the standard MIDI file's notes and messages, and the audio file. Shared by the
// renderer's tests.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace render
{
inline const juce::File renderer (PELVANORE_RENDERER);
inline const juce::File exampleRecording (PELVANORE_SOURCE_DIR "/examples/bass-line.flac");
inline const juce::File lv2Bundle (PELVANORE_LV2_BUNDLE);

constexpr int renderTimeoutMs = 120000;

struct Render
{
    int exitCode = -1;
    juce::String out, err;
    juce::File home, midiFile;
};

/** A folder removed at the end of the test program. */
juce::File makeTemporaryFolder (const juce::String& prefix);

/** Runs the renderer with these arguments in a fresh home, or in the given one (a folder made by
    makeTemporaryFolder); standard output and error apart. The exit code is the renderer's, or
    128 + the signal's number when a signal ended it (a crash). */
Render runRenderer (const juce::StringArray& arguments, bool addMidiFile = true, const juce::File& home = {});

/** Where the renderer run in that home keeps its user folders ($XDG_CONFIG_HOME/Pelvanore). */
juce::File userFolderOf (const juce::File& home);

/** The scripts folder ("MIDIMachines") of that home's user folder, made when missing. */
juce::File scriptsFolderOf (const juce::File& home);

/** A render running in the background. */
struct RunningRender
{
    juce::ChildProcess process; // a shell that waits for the renderer and ends with its status
    bool started = false;
    Render render;
    juce::File outFile, errFile, pidFile;

    /** Ends the renderer with SIGKILL, as a crash would; false when it was not running. */
    bool killRenderer();
};

/** Starts the renderer in the given home (HOME, with XDG_CONFIG_HOME its .config), as
    runRenderer() runs it, without waiting. */
std::unique_ptr<RunningRender> startRenderer (const juce::StringArray& arguments, const juce::File& home,
                                              bool addMidiFile = true);

/** Waits for a started render (renderTimeoutMs at most, after which the renderer is killed) and
    reads what it wrote. */
Render finishRender (RunningRender& running);

/** Every file below folder, relative to it. */
juce::StringArray filesBelow (const juce::File& folder);

std::unique_ptr<juce::MidiFile> readMidiFile (const juce::File& file);

/** A MIDI file's channel messages (metas left out), one line each: time in ms and bytes. */
juce::StringArray channelMessages (const juce::MidiFile& midi);

struct Note
{
    int pitch;
    double startMs, endMs;

    double lengthMs() const { return endMs - startMs; }
};

/** The notes of a MIDI file's tracks, in order of their start. */
std::vector<Note> notesOf (const juce::MidiFile& midi);

/** The pitches of a render's MIDI file's notes, in order of their start; empty when it is missing. */
std::vector<int> pitchesOf (const Render& render);

/** A WAV or FLAC file's samples and rate; an empty buffer when it does not read. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file, double& sampleRate);

/** A render and the audio it wrote. */
struct AudioRender
{
    Render render;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

/** Runs the renderer over input with these arguments and --audio, the audio going to the name
    (spaces as "-") + ".wav" in folder, and reads the audio back. */
AudioRender renderAudio (const juce::File& folder, const juce::String& name, const juce::File& input,
                         juce::StringArray arguments);

/** The renders a test suite makes once and its tests read by name; the files they play and write
    lie in a temporary folder of their own. */
class AudioRenders
{
public:
    explicit AudioRenders (const juce::String& folderPrefix)
        : folder (makeTemporaryFolder (folderPrefix))
    {
    }

    const juce::File& getFolder() const noexcept { return folder; }

    /** renderAudio() of the input into the folder, kept under the name. */
    void add (const juce::String& name, const juce::File& input, const juce::StringArray& arguments)
    {
        renders[name] = renderAudio (folder, name, input, arguments);
    }

    const AudioRender& get (const juce::String& name) const { return renders.at (name); }

    auto begin() const { return renders.begin(); }
    auto end() const { return renders.end(); }

private:
    juce::File folder;
    std::map<juce::String, AudioRender> renders;
};
} // namespace render

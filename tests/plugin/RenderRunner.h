#pragma once

// Runs the command-line renderer as a user would, in a fresh home of its own, and reads back what
// it wrote: the standard MIDI file's notes and messages, and the audio file. Shared by the
// renderer's tests.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace render
{
inline const juce::File renderer (PELVANORE_RENDERER);
inline const juce::File exampleRecording (PELVANORE_SOURCE_DIR "/examples/bass-line.flac");

constexpr int renderTimeoutMs = 120000;
constexpr int killGraceMs = 10000; // beyond the timeout, for the renderer to be ended

/** The exit code of a render that ran past renderTimeoutMs. */
constexpr int timedOutExitCode = 124;

struct Render
{
    int exitCode = -1;
    juce::String out, err;
    juce::File home, midiFile;
};

/** A folder removed at the end of the test program. */
juce::File makeTemporaryFolder (const juce::String& prefix);

/** Runs the renderer in a fresh home with these arguments; standard output and error apart. The
    exit code is the renderer's, 128 + the signal's number when a signal ended it, or
    timedOutExitCode. */
Render runRenderer (const juce::StringArray& arguments, bool addMidiFile = true);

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
} // namespace render

#pragma once

// What a Lua MIDI machine's output could not carry, counted and said once: the MIDI messages its
// output frame dropped at the ceiling of a frame's MIDI (TarvexFrame::maxMidiBytes: what the
// script sent with Control, and what it passed on, past 128 control changes a block), and the note
// starts its output refused because it held TarvexFrame::maxNotes notes already (the script's own
// Note, and the notes it passes through): such a note is not played at all. The first loss of each
// kind is said in the log, and on the script's console, with how many were lost by then; later
// ones are only counted.
//
// Threads: the counts are written on the render thread (the machine's block) and read on any;
// popLine() on the message thread.

#include <juce_core/juce_core.h>

#include <atomic>

class ScriptOutputLosses
{
public:
    /** Render thread: messages the block's output frame dropped. */
    void addDroppedMidi (int count) noexcept;

    /** Render thread: every note start refused so far (a running total). */
    void setRefusedNoteStarts (int total) noexcept { refusedNoteStarts.store (total, std::memory_order_relaxed); }

    int getDroppedMidi() const noexcept { return droppedMidi.load (std::memory_order_relaxed); }
    int getRefusedNoteStarts() const noexcept { return refusedNoteStarts.load (std::memory_order_relaxed); }

    /** What is said after the number of note starts refused. */
    static juce::String fullOutputNotice();

    /** Message thread: the first loss of a kind not said yet, "N " and its notice
        (TarvexFrame::midiCeilingNotice(), fullOutputNotice()); false when there is none. */
    bool popLine (juce::String& line);

private:
    std::atomic<int> droppedMidi { 0 }, refusedNoteStarts { 0 };
    bool droppedSaid = false, refusedSaid = false; // message thread
};

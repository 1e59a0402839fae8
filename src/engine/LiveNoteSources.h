#pragma once

// The two sources of the player's live frame of notes: the host's MIDI (its note-ons and
// note-offs become notes of the frame, its other messages except pitch wheels join the frame's
// MIDI) and the recogniser, which hears the block's mono mix of the input (resampled when the
// host runs at a rate no recogniser supports) and whose completed analysis frames are merged into
// the live frame: notes that ended or started again leave it, new ones join it, and every live
// note follows its recognised counterpart in everything but its age.
//
// The sources belong to a TarvexPlayer and work on the player's own live frame, recognition
// frame and input copy; they count the recognised notes into the player's meter.
//
// Threads: addHostMidi() and recognise() run on the render thread, which alone touches the mono
// mix, the resampler and the note lists; nothing there allocates. prepareResampler() and
// resetResampler() run on the message thread while the host processes nothing (the player's
// prepare).

#include "engine/RecognitionResampler.h"
#include "model/TarvexFrame.h"
#include "recognition/RecognitionProcessor.h"

#include <array>
#include <atomic>
#include <vector>

class LiveNoteSources
{
public:
    static constexpr int monoBufferSamples = 2048; // one more than the longest block it mixes

    /** All the references must outlive the sources. */
    LiveNoteSources (TarvexFrame& liveFrame, TarvexFrame& recognitionFrame, const juce::AudioBuffer<float>& inputCopy,
                     std::atomic<int>& recognisedNoteCount);

    /** Turns the host's events from midiFrom (inclusive) to midiTo (exclusive) into notes of the
        live frame (a new note starts one frame back: the block ages every note) and adds its
        other messages but pitch wheels to the frame's MIDI. Render thread. */
    void addHostMidi (const juce::MidiBuffer& midi, int midiFrom, int midiTo);

    /** Feeds the recogniser the input copy's first numSamples samples as a mono mix and merges
        every analysis frame it completes into the live frame. Render thread. */
    void recognise (RecognitionProcessor& recogniser, int numSamples);

    /** Prepares the resampler from the host rate to the recognition rate for blocks of up to
        maxBlockSamples. Message thread, while the host processes nothing. */
    void prepareResampler (int sampleRate, int recognitionRate, int maxBlockSamples);

    /** Forgets the resampler's history. While the host processes nothing. */
    void resetResampler() noexcept { resampler.reset(); }

    /** True while the recogniser hears the input resampled. */
    bool isResampling() const noexcept { return resampler.isActive(); }

private:
    void mergeRecognisedNotes();

    TarvexFrame& liveFrame;
    TarvexFrame& recognitionFrame;
    const juce::AudioBuffer<float>& inputCopy;
    std::atomic<int>& recognisedNoteCount;

    std::vector<NoteKey> endedNotes;
    std::vector<NoteKey> previousRecognisedNotes;
    std::array<float, monoBufferSamples> monoBuffer {};
    RecognitionResampler resampler;     // host rate to the recognition rate, when they differ
    std::vector<float> resampledBuffer; // its output for one block

    JUCE_DECLARE_NON_COPYABLE (LiveNoteSources)
};

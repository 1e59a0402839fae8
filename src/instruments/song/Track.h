#pragma once

// One track of a song: a time-sorted list of events of fretted notes on the track's tuning, the
// controller changes the traverser applies, the grips the grip annotator merges, an optional
// sample bank whose sounds and grooves script voices play, and the audio and frame data a
// recording leaves.
//
// Threads: plain data without locks. A track is built on the message thread (file reading, the
// recorder's hand-over) and changed only by its owner's thread; a track handed to the player is
// not changed any more. Reference-counted; the last holder destroys it with everything it owns.

#include "instruments/samples/SampleBank.h"
#include "instruments/song/TrackEvent.h"

#include <array>
#include <map>
#include <memory>

class Track : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Track>;

    static constexpr int numSettings = 9;
    static constexpr int16_t noFingeringSetting = 9; // settings[0] of a track the finger annotator skips
    static constexpr int numControllerKinds = 6;

    /** Which settings entry each controller kind (0 to numControllerKinds - 1) overwrites. */
    static constexpr std::array<int, numControllerKinds> controllerSettings { 3, 4, 6, 5, 7, 8 };

    /** Selects event kinds in findEvent(). */
    struct KindSelection
    {
        bool marker = true;
        bool notes = true;
        bool extra = true;

        bool selects (EventKind kind) const noexcept
        {
            return (kind == EventKind::marker && marker) || (kind == EventKind::notes && notes)
                   || (kind == EventKind::extra && extra);
        }
    };

    Track() = default;
    ~Track() override = default;

    /** Takes the event and files it by time: after the events of equal time, except that it
        replaces an existing notes or extra event of exactly its time. A marker is entered in
        markerIndex; the indices there follow the insertion. */
    void addEvent (std::unique_ptr<TrackEvent> event);

    /** The index of the first event in [first, last] at or after `time` whose kind is selected;
        -1 when there is none. Indices beyond the list are clamped to it. */
    int findEvent (int32_t time, int first, int last, KindSelection kinds) const noexcept;

    /** Rebuilds `grips`: one merged event per run of events with equal grip numbers, holding each
        distinct (string, fret) pair of the run once; runs without notes give none. */
    void rebuildGrips();

    /** The tuning of a list of open pitches: the default tuning for an empty list; otherwise the
        string count (at most Tuning::maxStrings) and the pitches given, every further slot the
        previous one plus 5. */
    static Tuning tuningFromOpenPitches (const uint8_t* pitches, int count) noexcept;

    juce::OwnedArray<TrackEvent> events; // sorted by time
    juce::String name;
    std::array<int16_t, numSettings> settings { 0, 0, 25, 127, 64, 0, 0, 0, 0 };
    bool flagA = false;
    bool flagB = false;
    juce::OwnedArray<TrackEvent> grips;
    std::map<int32_t, std::map<int32_t, int32_t>> controllers; // time -> (kind -> value)
    std::map<int32_t, int32_t> markerIndex;                    // time -> index of its marker
    juce::String text2;
    int32_t tempo = 0; // beats per minute; 0 = none
    Tuning tuning;
    SampleBank::Ptr sampleBank;
    std::unique_ptr<juce::MemoryBlock> audioData; // a WAV image when recorded
    std::unique_ptr<juce::MemoryBlock> frameData;
    int32_t frameCount = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (Track)
};

/** The name of a pitch class 0 to 11 ("C" to "B"); "?" for anything else. */
juce::String noteName (int pitchClass);

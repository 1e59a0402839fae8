#pragma once

// The tuner's dials: one rotating dial per sounding string, overlapping along a diagonal from the
// highest string at the top left to the lowest at the bottom right, or one large dial when exactly
// one note sounds. A dial turns by the note's deviation from the nearest semitone (30 degrees a
// semitone), names that semitone, and shows a fixed pointer at twelve o'clock that is dark green
// within inTuneDeviation of it, light green beyond.
//
// It keeps its own copy of the player's recognition frame (filled by the tuner editor when the
// engine reports a frame) and, on each tick of its 33 ms timer after a new frame, smooths each
// string's pitch: a note that jumps to another semitone starts from the value last shown near it,
// then glides towards the measured pitch by 12 % of the difference a tick. Every memory starts at
// its own semitone, and only pitches whose nearest semitone is a MIDI pitch (0 to 127) on strings
// below numStrings are shown, so the memories read and written all lie in the table. Paints
// nothing when wider than five times its height; takes no clicks.
//
// Message thread only.

#include "model/TarvexFrame.h"
#include "ui/toolkit/CorvComponent.h"

#include <array>

class PolyTunerComponent : public CorvComponent,
                           public juce::Timer
{
public:
    static constexpr int numStrings = 6;
    static constexpr int numSemitones = 128;

    /** How often the shown pitches follow the latest frame. */
    static constexpr int tickIntervalMs = 33;

    /** Within this many semitones of the nearest one the pointer shows "in tune". */
    static constexpr float inTuneDeviation = 0.1f;

    /** A change of more than this many semitones is a new note, not a glide. */
    static constexpr float jumpSemitones = 1.33f;

    /** The share of the way to the measured pitch a tick covers. */
    static constexpr float glideShare = 0.12f;

    /** Dial colours: face, rim, hub, the pointer in tune and out of it, the string line above and
        below the middle. */
    static constexpr juce::uint32 faceColour = 0xfff5f5dc;
    static constexpr juce::uint32 rimColour = 0xff808080;
    static constexpr juce::uint32 hubColour = 0xff555555;
    static constexpr juce::uint32 inTuneColour = 0x7f008000;
    static constexpr juce::uint32 outOfTuneColour = 0x7f66aa66;
    static constexpr juce::uint32 upperStringColour = 0xff838383;
    static constexpr juce::uint32 lowerStringColour = 0xffa0a093;

    static constexpr float rimThickness = 3.0f;

    explicit PolyTunerComponent (UiStyle& style);
    ~PolyTunerComponent() override;

    /** What the editor does on becoming visible: nothing shown, every semitone's memory at its
        own pitch. */
    void reset();

    /** The frame the editor copies the player's recognition frame into; then frameArrived(). */
    TarvexFrame& getFrame() noexcept { return frame; }
    void frameArrived() noexcept { frameReceived = true; }

    /** One tick: after a new frame, the shown pitches follow it and the dials repaint. */
    void timerCallback() override;

    /** The smoothed pitch shown for a string; 0 for none (and for an index of no string). */
    float getDisplayPitch (int string) const noexcept;

    /** The value last shown near a semitone (0 to numSemitones - 1). */
    float getSemitoneMemory (int semitone) const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The name of the semitone nearest to the pitch ("C" to "B"); n + 0.5 counts as n + 1. */
    static const juce::String& nameOfNearestSemitone (float pitch) noexcept;

    /** One dial of radius r about (cx, cy) showing the pitch, its name in the font given, and the
        string's line across the component. */
    void drawDial (juce::Graphics& g, int cx, int cy, int r, float pitch, const juce::Font& font) const;

private:
    /** Whether the size leaves room to draw: not wider than five times the height. */
    bool hasRoom() const noexcept;

    TarvexFrame frame;
    std::array<float, numSemitones> semitoneMemory {};
    std::array<float, numStrings> stringPitch {};
    std::array<float, numStrings> displayPitch {};
    bool frameReceived = false;

    // What paint() draws: the strings of the frame's notes at the last tick, in frame order.
    std::array<int, TarvexFrame::maxNotes> shownStrings {};
    int numShownNotes = 0;

    juce::Font smallDialFont; // names on the dials of several notes
    juce::Font largeDialFont; // the name on the one dial of a single note

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolyTunerComponent)
};

#pragma once

// The on-screen piano keyboard: it shows as pressed the keys of the notes the engine sounds (one
// display frame at a time, through showNotes()) and plays notes with the mouse into the engine
// (through its NoteOutput): a press sends a note-on at velocity 100, a drag onto another key ends
// that note and starts the new one at 63, a release or leaving the keyboard ends it. The computer
// keyboard plays nothing (its keys stay with the main window).
//
// Keys are 16 pixels wide per white key; black keys sit at fixed fractions of the octave and are
// 0.7 of a white key wide and 0.7 of the keyboard's thickness long; C keys carry their name with
// middle C (note 60) as "C3". Two octave buttons at the ends move the lowest visible key an
// octave at a time, the wheel scrolls by key widths. It is laid out horizontally or vertically
// (facing left or right). Colours are those of juce::MidiKeyboardComponent's colour ids.
//
// Message thread only.

#include "model/TarvexFrame.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class CorvMidiKeyboardUpDownButton;
class UiStyle;

class CorvMidiKeyboardComponent : public juce::Component,
                                  public juce::ChangeBroadcaster
{
public:
    enum class Orientation
    {
        horizontal,
        verticalFacingLeft,
        verticalFacingRight
    };

    /** Where the notes played with the mouse go. */
    class NoteOutput
    {
    public:
        virtual ~NoteOutput() = default;

        /** A note-on (velocity above 0) or note-off (velocity 0). */
        virtual void sendNote (int note, juce::uint8 velocity) = 0;
    };

    static constexpr int numNotes = 128;
    static constexpr int keyWidth = 16;
    static constexpr float blackKeyRatio = 0.7f; // of a white key's width, and of the thickness
    static constexpr float startKey = 48.0f;
    static constexpr int middleCOctave = 3;
    static constexpr juce::uint8 pressVelocity = 100;
    static constexpr juce::uint8 dragVelocity = 63;

    /** The style gives the pressed-key colour (palette entry 3, also under the mouse at half
        alpha); it must outlive the keyboard. */
    CorvMidiKeyboardComponent (UiStyle& style, Orientation orientation);
    ~CorvMidiKeyboardComponent() override;

    /** Where mouse notes go from now on; null: nowhere. The output must outlive the keyboard or
        be replaced first. */
    void setNoteOutput (NoteOutput* output) noexcept { noteOutput = output; }

    /** Marks the keys of the frame's notes as pressed, repainting only when the sum of the
        pressed notes changed. Allocates nothing. True when it repainted. */
    bool showNotes (const TarvexFrame& frame) noexcept;

    bool isKeyDown (int note) const noexcept { return note >= 0 && note < numNotes && keyDown[(size_t) note]; }
    int getHeldNote() const noexcept { return heldNote; }
    int getHoveredNote() const noexcept { return hoveredNote; }
    Orientation getOrientation() const noexcept { return orientation; }

    //==============================================================================
    float getLowestVisibleKey() const noexcept { return lowestVisibleKey; }

    /** Clamped to the note range; a change of its whole part sends a change message. */
    void setLowestVisibleKey (float key);

    /** The white keys' width in pixels (keyWidth until set); a change lays the keys out again. */
    float getKeyWidth() const noexcept { return whiteKeyWidth; }
    void setKeyWidth (float width);

    /** One octave button: down to the C below the lowest visible key, or up to the next C. */
    void stepOctave (bool up);

    /** Where a key lies in the component; empty for a note out of range. */
    juce::Rectangle<int> getKeyBounds (int note) const noexcept;

    /** The key at a point (black keys first), or -1. */
    int getNoteAt (juce::Point<int> position) const noexcept;

    /** The start of a key along an unscrolled keyboard, and its width. */
    static int keyStart (int note, float width = (float) keyWidth) noexcept;
    static int keyLength (int note, float width = (float) keyWidth) noexcept;
    static bool isBlack (int note) noexcept;

    CorvMidiKeyboardUpDownButton& getOctaveButton (bool up) const noexcept { return up ? *upButton : *downButton; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    void send (int note, juce::uint8 velocity);
    void paintOverlays (juce::Graphics& g, int note, juce::Rectangle<int> key) const;
    void setHoveredNote (int note);
    void prepareColours();
    int thickness() const noexcept;

    const Orientation orientation;
    NoteOutput* noteOutput = nullptr;
    int heldNote = -1;
    int hoveredNote = -1;
    std::array<bool, numNotes> keyDown {};
    float lowestVisibleKey = startKey;
    float whiteKeyWidth = (float) keyWidth;
    int keyOffset = 0; // how far the keys are shifted towards the start
    std::unique_ptr<CorvMidiKeyboardUpDownButton> downButton, upButton;

    // Prepared for paint().
    std::array<juce::String, numNotes / 12 + 1> cLabels;
    juce::Font labelFont;
    juce::GlyphArrangement labelGlyphs; // the C keys' names where they are shown
    juce::Colour whiteColour, blackColour, separatorColour, downColour, overColour, labelColour, shadowColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvMidiKeyboardComponent)
};

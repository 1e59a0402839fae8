#pragma once

// The chord wheel's circle of fifths: twelve coloured segments, one per key, that the user turns
// with the mouse to choose the key (written at once into the tool module's "Root" parameter, and
// snapped to the step on release); the five keys outside the chosen key darkened; a fixed ring
// with each degree's chord quality and Roman numeral; the segment of the chord being played lit;
// an inner ring lighting each pitch class that sounds; the key's name and mode in the middle.
//
// Circle position j stands for the key whose tonic has pitch class 7j mod 12. The key and the mode
// are the module's two parameters ("Root" k/11, "Mode" 0 major or 1 minor); the wheel reads them
// in refreshKey() and its picture follows them from then on. Everything paint() draws (segments,
// discs and every text as outlines) is prepared when the size, the turn, the key, the chord or the
// sounding pitches change; paint() only fills what was prepared.
//
// Reads: the tool module's two parameters. Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/toolkit/CorvComponent.h"

#include <array>
#include <cstdint>

class ChordWheelComponent : public CorvComponent
{
public:
    static constexpr int numPositions = 12;
    static constexpr int numPitches = 128;

    /** The pitches the chord detection takes part in: lowestChordPitch to lowestChordPitch + 47. */
    static constexpr int lowestChordPitch = 28;
    static constexpr int numChordPitches = 48;

    /** The module's parameters the wheel reads and writes. */
    static constexpr int rootParameter = 0;
    static constexpr int modeParameter = 1;

    /** A wheel this many units tall or lower draws nothing. */
    static constexpr float minimumHeightUnits = 2.5f;

    /** Where paint() puts the wheel inside the component. */
    static constexpr int paintOffsetY = 5;

    using Pitches = std::array<bool, numPitches>;

    /** The style and the module must outlive the wheel; a null module reads key 0, major. */
    ChordWheelComponent (UiStyle& style, VSTHostProcessor::Ptr module);
    ~ChordWheelComponent() override;

    /** Back to rest: not dragged, turned to the module's key, nothing sounding, no chord. */
    void reset();

    /** Marks the pitches that sound and finds the chord they form (findChordRoot); the picture is
        prepared again only when they changed. */
    void showPitches (const Pitches& pitches);

    /** Marks one pitch (0 to 127) as sounding or silent, leaving the chord as it is. */
    void setPitch (int pitch, bool sounding);

    /** Reads the module's key and mode; true (and a new picture) when either changed. */
    bool refreshKey();

    /** The pitch class of the chord's root among the pitches 28 to 75 (at most the lowest six
        decide), or -1 when they form no chord; mask receives bit i for each sounding pitch 28 + i. */
    static int findChordRoot (const Pitches& pitches, std::uint64_t& mask) noexcept;

    /** The name of a pitch class (0 to 11) in the sharp or the flat list ("Cb" for 11). */
    static juce::String pitchClassName (int pitchClass, bool flats);

    /** The key's name (sharps below position 6, flats from there) and mode name. */
    static juce::String keyName (int position, bool minor);

    /** Draws the wheel at the offsets into an area of this size; video frames use it. */
    void drawWheel (juce::Graphics& g, int dx, int dy, int width, int height) const;

    int getKey() const noexcept { return key; }
    bool isMinor() const noexcept { return minor; }
    int getChordRoot() const noexcept { return chordRoot; }
    float getRotation() const noexcept { return rotation; }
    std::uint64_t getPitchMask() const noexcept { return pitchMask; }
    bool isSounding (int pitch) const noexcept
    {
        return pitch >= 0 && pitch < numPitches && soundingPitches[(size_t) pitch];
    }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    /** Every fill of one drawing, in order. */
    struct Picture
    {
        struct Fill
        {
            juce::Path path;
            juce::Colour colour;
        };

        std::vector<Fill> fills;
    };

    void prepare();
    void makePicture (Picture& picture, int dx, int dy, int width, int height) const;
    double angleTo (juce::Point<float> position) const noexcept;
    void setKeyParameter (int position);

    VSTHostProcessor::Ptr module;
    Pitches soundingPitches {};
    float dragStartAngle = 0.0f;
    float rotation = 0.0f; // radians, positive turns clockwise
    int chordRoot = -1;
    std::uint64_t pitchMask = 0;
    int key = 0;
    bool minor = false;
    Picture picture; // what paint() fills

    JUCE_DECLARE_NON_COPYABLE (ChordWheelComponent)
};

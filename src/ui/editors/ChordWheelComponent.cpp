/*
 * Turns a key, a rotation and a set of sounding pitches into a list of coloured paths, which
 * paint() fills from back to front. The module's parameters own the key: a drag writes the root
 * through setKeyParameter(), and refreshKey() reads it back, so the wheel shows what the module
 * reports. showPitches() sets the pitches together with the chord root, while setPitch() changes
 * one pitch and leaves the chord. A change to state that the picture shows must be followed by
 * prepare(), since paint() computes nothing itself. drawWheel() builds its own list and leaves the
 * prepared picture alone.
 */
#include "ui/editors/ChordWheelComponent.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float stepAngle = twoPi / (float) ChordWheelComponent::numPositions; // one position, pi/6
constexpr int pitchClasses = 12;
constexpr int fifth = 7;

// Indexed by pitch class, unlike the numerals and qualities below, which go by position on the
// circle.
const char* const sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const flatNames[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb" };

/** Numerals and chord qualities by fixed circle position. */
const char* const majorNumerals[] = { "I", "V", "II", "VI", "III", "VII", "", "", "", "", "", "IV" };
// Counted from the major key at the top: in A minor C is on top, A at position 3 is I, and the
// raised F sharp and G sharp stand at 6 and 8.
const char* const minorNumerals[] = { "III", "VII", "IV", "I", "V", "II", "#VI", "", "#VII", "", "", "VI" };
const char* const qualities[] = {
    "major", "major", "minor", "minor", "minor", "diminished", "", "", "", "", "", "major"
};

/** The five positions outside the key start this far past the key's position. */
constexpr int firstOutOfKey = 6;
constexpr int lastOutOfKey = 10;
constexpr int relativeMinorSteps = 3;

/** Segment extents, in steps either side of the position, and the widened gaps'. */
constexpr float segmentHalfWidth = 0.49f;
constexpr float groupEdgeHalfWidth = 0.4f;

/** Whether the chord detection looks at at most this many of the lowest pitches. */
constexpr int maxChordPitches = 6;

/** Wheel colours. */
const juce::Colour ringColour { 0xff202020 };
const juce::Colour centreTextColour { 0xffd3d3d3 };
const juce::Colour qualityColour { 0xff555555 };
constexpr float litSaturation = 0.5f, litBrightness = 1.0f;
constexpr float darkSaturation = 0.3f, darkBrightness = 0.25f;
constexpr float plainSaturation = 0.5f, plainBrightness = 0.5f;

// The remainder of a negative value is negative in C++, hence the second step: -1 gives 11, not
// -1.
int wrap (int value) noexcept
{
    return ((value % pitchClasses) + pitchClasses) % pitchClasses;
}

// Hues run backwards round the circle: position 0 gives 4/12, position 4 gives 0 and position 5
// gives 11/12.
float hueOf (int position) noexcept
{
    return (float) wrap (28 - position) / (float) pitchClasses;
}

juce::Colour hsv (float hue, float saturation, float brightness)
{
    return juce::Colour::fromHSV (hue, saturation, brightness, 1.0f);
}

/** A pie segment of circle position j about (cx, cy), from 12 o'clock clockwise, turned by `turn`,
    with the widened gap before f and after e. */
void addSegment (juce::Path& path, float cx, float cy, float radius, int f, int e, float innerProportion, int j,
                 float turn)
{
    // Each segment stops 0.01 of a step short of its borders, which leaves a thin gap; the outer
    // sides of f and e stop 0.1 short and set the group apart.
    const float start = (float) j - (j == f ? groupEdgeHalfWidth : segmentHalfWidth);
    const float end = (float) j + (j == e ? groupEdgeHalfWidth : segmentHalfWidth);
    path.addPieSegment (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, start * stepAngle + turn,
                        end * stepAngle + turn, innerProportion);
}

/** Adds the text's outline, placed in the box with the justification and turned about (cx, cy). */
void addText (juce::Path& path, const juce::Font& font, const juce::String& text, juce::Rectangle<float> box,
              juce::Justification justification, float angle, float cx, float cy)
{
    if (text.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // The huge width keeps the text from being shortened; the box only places it. The caller gives
    // the box as for 12 o'clock, and the rotation below carries the text to its position.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1.0e6f, false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          justification);

    juce::Path outline;
    glyphs.createPath (outline);
    path.addPath (outline, juce::AffineTransform::rotation (angle, cx, cy));
}

juce::Font defaultFont (float height)
{
    // Callers divide the wheel's size as integers, so a wheel under 16 pixels asks for a height of
    // 0; the lower limit keeps it positive.
    return juce::Font (juce::jlimit (0.1f, 10000.0f, height));
}
} // namespace

ChordWheelComponent::ChordWheelComponent (UiStyle& styleToUse, VSTHostProcessor::Ptr moduleToUse)
    : CorvComponent (styleToUse),
      module (std::move (moduleToUse))
{
    refreshKey();
    reset();
}

ChordWheelComponent::~ChordWheelComponent() = default;

void ChordWheelComponent::reset()
{
    // The key has to be current before the rotation is derived from it: key 3 turns the wheel back
    // by three steps, which brings that key to 12 o'clock.
    refreshKey();
    dragStartAngle = 0.0f;
    rotation = (float) key * -stepAngle;
    soundingPitches.fill (false);
    chordRoot = -1;
    pitchMask = 0;
    // Needed even after refreshKey(), which prepares only when the key or mode changed, and did so
    // before the rotation and pitches were set.
    prepare();
}

bool ChordWheelComponent::refreshKey()
{
    int newKey = 0;
    bool newMinor = false;

    if (module != nullptr)
    {
        const double root = module->getParameter (rootParameter);
        // Rounds to the nearest twelfth position, so 7/11 comes back as 7 despite rounding errors.
        // A value that is not finite must not reach the cast to int, and wrap() keeps the result a
        // valid position.
        newKey = std::isfinite (root) ? wrap ((int) std::floor (root * (numPositions - 1) + 0.5)) : 0;
        newMinor = module->getParameter (modeParameter) > 0.5;
    }

    if (newKey == key && newMinor == minor)
        return false;

    // The rotation is left alone, so a drag that changes the key keeps following the mouse.
    key = newKey;
    minor = newMinor;
    prepare();
    return true;
}

void ChordWheelComponent::showPitches (const Pitches& pitches)
{
    // Equal pitches alone are not enough to stop here: setPitch() may have changed the marks
    // without touching the chord, so the root is found again and compared too.
    if (pitches == soundingPitches && chordRoot == findChordRoot (pitches, pitchMask))
        return; // the same chord again: the picture stands

    soundingPitches = pitches;
    chordRoot = findChordRoot (soundingPitches, pitchMask);
    prepare();
}

void ChordWheelComponent::setPitch (int pitch, bool sounding)
{
    if (pitch < 0 || pitch >= numPitches || soundingPitches[(size_t) pitch] == sounding)
        return;

    soundingPitches[(size_t) pitch] = sounding;
    prepare();
}

// Each pitch class collects a score in three passes and the highest wins. For C E G from the
// bottom, the bass C starts with 2 and gains 1 as a complete triad, E and G stay at 0, and the
// root is 0.
int ChordWheelComponent::findChordRoot (const Pitches& pitches, std::uint64_t& mask) noexcept
{
    mask = 0;
    for (int i = 0; i < numChordPitches; ++i)
        if (pitches[(size_t) (lowestChordPitch + i)])
            mask |= std::uint64_t (1) << i;

    // The lowest six sounding pitches, ascending, and their pitch classes.
    std::array<bool, pitchClasses> inChord {};
    int bass = -1, taken = 0, classes = 0, sounding = 0;

    for (int i = 0; i < numChordPitches; ++i)
    {
        if ((mask & (std::uint64_t (1) << i)) == 0)
            continue;

        ++sounding;
        // Pitches above the lowest six stay in the mask but have no say in the root.
        if (taken == maxChordPitches)
            continue;

        const int pitch = lowestChordPitch + i;
        if (bass < 0)
            bass = pitch % pitchClasses;

        if (! inChord[(size_t) (pitch % pitchClasses)])
            ++classes;

        inChord[(size_t) (pitch % pitchClasses)] = true;
        ++taken;
    }

    // Octaves of a single note are one class and form no chord. The mask is already filled when -1
    // is returned.
    if (sounding < 2 || classes < 2)
        return -1;

    const auto has = [&inChord] (int pitchClass) { return inChord[(size_t) wrap (pitchClass)]; };
    std::array<int, pitchClasses> score {};

    for (int k = 0; k < pitchClasses; ++k)
    {
        // The bass is the first candidate. Another sounding note scores only if its fifth sounds
        // or the bass is its major or minor third, as for C in E G C.
        if (k == bass)
            score[(size_t) k] = 2;
        else if (has (k))
            score[(size_t) k] = (has (k + fifth) || wrap (k + 4) == bass || wrap (k + 3) == bass) ? 1 : 0;
    }

    // A note that is the fifth of another sounding note is less likely the root; the bass's fourth
    // above is more likely.
    for (int c = 0; c < pitchClasses; ++c)
    {
        if (score[(size_t) c] > 0 && has (c + 5))
        {
            // For G C E from the bottom, G drops from 2 to 1 and C rises from 1 to 2; the triad in
            // the next pass takes C to 3.
            --score[(size_t) c];
            if (c == bass)
                ++score[(size_t) wrap (c + 5)];
        }
    }

    for (int l = 0; l < pitchClasses; ++l)
    {
        const int interval = wrap (l - bass);
        // The candidate need not sound itself: over C E G the silent A gets 1, because its fifth E
        // sounds. Nothing is given 2, 5 or 8 semitones above the bass, or when the candidate's
        // major seventh sounds.
        if (score[(size_t) l] == 0 && has (l + fifth) && interval != 2 && interval != 5 && interval != 8
            && ! has (l + 11))
            score[(size_t) l] = 1;

        // A root with its fifth and either third is a full triad and gains one more point.
        if (has (l) && has (l + fifth) && (has (l + 4) || has (l + 3)))
            ++score[(size_t) l];
    }

    int root = 0;
    // Only a higher score replaces the current root, so a tie stays with the lower pitch class.
    for (int k = 1; k < pitchClasses; ++k)
        if (score[(size_t) k] > score[(size_t) root])
            root = k;

    return root;
}

juce::String ChordWheelComponent::pitchClassName (int pitchClass, bool flats)
{
    return (flats ? flatNames : sharpNames)[wrap (pitchClass)];
}

juce::String ChordWheelComponent::keyName (int position, bool isMinorKey)
{
    // The relative minor's tonic lies nine semitones above the major one: position 1 is G major
    // (7) or E minor (7 + 9 = 16, wrapped to 4).
    constexpr int minorTonicOffset = 9;
    return pitchClassName (fifth * position + (isMinorKey ? minorTonicOffset : 0), position >= firstOutOfKey);
}

//==============================================================================
void ChordWheelComponent::prepare()
{
    // Cleared before the size test, so a wheel that has become too low shows nothing instead of
    // its last picture.
    picture.fills.clear();

    if ((float) getHeight() > minimumHeightUnits * (float) getStyle().unitSize)
        makePicture (picture, 0, paintOffsetY, getWidth(), getHeight());

    repaint();
}

void ChordWheelComponent::makePicture (Picture& out, int dx, int dy, int w, int h) const
{
    const int m = juce::jmin (w, h);
    const int cxi = w / 2 + dx, cyi = h / 2 + dy;
    const auto cx = (float) cxi, cy = (float) cyi;
    // The out-of-key group moves with the key: for key 3 it runs from position 9 round to 1.
    const int f = wrap (key + firstOutOfKey), e = wrap (key + lastOutOfKey);
    const int tonic = minor ? wrap (key + relativeMinorSteps) : key;

    // The order of these calls is the drawing order: later fills cover earlier ones.
    const auto add = [&out] (juce::Path path, juce::Colour colour) {
        out.fills.push_back ({ std::move (path), colour });
    };

    juce::Path disc;
    const float backdrop = 0.44f * (float) m;
    disc.addEllipse (cx - backdrop, cy - backdrop, 2.0f * backdrop, 2.0f * backdrop);
    add (disc, juce::Colours::black);

    for (int j = 0; j < numPositions; ++j)
    {
        const float hue = hueOf (j);
        const int pc = wrap (fifth * j);
        const bool outOfKey = wrap (j - key) >= firstOutOfKey && wrap (j - key) <= lastOutOfKey;
        // The chord's segment is lit even outside the key. Without a chord the root is -1, which
        // matches no pitch class.
        const auto outer = pc == chordRoot ? hsv (hue, litSaturation, litBrightness)
                           : outOfKey      ? hsv (hue, darkSaturation, darkBrightness)
                                           : hsv (hue, plainSaturation, plainBrightness);

        juce::Path segment;
        // The tonic's segment has no hole and reaches the centre as a full slice, which marks it;
        // in a minor key it lies three positions after the key's.
        addSegment (segment, cx, cy, (float) (int) (0.435 * m), f, e, j == tonic ? 0.0f : 0.38f, j, rotation);
        add (segment, outer);

        bool classSounds = false;
        // One sounding octave is enough to light the class.
        for (int pitch = pc; pitch < numPitches; pitch += pitchClasses)
            classSounds = classSounds || soundingPitches[(size_t) pitch];

        juce::Path inner;
        addSegment (inner, cx, cy, (float) (m / 5), f, e, 0.5f, j, rotation);
        add (inner, classSounds ? hsv (hue, litSaturation, litBrightness) : outer);
    }

    juce::Path centre;
    const float centreRadius = (float) m / 10.2f;
    centre.addEllipse (cx - centreRadius, cy - centreRadius, 2.0f * centreRadius, 2.0f * centreRadius);
    // Same hue as the tonic's segment: 25 is 28 less the three positions from a major key to its
    // relative minor.
    add (centre, hsv ((float) wrap ((minor ? 25 : 28) - key) / (float) pitchClasses, plainSaturation, plainBrightness));

    juce::Path centreText;
    addText (centreText, defaultFont ((float) (m / 16)), keyName (key, minor),
             { (float) (int) (0.8f * cx), (float) (int) (0.85f * cy), (float) (int) (0.4f * cx),
               (float) (int) (0.15f * cy) },
             juce::Justification::centred, 0.0f, cx, cy);
    addText (centreText, getStyle().optima.withHeight (juce::jlimit (0.1f, 10000.0f, (float) (m / 14))),
             minor ? "minor" : "major",
             { (float) (int) (0.8f * cx), cy, (float) (int) (0.4f * cx), (float) (int) (0.1f * cy) },
             juce::Justification::centred, 0.0f, cx, cy);
    add (centreText, centreTextColour);

    juce::Path ring;
    // Drawn with no turn, so the ring stands still while the segments move beneath it. Its wide
    // gaps at 6 and 10 meet those of the segments once the key is at the top.
    for (int j = 0; j < numPositions; ++j)
        addSegment (ring, cx, cy, (float) (int) ((float) m / 3.7f), firstOutOfKey, lastOutOfKey, 0.7f, j, 0.0f);
    add (ring, ringColour);

    juce::Path keyLabels, qualityLabels, numerals;
    const auto keyFont = defaultFont ((float) (m / 14));
    // Distance of the key names from the centre: 150 for m = 400, well inside the coloured
    // segments.
    const float W = (float) (m / 2 - m / 8);
    const int X = (int) (0.52f * (float) m);
    const auto qualityFont = getStyle().optima.withHeight (juce::jlimit (0.1f, 10000.0f, (float) (X / 8)));
    const float X2 = (float) (X - X / 30);
    const auto numeralFont = defaultFont ((float) (m / 20));

    for (int l = 0; l < numPositions; ++l)
    {
        const float fixedAngle = (float) l * stepAngle;
        // Key names turn with the wheel; the qualities and numerals use the fixed angle alone, so
        // they describe whichever key is turned under them.
        addText (keyLabels, keyFont, pitchClassName (fifth * l, key > 5), { cx - W / 2, cy - W, W, W / 4 },
                 juce::Justification::centredTop, rotation + fixedAngle, cx, cy);
        addText (qualityLabels, qualityFont, qualities[l], { cx - X2 / 2, cy - X2, X2, X2 / 4 },
                 juce::Justification::centredTop, fixedAngle, cx, cy);
        addText (numerals, numeralFont, (minor ? minorNumerals : majorNumerals)[l],
                 { cx - (float) (m / 8), cy - (float) (m / 4), (float) (m / 4), (float) (m / 16) },
                 juce::Justification::centredTop, fixedAngle, cx, cy);
    }

    add (keyLabels, ringColour);
    add (qualityLabels, qualityColour);
    add (numerals, juce::Colours::white);
}

void ChordWheelComponent::drawWheel (juce::Graphics& g, int dx, int dy, int width, int height) const
{
    Picture frame;
    makePicture (frame, dx, dy, width, height);

    for (const auto& fill : frame.fills)
    {
        g.setColour (fill.colour);
        g.fillPath (fill.path);
    }
}

void ChordWheelComponent::paint (juce::Graphics& g)
{
    for (const auto& fill : picture.fills)
    {
        g.setColour (fill.colour);
        g.fillPath (fill.path);
    }
}

void ChordWheelComponent::resized()
{
    prepare();
}

//==============================================================================
double ChordWheelComponent::angleTo (juce::Point<float> position) const noexcept
{
    // Zero points straight down and the angle grows anticlockwise, as x is the first argument and
    // y runs downwards.
    return std::atan2 ((double) position.x - getWidth() / 2, (double) position.y - getHeight() / 2);
}

void ChordWheelComponent::setKeyParameter (int position)
{
    // The inverse of the reading in refreshKey(): position 7 is written as 7/11.
    if (module != nullptr)
        module->setParameter (rootParameter, (double) position / (double) (numPositions - 1));

    refreshKey();
}

void ChordWheelComponent::mouseDown (const juce::MouseEvent& event)
{
    // Mouse angle plus rotation stays constant during a drag, so the wheel does not jump when it
    // is grabbed.
    dragStartAngle = (float) (angleTo (event.position) + rotation);
}

void ChordWheelComponent::mouseDrag (const juce::MouseEvent& event)
{
    rotation = (float) (dragStartAngle - angleTo (event.position));
    // Nearest whole step. A turn of 0.6 rad is 1.15 steps, so n = 1 and the key is wrap (-1) = 11.
    // The jump of a full turn where atan2 changes sign alters n by 12, which wrap() removes.
    const int n = (int) std::floor (rotation / twoPi * numPositions + 0.5f);
    setKeyParameter (wrap (-n));
    // The rotation has changed even when the key has not, and then refreshKey() prepares nothing.
    prepare();
}

void ChordWheelComponent::mouseUp (const juce::MouseEvent&)
{
    const int n = (int) std::floor (rotation / -twoPi * numPositions + 0.5f);
    const int position = wrap (n);
    // Snaps to the chosen key; the result may differ from the dragged angle by a full turn, which
    // looks the same.
    rotation = (float) position * -stepAngle;
    setKeyParameter (position);
    prepare();
}

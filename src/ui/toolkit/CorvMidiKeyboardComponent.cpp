/*
 * Lays 128 keys along one axis, paints them and turns mouse gestures into note-ons and note-offs.
 * Key geometry comes from getKeyBounds(), shared by layout, painting and hit testing, so what is
 * drawn is what is hit. It depends on whiteKeyWidth and on keyOffset, which resized() derives from
 * lowestVisibleKey, so scrolling and width changes end in resized(). Notes to show enter keyDown
 * through showNotes(), while the mouse handlers keep heldNote and hoveredNote (-1 for none) and
 * send through noteOutput; a mouse press does not itself mark keyDown.
 */
#include "ui/toolkit/CorvMidiKeyboardComponent.h"

#include "ui/toolkit/CorvMidiKeyboardUpDownButton.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

namespace
{
constexpr int notesPerOctave = 12;
constexpr int whiteKeysPerOctave = 7;
constexpr int blackDegreeMask = 0x54a; // degrees 1, 3, 6, 8 and 10

// Where each degree's key starts, in white-key widths from the octave's C.
constexpr float degreeOffsets[notesPerOctave] = { 0.0f,  0.58f, 1.0f,  1.72f, 2.0f,  3.0f,
                                                  3.51f, 4.0f,  4.65f, 5.0f,  5.79f, 6.0f };

constexpr int pressedPaletteIndex = 3;
constexpr juce::uint8 hoverAlpha = 0x7f;
constexpr int maxOctaveButtonWidth = 12;
constexpr float maxLabelHeight = 12.0f;
constexpr float labelHeightRatio = 0.9f; // of a key's width
constexpr float labelHorizontalScale = 0.8f;
constexpr int labelOctaveBase = 5; // note 0's octave number before middle C's is added
constexpr int shadowDepth = 5;

int roundHalfEven (float value)
{
    return (int) std::nearbyint (value);
}
} // namespace

CorvMidiKeyboardComponent::CorvMidiKeyboardComponent (UiStyle& style, Orientation keyboardOrientation)
    : orientation (keyboardOrientation)
{
    // Both buttons must exist before the first resized(), which dereferences them. They are added
    // hidden, as resized() decides whether they show.
    downButton = std::make_unique<CorvMidiKeyboardUpDownButton> (*this, CorvMidiKeyboardUpDownButton::Direction::down);
    upButton = std::make_unique<CorvMidiKeyboardUpDownButton> (*this, CorvMidiKeyboardUpDownButton::Direction::up);
    addChildComponent (*downButton);
    addChildComponent (*upButton);

    // Index 5 holds note 60 and gets 5 + 3 - 5 = 3, middle C's number; index 0 gets -2.
    for (size_t octave = 0; octave < cLabels.size(); ++octave)
        cLabels[octave] = "C" + juce::String ((int) octave + middleCOctave - labelOctaveBase);

    // With keyWidth 16 this is min (12, 14.4) = 12. It uses the constant, not whiteKeyWidth, so
    // setKeyWidth() leaves the font unchanged.
    const float labelHeight = juce::jmin (maxLabelHeight, labelHeightRatio * (float) keyWidth);
    labelFont = juce::Font (labelHeight).withHorizontalScale (labelHorizontalScale);

    setWantsKeyboardFocus (true);

    const auto pressed = style.palette[(size_t) pressedPaletteIndex];
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, pressed);
    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, pressed.withAlpha (hoverAlpha));
    prepareColours();
}

CorvMidiKeyboardComponent::~CorvMidiKeyboardComponent() = default;

//==============================================================================
bool CorvMidiKeyboardComponent::isBlack (int note) noexcept
{
    // The note must not be negative, or the shift count would be too. Note 61 is degree 1, and bit
    // 1 of the mask is set, so it is black.
    return ((1 << (note % notesPerOctave)) & blackDegreeMask) != 0;
}

int CorvMidiKeyboardComponent::keyStart (int note, float width) noexcept
{
    // Note 61 at width 16: octave 5 gives 35 white keys, degree 1 adds 0.58, and 35.58 * 16 =
    // 569.28 rounds to 569. Scrolling plays no part here; getKeyBounds() subtracts keyOffset.
    const int octave = note / notesPerOctave;
    const float position = (float) (whiteKeysPerOctave * octave) + degreeOffsets[note % notesPerOctave];
    return roundHalfEven (position * width);
}

int CorvMidiKeyboardComponent::keyLength (int note, float width) noexcept
{
    return roundHalfEven (isBlack (note) ? blackKeyRatio * width : width);
}

int CorvMidiKeyboardComponent::thickness() const noexcept
{
    return orientation == Orientation::horizontal ? getHeight() : getWidth();
}

juce::Rectangle<int> CorvMidiKeyboardComponent::getKeyBounds (int note) const noexcept
{
    // setHoveredNote() passes -1 for no key and relies on the empty rectangle.
    if (note < 0 || note >= numNotes)
        return {};

    const int x = keyStart (note, whiteKeyWidth) - keyOffset;
    const int w = keyLength (note, whiteKeyWidth);
    const int across = isBlack (note) ? roundHalfEven (blackKeyRatio * (float) thickness()) : thickness();

    // x runs from the low-note end. Facing left, that end is the top and black keys start from the
    // right edge. Facing right, it is the bottom, so x is mirrored: in a height of 400, a 16 pixel
    // key at x = 12 gets y = 400 - 12 - 16 = 372.
    switch (orientation)
    {
        case Orientation::horizontal:
            return { x, 0, w, across };
        case Orientation::verticalFacingLeft:
            return { getWidth() - across, x, across, w };
        case Orientation::verticalFacingRight:
            break;
    }

    return { 0, getHeight() - x - w, across, w };
}

int CorvMidiKeyboardComponent::getNoteAt (juce::Point<int> position) const noexcept
{
    // Keys scrolled out of view still have bounds beyond the component's edges, so a drag outside
    // must be rejected before the key test.
    if (! getLocalBounds().contains (position))
        return -1;

    // Black keys overlap the white ones, so searching white keys first would return the key
    // underneath.
    for (const bool black : { true, false })
        for (int note = 0; note < numNotes; ++note)
            if (isBlack (note) == black && getKeyBounds (note).contains (position))
                return note;

    return -1;
}

//==============================================================================
bool CorvMidiKeyboardComponent::showNotes (const TarvexFrame& frame) noexcept
{
    int before = 0;
    for (int note = 0; note < numNotes; ++note)
        if (keyDown[(size_t) note])
            before += note;

    keyDown.fill (false);
    // The array was just cleared, so a key missing from this frame is released. Pitches outside 0
    // to 127 would index past the array, and a pitch tracked twice still marks one key.
    for (const auto& tracked : frame.notes)
        if (tracked.pitch >= 0 && tracked.pitch < numNotes)
            keyDown[(size_t) tracked.pitch] = true;

    int after = 0;
    for (int note = 0; note < numNotes; ++note)
        if (keyDown[(size_t) note])
            after += note;

    if (after == before)
        return false;

    repaint();
    return true;
}

//==============================================================================
void CorvMidiKeyboardComponent::setLowestVisibleKey (float key)
{
    const float clamped = juce::jlimit (0.0f, (float) (numNotes - 1), key);
    // The layout uses the whole part alone, but the fraction is kept so that small wheel steps add
    // up: 48.0 to 48.6 sends no message, then 49.2 does.
    const bool wholeKeyChanged = (int) clamped != (int) lowestVisibleKey;
    lowestVisibleKey = clamped;

    if (wholeKeyChanged)
        sendChangeMessage();

    resized();
}

void CorvMidiKeyboardComponent::setKeyWidth (float width)
{
    // The negated test also turns away NaN, for which width > 0 is false.
    if (width == whiteKeyWidth || ! (width > 0.0f))
        return;

    whiteKeyWidth = width;
    resized();
}

void CorvMidiKeyboardComponent::stepOctave (bool up)
{
    // From 50, up gives (4 + 1) * 12 = 60 and down gives 49 / 12 * 12 = 48; from 48, the - 1 makes
    // down give 36. At 0, -1 / 12 truncates to 0, and the 132 reached from octave 10 is clamped to
    // 127.
    const int lowest = (int) lowestVisibleKey;
    setLowestVisibleKey (
        (float) (up ? (lowest / notesPerOctave + 1) * notesPerOctave : (lowest - 1) / notesPerOctave * notesPerOctave));
}

void CorvMidiKeyboardComponent::resized()
{
    const int length = orientation == Orientation::horizontal ? getWidth() : getHeight();
    // Note 127 starts 74 white keys along, so at width 16 the keys end at 1184 + 16 = 1200 pixels.
    // The buttons hide when that fits and the lowest key is 0.
    const int endOfKeys = keyStart (numNotes - 1, whiteKeyWidth) + keyLength (numNotes - 1, whiteKeyWidth);
    const bool buttonsShown = lowestVisibleKey > 0.0f || endOfKeys > length;
    const int buttonWidth = buttonsShown ? juce::jmin (maxOctaveButtonWidth, length / 2) : 0;

    downButton->setVisible (buttonsShown);
    upButton->setVisible (buttonsShown);

    auto area = getLocalBounds();
    // The down button sits at the low-note end, which is the bottom when the keyboard faces right.
    switch (orientation)
    {
        case Orientation::horizontal:
            downButton->setBounds (area.removeFromLeft (buttonWidth));
            upButton->setBounds (area.removeFromRight (buttonWidth));
            break;
        case Orientation::verticalFacingLeft:
            downButton->setBounds (area.removeFromTop (buttonWidth));
            upButton->setBounds (area.removeFromBottom (buttonWidth));
            break;
        case Orientation::verticalFacingRight:
            downButton->setBounds (area.removeFromBottom (buttonWidth));
            upButton->setBounds (area.removeFromTop (buttonWidth));
            break;
    }

    // Places the lowest visible key just after the first button: key 48 at width 16 starts at 448,
    // less 12 is 436, so it is drawn at 12. This must precede the labels, whose getKeyBounds()
    // reads it.
    keyOffset = keyStart ((int) lowestVisibleKey, whiteKeyWidth) - buttonWidth;

    // The C keys' names, laid out once per layout for paint().
    labelGlyphs.clear();
    for (int note = 0; note < numNotes; note += notesPerOctave)
    {
        const auto key = getKeyBounds (note).reduced (1, 2).toFloat();
        labelGlyphs.addFittedText (labelFont, cLabels[(size_t) (note / notesPerOctave)], key.getX(), key.getY(),
                                   key.getWidth(), key.getHeight(),
                                   orientation == Orientation::horizontal ? juce::Justification::centredBottom
                                                                          : juce::Justification::centred,
                                   1, 1.0f);
    }

    repaint();
}

void CorvMidiKeyboardComponent::colourChanged()
{
    // paint() uses cached colours, which would otherwise stay at their old values.
    prepareColours();
    repaint();
}

void CorvMidiKeyboardComponent::prepareColours()
{
    whiteColour = findColour (juce::MidiKeyboardComponent::whiteNoteColourId);
    blackColour = findColour (juce::MidiKeyboardComponent::blackNoteColourId);
    separatorColour = findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId);
    downColour = findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId);
    overColour = findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId);
    labelColour = findColour (juce::MidiKeyboardComponent::textLabelColourId);
    shadowColour = findColour (juce::MidiKeyboardComponent::shadowColourId);
    // An opaque component promises to cover its whole area, which fillAll() in paint() does only
    // with an opaque white-key colour.
    setOpaque (whiteColour.isOpaque());
}

//==============================================================================
void CorvMidiKeyboardComponent::paint (juce::Graphics& g)
{
    g.fillAll (whiteColour);
    const auto clip = g.getClipBounds();

    // White keys, labels and shadow are painted before the black keys, which overlap them and must
    // end up on top.
    for (int note = 0; note < numNotes; ++note)
    {
        if (isBlack (note))
            continue;

        const auto key = getKeyBounds (note);
        if (! key.intersects (clip))
            continue;

        paintOverlays (g, note, key);

        g.setColour (separatorColour);
        // The line marks the key's low-note edge: left, top when facing left, bottom when facing
        // right.
        if (orientation == Orientation::horizontal)
            g.fillRect (key.getX(), 0, 1, key.getHeight());
        else
            g.fillRect (0, orientation == Orientation::verticalFacingLeft ? key.getY() : key.getBottom() - 1,
                        key.getWidth(), 1);
    }

    g.setColour (labelColour);
    labelGlyphs.draw (g);

    // The shadow along the keys' back edge.
    g.setColour (shadowColour);
    switch (orientation)
    {
        case Orientation::horizontal:
            g.fillRect (0, 0, getWidth(), juce::jmin (shadowDepth, getHeight()));
            break;
        case Orientation::verticalFacingLeft:
            g.fillRect (getWidth() - shadowDepth, 0, shadowDepth, getHeight());
            break;
        case Orientation::verticalFacingRight:
            g.fillRect (0, 0, shadowDepth, getHeight());
            break;
    }

    for (int note = 0; note < numNotes; ++note)
    {
        if (! isBlack (note))
            continue;

        const auto key = getKeyBounds (note);
        if (! key.intersects (clip))
            continue;

        g.setColour (blackColour);
        g.fillRect (key);

        paintOverlays (g, note, key);
    }
}

void CorvMidiKeyboardComponent::paintOverlays (juce::Graphics& g, int note, juce::Rectangle<int> key) const
{
    if (keyDown[(size_t) note])
    {
        g.setColour (downColour);
        g.fillRect (key);
    }

    // Painted over the pressed colour, which shows through while the hover colour is translucent,
    // as the constructor sets it.
    if (note == hoveredNote)
    {
        g.setColour (overColour);
        g.fillRect (key);
    }
}

//==============================================================================
void CorvMidiKeyboardComponent::send (int note, juce::uint8 velocity)
{
    if (noteOutput != nullptr)
        noteOutput->sendNote (note, velocity);
}

void CorvMidiKeyboardComponent::setHoveredNote (int note)
{
    if (note == hoveredNote)
        return;

    // The old and new keys both need repainting; for -1 the area is empty.
    repaint (getKeyBounds (hoveredNote));
    hoveredNote = note;
    repaint (getKeyBounds (hoveredNote));
}

void CorvMidiKeyboardComponent::mouseDown (const juce::MouseEvent& event)
{
    const int note = getNoteAt (event.getPosition());
    setHoveredNote (note);

    if (note >= 0 && note != heldNote)
    {
        // Stored before sending, so getHeldNote() already gives the new note while the output
        // handles it.
        heldNote = note;
        send (note, pressVelocity);
    }
}

void CorvMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& event)
{
    const int note = getNoteAt (event.getPosition());
    setHoveredNote (note);

    if (note < 0 || note == heldNote)
        return;

    // The old note ends before the new one starts. None is held if the press began off the keys.
    if (heldNote >= 0)
        send (heldNote, 0);

    heldNote = note;
    send (note, dragVelocity);
}

void CorvMidiKeyboardComponent::mouseUp (const juce::MouseEvent& event)
{
    // The note that ends is the one this keyboard started, which is the key under the mouse
    // unless the release came without a drag onto that key: no note is left hanging.
    if (getNoteAt (event.getPosition()) < 0 || heldNote < 0)
        return;

    const int note = heldNote;
    heldNote = -1;
    send (note, 0);
}

void CorvMidiKeyboardComponent::mouseMove (const juce::MouseEvent& event)
{
    setHoveredNote (getNoteAt (event.getPosition()));
}

void CorvMidiKeyboardComponent::mouseEnter (const juce::MouseEvent& event)
{
    setHoveredNote (getNoteAt (event.getPosition()));
}

void CorvMidiKeyboardComponent::mouseExit (const juce::MouseEvent&)
{
    setHoveredNote (-1);

    if (heldNote >= 0)
    {
        send (heldNote, 0);
        heldNote = -1;
    }
}

void CorvMidiKeyboardComponent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A positive amount scrolls towards lower notes. On a horizontal keyboard, deltaY 0.1 gives
    // -0.1, moving key 48 to 48 + 1.6 = 49.6; a nonzero deltaX takes precedence.
    float amount = orientation == Orientation::verticalFacingLeft ? wheel.deltaY : -wheel.deltaY;

    if (orientation == Orientation::horizontal && wheel.deltaX != 0.0f)
        amount = wheel.deltaX;

    setLowestVisibleKey (lowestVisibleKey - amount * whiteKeyWidth);
}

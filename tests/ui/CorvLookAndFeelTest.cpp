// The look and feel's drawing of JUCE's widgets: text buttons as raised bars in the colour of
// their state (the translucent plate when disabled, darker while pressed, palette colours for
// toggles), their text in the on-colour, tick boxes, popup menus and their separators, combo
// boxes, labels sized from their height, sliders with the truncated value in the thumb, rotary
// knobs with their ring of ticks and pointer, alert boxes and table headers.

#include "ui/toolkit/CorvLookAndFeel.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The smallest rectangle holding every pixel of an area that differs from a colour. */
juce::Rectangle<int> inkBounds (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour ground)
{
    juce::Rectangle<int> ink;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (picture.getPixelAt (x, y) != ground)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    return ink;
}

/** Which pixels of an area are light (the white value text over a darker thumb). */
juce::Array<bool> lightMask (const juce::Image& picture, juce::Rectangle<int> area)
{
    juce::Array<bool> mask;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            mask.add (picture.getPixelAt (x, y).getBrightness() > 0.75f);

    return mask;
}

int differences (const juce::Array<bool>& a, const juce::Array<bool>& b)
{
    int count = 0;

    for (int i = 0; i < juce::jmin (a.size(), b.size()); ++i)
        count += a[i] != b[i] ? 1 : 0;

    return count;
}
} // namespace

class CorvLookAndFeelTest : public fixtures::StyledTest
{
};

TEST_F (CorvLookAndFeelTest, TextButtonBarsTakeTheColourOfTheirState)
{
    const auto own = juce::Colour (0xff2f6f4f);
    const auto& palette = style.palette;

    const struct
    {
        const char* name;
        bool toggles, on, down;
        juce::Colour bar;
    } cases[] = {
        { "button-normal", false, false, false, own },
        { "button-pressed", false, false, true, own.darker (0.7f) },
        { "button-toggle-off", true, false, false, palette[1].darker (0.4f) },
        { "button-toggle-on", true, true, false, palette[7].darker (0.4f) },
        { "button-toggle-on-pressed", true, true, true, own.darker (0.7f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("");
        button.setSize (120, 40);
        button.setColour (juce::TextButton::buttonColourId, own);
        button.setColour (juce::TextButton::buttonOnColourId, own);
        button.setClickingTogglesState (c.toggles);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.down ? juce::Button::buttonDown : juce::Button::buttonNormal);

        const auto picture = fixtures::snapshot (button, c.name);
        // The bar starts at 0.05 h = 2 pixels; its upper half is its own colour.
        EXPECT_TRUE (fixtures::areaIs (picture, { 6, 4, 108, 14 }, c.bar));
        EXPECT_TRUE (fixtures::pixelIs (picture, { 60, 0 }, juce::Colours::transparentBlack));
    }
}

TEST_F (CorvLookAndFeelTest, ADisabledButtonIsATranslucentPlateWithoutABar)
{
    juce::Component parent;
    juce::TextButton button ("");
    parent.addAndMakeVisible (button);
    button.setSize (120, 40);
    parent.setEnabled (false); // disabled through its parent

    const auto picture = fixtures::snapshot (button, "button-disabled");
    // Plate (0.05 h, 0.05 h, w - 0.1 h, 0.87 h) = (2, 2, 116, 34.8).
    EXPECT_TRUE (fixtures::areaIs (picture, { 6, 4, 108, 30 }, juce::Colour (0x4c7f7f7f), 1));
    EXPECT_EQ (fixtures::countPixels (picture, picture.getBounds(), juce::Colour (0xff141414)), 0) << "no outline";
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 38, 120, 2 }, juce::Colours::transparentBlack));
}

TEST_F (CorvLookAndFeelTest, ButtonTextIsDrawnInTheOnColourWhateverTheState)
{
    for (const bool on : { false, true })
    {
        juce::TextButton button ("Apply");
        button.setSize (120, 40);
        button.setClickingTogglesState (true);
        button.setToggleState (on, juce::dontSendNotification);
        button.setColour (juce::TextButton::textColourOnId, juce::Colours::red);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::lime);

        const auto picture = fixtures::snapshot (button, on ? "button-text-on" : "button-text-off");
        EXPECT_GT (fixtures::countPixels (picture, picture.getBounds(), juce::Colours::red), 10);
        EXPECT_EQ (fixtures::countPixels (picture, picture.getBounds(), juce::Colours::lime), 0);
    }
}

TEST_F (CorvLookAndFeelTest, ButtonFontsFollowTheLabelFace)
{
    juce::TextButton button ("OK");

    style.useBebasForLabels = true;
    auto font = lookAndFeel->getTextButtonFont (button, 40);
    EXPECT_EQ (font.getTypefaceName(), "bebas");
    EXPECT_FLOAT_EQ (font.getHeight(), 40.0f * 0.6f * 1.2f);

    style.useBebasForLabels = false;
    font = lookAndFeel->getTextButtonFont (button, 40);
    EXPECT_EQ (font.getTypefaceName(), "optima");
    EXPECT_FLOAT_EQ (font.getHeight(), 24.0f);
}

TEST_F (CorvLookAndFeelTest, TickBoxesAreGreyWhenTickedAndPaletteColouredWhenNot)
{
    for (const bool ticked : { false, true })
    {
        juce::ToggleButton toggle ("");
        toggle.setSize (40, 40);
        toggle.setToggleState (ticked, juce::dontSendNotification);

        const auto picture = fixtures::snapshot (toggle, ticked ? "tick-box-ticked" : "tick-box-unticked");
        // JUCE gives the tick box (4, 11.75, 16.5, 16.5); the sphere's diameter is 0.7 of that
        // width, vertically centred: about (4, 14.2) to (15.6, 25.8). Its lower middle shows
        // its colour's hue.
        const auto middle = picture.getPixelAt (9, 22);
        EXPECT_GT (middle.getAlpha(), 200);

        if (ticked)
            EXPECT_NEAR (middle.getRed(), middle.getBlue(), 6) << "grey";
        else
            EXPECT_GT (middle.getBlue(), middle.getRed() + 6) << "palette entry 7 is bluish";

        EXPECT_TRUE (fixtures::areaIs (picture, { 32, 0, 8, 40 }, juce::Colours::transparentBlack));
    }
}

TEST_F (CorvLookAndFeelTest, PopupMenusMeasureSeparatorsAndItemsByFixedHeights)
{
    const struct
    {
        bool separator;
        int standardHeight, width, height;
    } separators[] = { { true, 0, 50, 10 }, { true, -3, 50, 10 }, { true, 24, 50, 12 }, { true, 25, 50, 12 } };

    for (const auto& c : separators)
    {
        int width = -1, height = -1;
        lookAndFeel->getIdealPopupMenuItemSize ("ignored", true, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << c.standardHeight;
        EXPECT_EQ (height, c.height) << c.standardHeight;
    }

    const auto font = lookAndFeel->getPopupMenuFont();
    EXPECT_EQ (font.getTypefaceName(), labelFontName);
    EXPECT_EQ (font.getHeight(), 20.0f);

    int width = -1, height = -1;
    lookAndFeel->getIdealPopupMenuItemSize ("Audio/MIDI Settings...", false, 30, width, height);
    EXPECT_EQ (height, 20);
    EXPECT_EQ (width, (int) std::ceil (font.getStringWidthFloat ("Audio/MIDI Settings...")));
}

TEST_F (CorvLookAndFeelTest, PopupMenuGroundIsARoundedTranslucentGrey)
{
    juce::Image picture (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (picture);
        lookAndFeel->drawPopupMenuBackground (g, 100, 60);
    }
    fixtures::keepPicture (picture, "popup-menu-ground");

    EXPECT_TRUE (fixtures::areaIs (picture, { 4, 5, 92, 50 }, juce::Colour (0xe6666666), 1));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 100, 1 }, juce::Colours::transparentBlack)) << "one pixel free";
    EXPECT_EQ (picture.getPixelAt (0, 1).getAlpha(), 0) << "rounded corner";
}

TEST_F (CorvLookAndFeelTest, ComboBoxesHaveAnUnderlineOnlyWhenWideEnough)
{
    for (const int width : { 6, 7, 100 })
    {
        juce::ComboBox box;
        box.setSize (width, 24);
        const auto picture = fixtures::snapshot (box, "combo-box-" + juce::String (width));
        const auto underline = fixtures::countPixels (picture, { 0, 23, width, 1 }, juce::Colour (0xff505050));

        EXPECT_EQ (underline, width >= 7 ? width - 6 : 0) << width;
        EXPECT_TRUE (fixtures::pixelIs (picture, { width / 2, 10 }, juce::Colour (0xff555555)));
    }

    juce::ComboBox box;
    box.setSize (200, 24);
    std::unique_ptr<juce::Label> label (lookAndFeel->createComboBoxTextBox (box));
    lookAndFeel->positionComboBoxText (box, *label);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 0, 200 - 24 + 3, 24));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff999999));
    EXPECT_EQ (label->getFont().getTypefaceName(), labelFontName);
    EXPECT_EQ (label->getFont().getHeight(), 24.0f);

    // A box showing its choice: the text centred left of the box's square end.
    juce::ComboBox shown;
    shown.addItem ("Monophonic", 1);
    shown.setSelectedId (1, juce::dontSendNotification);
    shown.setSize (200, 24);
    const auto picture = fixtures::snapshot (shown, "combo-box-text");
    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 30, 4, 120, 16 }, juce::Colour (0xff555555)), 30);
}

TEST_F (CorvLookAndFeelTest, LabelsTakeTheirTextHeightFromTheirOwnHeight)
{
    // The label's own font height is ignored: 0.6 of the label's height (x 1.2 for bebas).
    for (const auto* face : { "optima", "bebas" })
    {
        const auto factor = juce::String (face) == "bebas" ? 1.2f : 1.0f;

        juce::Label label ({}, "Hg");
        label.setFont (juce::Font (face, 9.0f, juce::Font::plain));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setJustificationType (juce::Justification::centred);
        label.setSize (200, 50);
        const auto picture = fixtures::snapshot (label, juce::String ("label-") + face);

        juce::Image expected (juce::Image::ARGB, 200, 50, true);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (face, 30.0f * factor, juce::Font::plain));
            g.drawFittedText ("Hg", 0, 0, 200, 50, juce::Justification::centred, 2);
        }

        const auto ink = inkBounds (picture, picture.getBounds(), juce::Colours::transparentBlack);
        const auto expectedInk = inkBounds (expected, expected.getBounds(), juce::Colours::transparentBlack);
        EXPECT_FALSE (ink.isEmpty()) << face;
        EXPECT_NEAR (ink.getHeight(), expectedInk.getHeight(), 1) << face;
        EXPECT_NEAR (ink.getWidth(), expectedInk.getWidth(), 1) << face;
    }
}

TEST_F (CorvLookAndFeelTest, SliderThumbsShowTheValueTruncatedTowardsZero)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = { { -3.7, "-3" }, { 3.7, "3" }, { -0.4, "0" }, { 0.0, "0" }, { 99.99, "99" }, { -12.0, "-12" } };

    for (const auto& c : cases)
        EXPECT_EQ (CorvLookAndFeel::sliderValueText (c.value), c.text) << c.value;
}

TEST_F (CorvLookAndFeelTest, AHorizontalSliderWritesItsValueInItsThumb)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (-10.0, 10.0, 0.0);
    slider.setValue (-3.7, juce::dontSendNotification);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff3050a0));
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff303030));
    slider.setSize (300, 30);

    const auto picture = fixtures::snapshot (slider, "slider-horizontal");
    const auto thumbLeft = (int) slider.getPositionOfValue (-3.7) - 15;
    const juce::Rectangle<int> thumb (thumbLeft, 0, 30, 30);

    // The thumb's colour above and below the text, the value's text in white: "-3", not "-4".
    EXPECT_TRUE (fixtures::pixelIs (picture, thumb.getCentre().withY (2), juce::Colour (0xff3050a0)));
    const auto drawn = lightMask (picture, thumb);

    const auto render = [&] (const juce::String& text) {
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff3050a0));
        g.fillRect (thumb);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (labelFontName, 0.65f * 30.0f, juce::Font::plain));
        g.drawText (text, thumb, juce::Justification::centred, false);
        return lightMask (image, thumb);
    };

    EXPECT_TRUE (drawn.contains (true)) << "the text is drawn";
    EXPECT_LE (differences (drawn, render ("-3")), 2);
    EXPECT_GT (differences (drawn, render ("-4")), 10);
}

TEST_F (CorvLookAndFeelTest, AVerticalSliderLosesItsTextBoxTheFirstTimeItIsPainted)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::TextBoxBelow);
    slider.setSize (30, 200);
    ASSERT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    fixtures::snapshot (slider, "slider-vertical");
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (slider.isTextBoxEditable());
}

TEST_F (CorvLookAndFeelTest, ThumbRadiusIsHalfTheThicknessForTheOwnStyles)
{
    const struct
    {
        juce::Slider::SliderStyle sliderStyle;
        int width, height, radius;
    } cases[] = {
        { juce::Slider::LinearHorizontal, 200, 30, 15 },
        { juce::Slider::LinearHorizontal, 200, 25, 12 }, // 12.5 rounds to even
        { juce::Slider::LinearHorizontal, 200, 27, 14 }, // 13.5 rounds to even
        { juce::Slider::LinearVertical, 21, 200, 10 },
        { juce::Slider::LinearVertical, 23, 200, 12 },
        { juce::Slider::Rotary, 100, 100, 9 },
        { juce::Slider::Rotary, 10, 100, 7 },
        { juce::Slider::TwoValueHorizontal, 100, 9, 6 },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (c.sliderStyle, juce::Slider::NoTextBox);
        slider.setSize (c.width, c.height);
        EXPECT_EQ (lookAndFeel->getSliderThumbRadius (slider), c.radius) << c.width << "x" << c.height;
    }
}

TEST_F (CorvLookAndFeelTest, RotaryTicksMarkTheRangesStepsUpToTwenty)
{
    const struct
    {
        double minimum, maximum, interval;
        int intervals;
    } cases[] = {
        { 0.0, 1.0, 0.01, 20 }, // 100 steps: capped
        { 0.0, 5.0, 1.0, 5 },     { 0.0, 0.3, 0.1, 3 },
        { -12.0, 12.0, 1.0, 20 }, { 0.0, 1.0, 0.0, 20 }, // a continuous range: as many as allowed, not infinitely many
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (c.minimum, c.maximum, c.interval);
        EXPECT_EQ (CorvLookAndFeel::rotaryTickIntervals (slider), c.intervals)
            << c.minimum << " to " << c.maximum << " in steps of " << c.interval;
    }
}

TEST_F (CorvLookAndFeelTest, RotaryTicksStepAQuarterRadianOrOneRadianAndChangeColourPastTheValue)
{
    const auto fill = juce::Colour (0xffe04040);
    const auto outline = juce::Colour (0xff40a0e0);
    const auto startAngle = 1.2f * juce::MathConstants<float>::pi;

    const struct
    {
        double maximum, interval, value;
        int ticks;
        float step;
        const char* name;
    } cases[] = {
        { 1.0, 0.01, 0.5, 21, 0.25f, "rotary-21-ticks" },
        { 5.0, 1.0, 2.0, 6, 1.0f, "rotary-6-ticks" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.0, c.maximum, c.interval);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setRotaryParameters (startAngle, 2.8f * juce::MathConstants<float>::pi, true);
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, outline);
        slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        slider.setSize (200, 200);

        EXPECT_EQ (CorvLookAndFeel::rotaryTickIntervals (slider) + 1, c.ticks);

        const auto picture = fixtures::snapshot (slider, c.name);
        const juce::Point<float> centre (100.0f, 100.0f);
        const auto at = [&] (float angle, float distance) {
            return (centre
                    + juce::Point<float> (std::cos (angle - juce::MathConstants<float>::halfPi),
                                          std::sin (angle - juce::MathConstants<float>::halfPi))
                          * distance)
                .toInt();
        };

        const auto proportion = c.value / c.maximum;

        for (int i = 0; i < c.ticks; ++i)
        {
            const auto angle = startAngle + (float) i * c.step;
            const auto expected = (double) i / (c.ticks - 1) > proportion ? outline : fill;
            EXPECT_TRUE (fixtures::pixelIs (picture, at (angle, 90.0f), expected)) << "tick " << i;
            EXPECT_TRUE (
                fixtures::pixelIs (picture, at (angle + 0.5f * c.step, 90.0f), juce::Colours::transparentBlack))
                << "between ticks " << i << " and " << i + 1;
        }

        EXPECT_TRUE (fixtures::pixelIs (picture, at (startAngle + (float) c.ticks * c.step, 90.0f),
                                        juce::Colours::transparentBlack))
            << "no tick past the last";

        // The pointer dot, 0.22 of the diameter out from the centre at the value's angle.
        const auto valueAngle = startAngle + (float) proportion * (1.6f * juce::MathConstants<float>::pi);
        EXPECT_TRUE (fixtures::pixelIs (picture, at (valueAngle, 0.22f * 200.0f), juce::Colours::white, 2));
    }
}

class CorvLookAndFeelWindowTest : public fixtures::StyledDisplayTest
{
};

// An alert window puts itself on the desktop when it is made.
TEST_F (CorvLookAndFeelWindowTest, AlertBoxesAreFlatWithAOnePixelOutline)
{
    juce::AlertWindow alert ("Error", "The patch could not be loaded.", juce::MessageBoxIconType::NoIcon);
    alert.setSize (300, 120);
    const auto picture = fixtures::snapshot (alert, "alert-box");

    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 300, 1 }, juce::Colours::black));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 1, 120 }, juce::Colours::black));
    EXPECT_TRUE (fixtures::areaIs (picture, { 299, 0, 1, 120 }, juce::Colours::black));
    EXPECT_TRUE (fixtures::areaIs (picture, { 2, 110, 296, 8 }, juce::Colour (0xffededed)));
}

TEST_F (CorvLookAndFeelTest, TableHeadersShadeTheirLowerHalfAndSeparateTheirColumns)
{
    juce::TableHeaderComponent header;
    header.addColumn ("Name", 1, 120);
    header.addColumn ("Format", 2, 80);
    header.setSize (300, 30);
    const auto picture = fixtures::snapshot (header, "table-header");

    const auto line = juce::Colours::white.overlaidWith (juce::Colour (0x33000000));
    EXPECT_TRUE (fixtures::areaIs (picture, { 250, 2, 30, 10 }, juce::Colours::white)) << "white top half";
    EXPECT_TRUE (fixtures::pixelIs (picture, { 119, 3 }, line, 1)) << "separator after the first column";
    EXPECT_TRUE (fixtures::pixelIs (picture, { 199, 3 }, line, 1)) << "separator after the second column";
    EXPECT_LT (picture.getPixelAt (250, 16).getRed(), 255) << "lower half shaded from light grey";
    EXPECT_GT (picture.getPixelAt (250, 27).getRed(), picture.getPixelAt (250, 16).getRed());
    EXPECT_LT (picture.getPixelAt (250, 29).getRed(), 255) << "bottom line";
}

TEST_F (CorvLookAndFeelTest, CharactersTheProgramsFacesLackAreDrawnFromTheFallbackFace)
{
    // "optima" has no Greek letter: without a fallback of its own the letter drew nothing.
    const auto inkOf = [this] (const juce::String& text) {
        juce::Image picture (juce::Image::RGB, 60, 40, true);
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (style.optima);
        g.drawText (text, 0, 0, 60, 40, juce::Justification::centred);
        return inkBounds (picture, picture.getBounds(), juce::Colours::white);
    };

    EXPECT_FALSE (inkOf ("a").isEmpty());
    EXPECT_FALSE (inkOf (juce::String::fromUTF8 ("\xce\xbc")).isEmpty()) << "the Greek mu";
    EXPECT_FALSE (inkOf (juce::String::fromUTF8 ("\xce\xa9")).isEmpty()) << "the Greek omega";
}

// The rule names of the window are fitted by: whole at the font's size when they fit, whole at a
// smaller size down to half of it (on one line, or on two broken at the best blank where two are
// allowed), else cut at half size with an ellipsis and told as cut; and the label that follows it,
// whose cut text shows whole in its tooltip.

#include "ui/toolkit/TextFit.h"

#include "support/UiRig.h"
#include "ui/toolkit/CorvLookAndFeel.h"
#include "ui/toolkit/FittedLabel.h"

#include <gtest/gtest.h>

class TextFitTest : public fixtures::StyledTest
{
};

TEST_F (TextFitTest, TextsShrinkBeforeTheyAreCut)
{
    const auto font = style.optima.withHeight (20.0f);
    const juce::String phrase = "Velocity to Hardness";
    const float wide = font.getStringWidthFloat (phrase);

    const struct
    {
        const char* what;
        float width, height;
        int maxLines;
        int lines;
        float minHeight, maxHeight;
        bool cut;
    } cases[] = {
        { "room to spare", wide * 1.2f, 30.0f, 1, 1, 20.0f, 20.0f, false },
        { "a little narrow", wide * 0.7f, 30.0f, 1, 1, 13.5f, 14.1f, false },
        { "too narrow for one line, two allowed", wide * 0.4f, 44.0f, 2, 2, 10.0f, 20.0f, false },
        { "too narrow for one line and too low for two", wide * 0.4f, 18.0f, 2, 1, 10.0f, 10.0f, true },
        { "too narrow, one line only", wide * 0.4f, 44.0f, 1, 1, 10.0f, 10.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Rectangle<float> box (5.0f, 7.0f, c.width, c.height);
        const TextFit fit (phrase, font, box, juce::Justification::centred, c.maxLines);

        EXPECT_EQ (fit.isCut(), c.cut);
        EXPECT_EQ (fit.getNumLines(), c.lines);
        EXPECT_GE (fit.getFontHeight(), c.minHeight);
        EXPECT_LE (fit.getFontHeight(), c.maxHeight);
        EXPECT_GE (fit.getFontHeight(), 20.0f * TextFit::smallestScale);

        // Whatever is drawn lies in the box (an ellipsis ends a cut text inside it too).
        EXPECT_TRUE (box.expanded (0.5f).contains (fit.getBounds())) << fit.getBounds().toString();
    }

    EXPECT_FALSE (TextFit ({}, font, { 0, 0, 100, 30 }, juce::Justification::centred, 1).isCut());
    EXPECT_TRUE (TextFit ({}, font, { 0, 0, 100, 30 }, juce::Justification::centred, 1).getBounds().isEmpty());
}

TEST_F (TextFitTest, ACutNameKeepsWhatTellsItFromAnother)
{
    // A second plug-in of one name, on a slot's face: never broken inside its identifier, and cut
    // before its qualifier, whose end (where the identifiers differ) stays; on two lines the head
    // above the qualifier, on one both.
    const auto font = style.bebas.withHeight (25.0f);
    const juce::String name = "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/Overdrive)";

    const struct
    {
        int maxLines;
        float height;
        const char* starts;
        int lines;
    } cases[] = { { 2, 26.0f, "MDA Overdrive\n(...", 2 }, { 1, 26.0f, "MDA", 1 }, { 2, 12.0f, "MDA", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.maxLines) + " lines in " + juce::String (c.height));
        const juce::Rectangle<float> box (0.0f, 0.0f, 146.0f, c.height);
        const TextFit fit (name, font, box, juce::Justification::centred, c.maxLines);
        const auto text = fit.getLaidOutText();

        EXPECT_TRUE (fit.isCut());
        EXPECT_EQ (fit.getNumLines(), c.lines) << text;
        EXPECT_TRUE (text.startsWith (c.starts)) << text;
        EXPECT_TRUE (text.endsWith ("/Overdrive)")) << text;
        EXPECT_TRUE (box.expanded (0.5f).contains (fit.getBounds())) << fit.getBounds().toString();
    }
}

TEST_F (TextFitTest, ALabelCutAllTheSameShowsItsWholeTextAsItsTooltipAndTakesThePointer)
{
    FittedLabel label ("Aftertouch");
    label.setFont (style.bebas);
    label.setTooltip ("Send aftertouch");
    label.setInterceptsMouseClicks (false, true);

    label.setSize (200, 26);
    EXPECT_FALSE (label.isCut());
    EXPECT_EQ (label.getTooltip(), "Send aftertouch");
    EXPECT_FALSE (label.hitTest (5, 5)) << "it lets the pointer through, as it was told";

    label.setSize (20, 26);
    EXPECT_TRUE (label.isCut());
    EXPECT_EQ (label.getTooltip(), "Aftertouch");
    EXPECT_TRUE (label.hitTest (5, 5)) << "the hint box finds it under the pointer";

    label.setText ("FX", juce::dontSendNotification);
    EXPECT_FALSE (label.isCut()) << "a new text is laid out anew";
    EXPECT_EQ (label.getTooltip(), "Send aftertouch");
}

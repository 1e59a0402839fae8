// The section panel: its four grounds (banded grey on black, nothing on transparent black, a dark
// grey frame on transparent white, a plain fill otherwise) and when it may call itself opaque; its
// header's place, bar and title colours; its labels; the order in which it deletes what it owns;
// and the raised bar it shares with the look and feel.

#include "ui/toolkit/SectionComponent.h"

#include "ui/toolkit/RaisedPanel.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** The grey of band i of n groups, as the ground's level formula gives it. */
juce::Colour expectedBand (int i, int n)
{
    auto level = 0.25 - 0.08 * i / (4.0 * n);

    if (i <= 3)
        level += (4 - i) * (4 - i) / 400.0;

    const auto grey = (juce::uint8) juce::jlimit (0, 255, (int) (level * 255.996));
    return juce::Colour (grey, grey, grey);
}

/** A child that writes its number into a shared list when it is deleted. */
class DeletionRecorder : public juce::Component
{
public:
    DeletionRecorder (std::vector<int>& listToUse, int numberToUse)
        : list (listToUse),
          number (numberToUse)
    {
    }

    ~DeletionRecorder() override { list.push_back (number); }

    std::vector<int>& list;
    int number;
};

/** A section that gives its owned children and records header presses. */
class TestSection : public SectionComponent
{
public:
    using SectionComponent::SectionComponent;

    void headerClicked (const juce::MouseEvent& e) override
    {
        pressedAt.add (e.getPosition());
        pressedOn.add (e.eventComponent);
    }

    juce::Array<juce::Point<int>> pressedAt;
    juce::Array<juce::Component*> pressedOn;
};
} // namespace

class SectionComponentTest : public fixtures::StyledTest
{
protected:
    std::unique_ptr<TestSection> makeSection (juce::Colour background, const juce::String& title = {},
                                              juce::Colour headerColour = {}, float headerFactor = 1.0f)
    {
        return std::make_unique<TestSection> (style, headerColour, title, background, headerFactor);
    }
};

TEST_F (SectionComponentTest, KeepsItsStyleAndTakesItsNameFromTheTitle)
{
    auto section = makeSection (juce::Colours::black, "Tracking");

    EXPECT_EQ (&section->getStyle(), &style);
    EXPECT_EQ (section->getName(), "Tracking");
    ASSERT_NE (section->getHeader(), nullptr);
    EXPECT_EQ (section->getHeader()->getParentComponent(), section.get());
    EXPECT_TRUE (section->getHeader()->isVisible());
    EXPECT_EQ (&section->getHeader()->getStyle(), &style);

    bool self = true, children = false;
    section->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    auto untitled = makeSection (juce::Colours::black);
    EXPECT_EQ (untitled->getHeader(), nullptr);
    untitled->setSize (100, 50);
    EXPECT_EQ (untitled->getNumChildComponents(), 0);
}

TEST_F (SectionComponentTest, IsOpaqueOnlyOnAGroundThatCoversEveryPixel)
{
    const struct
    {
        juce::Colour background;
        bool opaque, bright;
    } cases[] = {
        { juce::Colours::black, true, false },
        { juce::Colours::transparentBlack, false, false },
        { juce::Colours::transparentWhite, false, false }, // channels of 255, yet not bright
        { panelColour, true, false },
        { juce::Colours::white, true, true },
        { dialogColour, true, true },
        { juce::Colour (0xff808080), true, true },
        { juce::Colour (0xff7f7f7f), true, false },
        { juce::Colour (0x80ffffff), false, true }, // translucent: what lies below shows through
    };

    for (const auto& c : cases)
    {
        auto section = makeSection (c.background);
        EXPECT_EQ (section->isOpaque(), c.opaque) << c.background.toDisplayString (true);
        EXPECT_EQ (section->hasBrightBackground(), c.bright) << c.background.toDisplayString (true);
        EXPECT_EQ (section->getBackground(), c.background);
    }
}

TEST_F (SectionComponentTest, PaintsNothingOnTransparentBlackAndAFrameOnTransparentWhite)
{
    auto nothing = makeSection (juce::Colours::transparentBlack);
    nothing->setSize (80, 40);
    const auto empty = fixtures::snapshot (*nothing, "section-transparent-black");
    EXPECT_EQ (fixtures::countPixelsOtherThan (empty, empty.getBounds(), juce::Colours::transparentBlack), 0);

    auto framed = makeSection (juce::Colours::transparentWhite);
    framed->setSize (80, 40);
    const auto frame = fixtures::snapshot (*framed, "section-transparent-white");
    for (const auto edge : { juce::Rectangle<int> (0, 0, 80, 1), juce::Rectangle<int> (0, 39, 80, 1),
                             juce::Rectangle<int> (0, 0, 1, 40), juce::Rectangle<int> (79, 0, 1, 40) })
        EXPECT_TRUE (fixtures::areaIs (frame, edge, juce::Colours::darkgrey));
    EXPECT_TRUE (fixtures::areaIs (frame, { 1, 1, 78, 38 }, juce::Colours::transparentBlack));

    auto filled = makeSection (panelColour);
    filled->setSize (80, 40);
    EXPECT_TRUE (fixtures::areaIs (fixtures::snapshot (*filled, "section-filled"), { 0, 0, 80, 40 }, panelColour));
}

TEST_F (SectionComponentTest, BlackGroundStepsDownInBandsOfSixOrSevenPixels)
{
    auto section = makeSection (juce::Colours::black);
    section->setSize (160, 130);
    const auto picture = fixtures::snapshot (*section, "section-black-bands");

    // n = 130 / 26 = 5 groups, 21 bands; band 20 starts at the bottom edge.
    EXPECT_EQ (expectedBand (0, 5), juce::Colour (74, 74, 74)) << "the first band is at level 0.29";

    for (int i = 0; i < 20; ++i)
    {
        const int top = 26 * i / 4;
        const int nextTop = 26 * (i + 1) / 4;
        EXPECT_TRUE (fixtures::areaIs (picture, { 0, top, 160, nextTop - top }, expectedBand (i, 5))) << "band " << i;
        EXPECT_TRUE (nextTop - top == 6 || nextTop - top == 7);

        if (i > 0)
            EXPECT_LT (expectedBand (i, 5).getRed(), expectedBand (i - 1, 5).getRed()) << "band " << i;
    }
}

TEST_F (SectionComponentTest, BandsEndAtTheFirstOwnedChildAndTheGroundStillCoversTheSection)
{
    auto section = makeSection (juce::Colours::black);
    auto* child = section->own (std::make_unique<juce::Component>());
    EXPECT_EQ (section->getOwnedChildren().getFirst(), child);
    section->addAndMakeVisible (child);
    child->setBounds (10, 30, 50, 20); // n = 30 / 26 = 1: five bands over the top 58 pixels
    section->setSize (160, 300);

    const auto picture = fixtures::snapshot (*section, "section-black-short-bands");
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 160, 6 }, expectedBand (0, 1)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 26, 160, 6 }, expectedBand (4, 1)));
    // Below the last band the ground keeps its grey to the bottom: an opaque section leaves no
    // pixel unpainted.
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 58, 160, 242 }, expectedBand (4, 1)));

    auto low = makeSection (juce::Colours::black);
    low->setSize (160, 20); // n = 0: black
    EXPECT_TRUE (
        fixtures::areaIs (fixtures::snapshot (*low, "section-black-low"), { 0, 0, 160, 20 }, juce::Colours::black));
}

TEST_F (SectionComponentTest, PlacesItsHeaderAlongTheLeftEdgeOrTheTop)
{
    style.setUnitSize (30);
    auto section = makeSection (juce::Colours::black, "Velocity", style.palette[1], 0.75f);
    section->getHeader()->setComponentID ("header");
    section->setSize (300, 200);
    EXPECT_TRUE (fixtures::boundsAre (*section, "header", { 0, -1, 22, 202 })); // (int) (30 * 0.75)

    section->getHeader()->setVertical (false);
    section->resized();
    EXPECT_TRUE (fixtures::boundsAre (*section, "header", { 0, -1, 300, 22 }));
}

TEST_F (SectionComponentTest, HeaderTitleColourFollowsTheBarColourFactorAndShade)
{
    const auto& palette = style.palette;
    const struct
    {
        float factor;
        juce::Colour bar;
        float shade;
        juce::Colour title;
    } cases[] = {
        { 0.8f, palette[1], 0.2f, juce::Colour (0xff303030) },
        { 0.8f, palette[7], 0.2f, juce::Colour (0xff606060) },
        { 0.8f, palette[4], 0.2f, juce::Colours::white },
        { 0.8f, juce::Colour (0xff303030), 0.2f, juce::Colours::darkgrey },
        { 1.0f, palette[7].darker (0.2f), 0.2f, juce::Colour (0xff404040) },
        { 1.0f, palette[7].darker (0.6f), 0.6f, juce::Colour (0xffdddddd) },
        { 1.0f, juce::Colour (0xff808080), 0.2f, juce::Colour (0xffdddddd) },
        { 1.0f, juce::Colour (0xff808080), 0.05f, juce::Colour (0xff262626) },
        { 1.4f, palette[2].darker (0.05f), 0.05f, juce::Colour (0xff262626) },
        { 1.0f, juce::Colour (0xff404040), 0.05f, juce::Colour (0xffdddddd) },
    };

    for (const auto& c : cases)
    {
        style.shade = c.shade;
        auto section = makeSection (juce::Colours::black, "Mixer", c.bar, c.factor);
        EXPECT_EQ (section->getHeader()->getTextColour(), c.title)
            << "factor " << c.factor << ", bar " << c.bar.toDisplayString (true) << ", shade " << c.shade;
    }
}

TEST_F (SectionComponentTest, HeaderBarAndTitleAreDrawnInTheirColours)
{
    style.shade = 0.2f;
    const auto bar = style.palette[4].darker (style.shade);
    auto section = makeSection (juce::Colours::black, "Instrument", bar, 1.0f);
    section->setSize (200, 260);

    const auto picture = fixtures::snapshot (*section, "section-header-vertical");
    const auto& header = *section->getHeader();
    ASSERT_EQ (header.getBounds(), juce::Rectangle<int> (0, -1, 25, 262));

    // The bar's radial shading starts from its own colour an eighth of the way down.
    const auto barTop = header.getPosition() + juce::Point<int> (header.getWidth() / 2, header.getHeight() / 8 - 1);
    EXPECT_TRUE (fixtures::pixelIs (picture, barTop, bar, 1));
    // The title reads upwards from the bottom: its ink lies in the lower part of the bar.
    const auto title = juce::Colour (0xffdddddd);
    EXPECT_EQ (header.getTextColour(), title);
    EXPECT_GT (fixtures::countPixels (picture, { 0, 100, 25, 150 }, title), 20);
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 25, 60 }, title), 0);
    EXPECT_EQ (fixtures::countPixels (picture, { 26, 0, 174, 260 }, title), 0) << "nothing beside the bar";

    section->getHeader()->setVertical (false);
    section->resized();
    const auto across = fixtures::snapshot (*section, "section-header-horizontal");
    EXPECT_GT (fixtures::countPixels (across, { 16, 0, 168, 25 }, title), 20);
    EXPECT_EQ (fixtures::countPixels (across, { 0, 30, 200, 230 }, title), 0);
}

TEST_F (SectionComponentTest, HeaderTitleSizesFollowTheFaceOrientationAndFactor)
{
    style.setUnitSize (25);
    auto section = makeSection (juce::Colours::black, "Outputs", style.palette[5], 1.0f);
    section->setSize (200, 300);
    auto& header = *section->getHeader();

    const struct
    {
        bool bebas, vertical;
        float factor, height;
        juce::Rectangle<int> box;
    } cases[] = {
        { true, true, 1.0f, 24.0f * 1.2f, { 16, 1, 302 - 32, 25 } },  // floor (0.72 * 25 / 0.75 + 0.5) = 24
        { true, true, 0.75f, 18.0f * 1.2f, { 0, 1, 302, 18 } },       // floor (0.75 * 18 / 0.75 + 0.5) = 18
        { true, false, 1.0f, 27.0f * 1.2f, { 16, 1, 200 - 32, 25 } }, // floor (0.8 * 25 / 0.75 + 0.5) = 27
        { false, true, 1.0f, 20.0f, { 16, 0, 302 - 32, 25 } },        // floor (0.6 * 25 / 0.75 + 0.5) = 20
        { false, true, 0.5f, 10.0f, { 0, 0, 302, 12 } },              // floor (0.5 * 15 / 0.75 + 0.5) = 10
        { false, false, 1.4f, 20.0f, { 16, 0, 200 - 32, 35 } },       // the factor counts up to 1 only
    };

    for (const auto& c : cases)
    {
        style.useBebasForLabels = c.bebas;
        header.setHeightFactor (c.factor);
        header.setVertical (c.vertical);
        section->resized();

        const auto font = header.getTitleFont();
        EXPECT_EQ (font.getTypefaceName(), c.bebas ? "bebas" : "optima");
        EXPECT_NEAR (font.getHeight(), c.height, 1e-4);
        EXPECT_EQ (header.getTitleBox(), c.box) << (c.bebas ? "bebas" : "optima") << " " << c.factor;
    }
}

// An open module's title on its band (factor 1.4, the modern face) at the module's width: whole,
// at a smaller size where needed; cut only where even half the size is too wide (the keyboard's
// three units), and then whole in the header's tooltip.
TEST_F (SectionComponentTest, AModulesTitleShrinksBeforeItIsCutAndACutTitleIsItsTooltip)
{
    style.setUnitSize (26);
    style.useBebasForLabels = true;
    const int u = 26;

    const struct
    {
        const char* title;
        int width;
        bool cut;
    } cases[] = {
        { "Sustain", 4 * u, false },        { "Add Bass Note", 5 * u, false }, { "MDA Overdrive", 54 * u / 10, false },
        { "Custom Cabinet", 6 * u, false }, { "Keyboard", 3 * u, true },
    };

    for (const auto& c : cases)
    {
        auto section = makeSection (juce::Colours::black, c.title, style.palette[2], 1.4f);
        section->getHeader()->setVertical (false);
        section->setSize (c.width, 300);
        auto& header = *section->getHeader();
        const auto& fit = header.getTitleFit();

        EXPECT_EQ (fit.isCut(), c.cut) << c.title;
        EXPECT_GE (fit.getFontHeight(), header.getTitleFont().getHeight() * TextFit::smallestScale) << c.title;
        EXPECT_EQ (header.getTooltip(), c.cut ? juce::String (c.title) : juce::String()) << c.title;

        if (! c.cut)
            EXPECT_TRUE (header.getTitleBox().toFloat().expanded (0.5f).contains (fit.getBounds())) << c.title;

        section->setSize (c.width, 40);
        fixtures::snapshot (*section,
                            "module-title-" + juce::String (c.title).toLowerCase().replaceCharacter (' ', '-'));

        // A new name (as a module panel takes its editor's) is laid out anew.
        section->setName ("FX");
        EXPECT_FALSE (header.getTitleFit().isCut()) << c.title;
    }
}

TEST_F (SectionComponentTest, LabelsAreDarkOnBrightGroundsAndSetInTheLabelFace)
{
    const struct
    {
        juce::Colour background;
        bool bebas;
        juce::Colour text;
    } cases[] = {
        { dialogColour, true, juce::Colours::darkgrey },
        { dialogColour, false, juce::Colours::darkgrey },
        { juce::Colours::black, true, juce::Colour (0xffb0b0b0) },
        { juce::Colours::transparentWhite, false, juce::Colour (0xffb0b0b0) },
    };

    for (const auto& c : cases)
    {
        style.useBebasForLabels = c.bebas;
        auto section = makeSection (c.background, "Patch");
        auto label = section->addLabel ("Gain", "The gain");

        EXPECT_EQ (label->getParentComponent(), section.get());
        EXPECT_EQ (label->getTooltip(), "The gain");
        EXPECT_EQ (label->findColour (juce::Label::textColourId), c.text);
        EXPECT_EQ (label->getFont(), c.bebas ? style.bebas : style.optima);

        bool self = true, children = false;
        label->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
    }
}

TEST_F (SectionComponentTest, DeletesItsHeaderThenItsChildrenLastToFirst)
{
    std::vector<int> deleted;
    auto section = makeSection (juce::Colours::black, "Rack");

    for (int i = 1; i <= 3; ++i)
        section->addAndMakeVisible (section->own (std::make_unique<DeletionRecorder> (deleted, i)));

    section.reset();
    EXPECT_EQ (deleted, (std::vector<int> { 3, 2, 1 }));
}

TEST (RaisedPanel, FillsADarkColourPlainlyInsideASecondLighterOutline)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Colour dark (0xff2a2a2a);
    const juce::Colour bright (0xff868686);
    juce::Image darkPanel (juce::Image::ARGB, 24, 80, true);
    juce::Image brightPanel (juce::Image::ARGB, 24, 80, true);
    {
        juce::Graphics g (darkPanel);
        drawRaisedPanel (g, 0, 0, 24, 80, 0, dark, true);
        juce::Graphics h (brightPanel);
        drawRaisedPanel (h, 0, 0, 24, 80, 0, bright, true);
    }
    fixtures::keepPicture (darkPanel, "raised-panel-dark");
    fixtures::keepPicture (brightPanel, "raised-panel-bright");

    EXPECT_TRUE (fixtures::areaIs (darkPanel, { 1, 1, 22, 78 }, dark)) << "no shading";

    // The fill stops a pixel short of the foot, where the outlines show: the dark 0xff141414 one
    // alone around a bright colour, the lighter 0xff505050 one over it around a dark colour.
    const juce::Colour outline (0xff141414);
    const auto outlined = juce::Colours::transparentBlack.overlaidWith (outline.withAlpha (0.5f));
    EXPECT_TRUE (fixtures::pixelIs (brightPanel, { 12, 79 }, outlined, 3));
    EXPECT_TRUE (fixtures::pixelIs (darkPanel, { 12, 79 },
                                    outlined.overlaidWith (juce::Colour (0xff505050).withAlpha (0.5f)), 3));
}

TEST (RaisedPanel, ShadesOtherColoursDownwards)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Colour colour (0xff266dd3);
    juce::Image wide (juce::Image::ARGB, 80, 24, true);
    juce::Image tall (juce::Image::ARGB, 24, 80, true);
    juce::Image deep (juce::Image::ARGB, 24, 80, true);
    {
        juce::Graphics g (wide);
        drawRaisedPanel (g, 0, 0, 80, 24, 2, colour, true);
        juce::Graphics h (tall);
        drawRaisedPanel (h, 0, 0, 24, 80, 2, colour, false);
        juce::Graphics d (deep);
        drawRaisedPanel (d, 0, 0, 24, 80, 2, colour, true);
    }
    fixtures::keepPicture (wide, "raised-panel-wide");
    fixtures::keepPicture (tall, "raised-panel-tall");

    // Wide: the colour down to the middle, then towards colour / 1.2 at twice the height.
    EXPECT_TRUE (fixtures::areaIs (wide, { 4, 2, 72, 10 }, colour));
    EXPECT_LT (wide.getPixelAt (40, 21).getBlue(), colour.getBlue());
    EXPECT_GT (wide.getPixelAt (40, 21).getBlue(), colour.darker (0.2f).getBlue());

    // Tall: the colour an eighth of the way down, colour / 1.4 at the foot (colour / 1.9 with the
    // deep shade).
    EXPECT_TRUE (fixtures::pixelIs (tall, { 12, 10 }, colour, 1));
    EXPECT_TRUE (fixtures::pixelIs (tall, { 12, 78 }, colour.darker (0.4f), 3));
    EXPECT_TRUE (fixtures::pixelIs (deep, { 12, 78 }, colour.darker (0.9f), 3));
}

//==============================================================================
class SectionWindowTest : public fixtures::StyledDisplayTest
{
};

TEST_F (SectionWindowTest, PressingTheHeaderTellsTheSectionWithTheSameEvent)
{
    TestSection section (style, style.palette[3], "Tuning", juce::Colours::black, 1.0f);
    section.setSize (240, 160);
    fixtures::TestWindow window (section);

    window.click ({ 10, 80 });
    ASSERT_EQ (section.pressedAt.size(), 1);
    EXPECT_EQ (section.pressedOn[0], section.getHeader());
    EXPECT_EQ (section.pressedAt[0], juce::Point<int> (10, 81)) << "in the header's coordinates";

    window.click ({ 120, 80 });
    EXPECT_EQ (section.pressedAt.size(), 1) << "the section itself takes no clicks";
}

TEST_F (SectionWindowTest, AClickOnALabelReachesTheComponentBelowIt)
{
    struct Page : public juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override { presses.add (e.getPosition()); }
        juce::Array<juce::Point<int>> presses;
    } page;

    page.setSize (300, 120);
    TestSection section (style, {}, {}, juce::Colours::transparentBlack, 1.0f);
    section.setBounds (0, 0, 300, 120);
    page.addAndMakeVisible (section);
    auto label = section.addLabel ("Master", "The master output");
    label->setBounds (20, 20, 200, 40);

    fixtures::TestWindow window (page);
    window.click ({ 40, 35 });

    ASSERT_EQ (page.presses.size(), 1);
    EXPECT_EQ (page.presses[0], juce::Point<int> (40, 35));
}

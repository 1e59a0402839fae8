// The help viewer over a 1000 x 667 main window (26-pixel rows) whose page, the owner, fills it:
// where the text panel goes beside an area, the counter and its buttons, what is shaded and what is
// not, the colours of the panels, pictures of pages without an area, clicks through the hole and on
// the shade, the arrow keys, links to the maker's pages, and how pages register their areas.

#include "ui/toolkit/HelpComponent.h"

#include "support/FakeMainWindow.h"
#include "support/UiRig.h"
#include "ui/toolkit/CustomHelpComponent.h"
#include "ui/toolkit/FullOverlayComponent.h"
#include "ui/toolkit/HelpTextComponent.h"
#include "ui/toolkit/MakerWebsite.h"
#include "ui/toolkit/OverlayComponent.h"

#include <gtest/gtest.h>

namespace
{
constexpr int windowWidth = 1000;
constexpr int windowHeight = 667;
constexpr int unit = 26;
constexpr int desktopLayout = 3;

const HelpWords viewerWords { "Dunmerro", "Bass" };

/** A button that counts its clicks. */
struct CountingButton : juce::TextButton
{
    CountingButton()
    {
        onClick = [this] { ++clicks; };
    }
    int clicks = 0;
};

juce::MouseEvent mouseUpAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = position.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, at, now, 1, false);
}
} // namespace

class HelpComponentTest : public fixtures::StyledTest
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (unit);
        main.setVisible (true);
        main.addAndMakeVisible (owner);
        owner.setBounds (0, 0, windowWidth, windowHeight);
    }

    /** Opens a tour over the main window at the start index, as an opener does. */
    HelpComponent& open (const juce::Array<int>& pageIds, int startIndex = 0)
    {
        auto viewer = std::make_unique<HelpComponent> (style, owner, 2 * windowWidth / 3, pageIds, owner.getHelpAreas(),
                                                       startIndex, desktopLayout, viewerWords);
        auto& help = *viewer;
        help.showPage();
        main.showHelpOverlay (std::move (viewer));
        return help;
    }

    fixtures::FakeMainWindow main { style, windowWidth, windowHeight, unit };
    CorvComponent owner { style };
};

TEST_F (HelpComponentTest, TheTextPanelGoesWhereTheAreaLeavesRoom)
{
    const struct
    {
        const char* where;
        juce::Rectangle<int> area;
        int laidOutWidth, x, y; // y < 0: not checked
    } cases[] = {
        { "left", { 700, 300, 250, 100 }, 670, 10, -1 },
        { "below", { 100, 50, 200, 100 }, 666, 250, 170 },
        { "right", { 50, 200, 100, 100 }, 500, 170, -1 },
        { "above", { 300, 500, 400, 60 }, 666, 250, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        owner.addHelpArea (30, c.area);
        auto& help = open ({ 30 });

        auto* panel = help.getTextPanel();
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (help.getCustomPanel(), nullptr);
        EXPECT_EQ (panel->getWidth(), c.laidOutWidth);
        EXPECT_EQ (panel->getX(), c.x);

        if (c.y >= 0)
            EXPECT_EQ (panel->getY(), c.y);
        else if (juce::String (c.where) == "above")
            EXPECT_EQ (panel->getBottom(), c.area.getY() - 20);
        else
            EXPECT_NEAR (panel->getBounds().getCentreY(), c.area.getCentreY(), 1) << "centred on the area's height";

        EXPECT_EQ (help.getBounds(), main.getLocalBounds());
        EXPECT_EQ (help.getOverlay()->getBounds(), help.getLocalBounds());
    }
}

TEST_F (HelpComponentTest, AnEmptyAreaShadesEverythingYetPlacesThePanelByItsRectangle)
{
    owner.addHelpArea (53, { 100, 50, 0, 0 });
    auto& help = open ({ 53 });

    EXPECT_NE (dynamic_cast<FullOverlayComponent*> (help.getOverlay()), nullptr);
    ASSERT_NE (help.getTextPanel(), nullptr);
    EXPECT_EQ (help.getCustomPanel(), nullptr);
    EXPECT_EQ (help.getTextPanel()->getPosition(), juce::Point<int> (250, 70)) << "below the empty rectangle";
}

TEST_F (HelpComponentTest, TheCounterSitsBetweenTheButtonsAndStepsStopAtTheEnds)
{
    auto& single = open ({ 1 });
    EXPECT_EQ (single.getPageLabel()->getText(), "");

    auto& help = open ({ 1, 2, 9 }, 1);
    EXPECT_EQ (help.getPageLabel()->getText(), "Page 2 of 3");
    EXPECT_TRUE (fixtures::boundsAre (help, "helpPage", { 400, 615, 200, 39 }));
    EXPECT_TRUE (fixtures::boundsAre (help, "helpPrevious", { 361, 615, 39, 39 }));
    EXPECT_TRUE (fixtures::boundsAre (help, "helpNext", { 600, 615, 39, 39 }));
    EXPECT_EQ (help.getNextButton()->getTooltip(), HelpComponent::nextTooltip);
    EXPECT_EQ (help.getPreviousButton()->getName(), "helpbutton");
    EXPECT_EQ (help.getPageLabel()->findColour (juce::Label::textColourId), juce::Colours::white);

    const struct
    {
        bool next;
        int index;
        const char* counter;
    } steps[] = {
        { false, 0, "Page 1 of 3" }, { false, 0, "Page 1 of 3" },                             // the first page again
        { true, 1, "Page 2 of 3" },  { true, 2, "Page 3 of 3" },  { true, 2, "Page 3 of 3" }, // the last page again
    };

    for (const auto& step : steps)
    {
        help.buttonClicked (step.next ? help.getNextButton() : help.getPreviousButton());
        EXPECT_EQ (help.getCurrentIndex(), step.index);
        EXPECT_EQ (help.getPageLabel()->getText(), step.counter);
        EXPECT_NE (help.getCustomPanel(), nullptr);
    }
}

TEST_F (HelpComponentTest, EverythingButTheAreaIsShadedAndThePanelShowsTitleTextAndLink)
{
    const juce::Rectangle<int> area { 100, 50, 200, 100 };
    owner.addHelpArea (16, area);
    auto& help = open ({ 16 });
    auto* panel = help.getTextPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getLink(), makerWebHost + "/daw");

    const auto picture = fixtures::snapshot (main, "help-area-below");
    const juce::Colour shade (OverlayComponent::shadeColour);
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 1000, 40 }, shade));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 60, 90, 80 }, shade)) << "left of the hole";
    EXPECT_TRUE (fixtures::areaIs (picture, { 310, 60, 600, 80 }, shade)) << "right of the hole";
    EXPECT_TRUE (fixtures::areaIs (picture, area, juce::Colours::transparentBlack)) << "the hole is untouched";

    const auto bounds = panel->getBounds();
    EXPECT_TRUE (fixtures::areaIs (picture, { bounds.getX() + 6, bounds.getY() + 2, 4, 4 }, lightTextColour));
    EXPECT_FALSE (fixtures::pixelIs (picture, bounds.getPosition(), lightTextColour)) << "rounded corner";
    EXPECT_GT (fixtures::countPixels (picture, bounds, juce::Colour (HelpPanel::titleColour)), 20);
    EXPECT_GT (fixtures::countPixels (picture, bounds, juce::Colour (HelpPanel::textColour)), 50);
    EXPECT_GT (fixtures::countPixels (picture, bounds, juce::Colour (HelpPanel::linkColour)), 5);
    EXPECT_EQ (juce::Colour (HelpPanel::titleColour), juce::Colours::darkgrey.darker (0.4f));
    EXPECT_EQ (juce::Colour (HelpPanel::textColour), juce::Colours::darkgrey);
    EXPECT_EQ (juce::Colour (HelpPanel::linkColour), juce::Colours::darkblue);
}

TEST_F (HelpComponentTest, APageWithoutAreaIsACentredPanelOverAFullShade)
{
    auto& help = open ({ 2, 3, 9 });

    const struct
    {
        int index;
        bool picture;
        const char* name;
    } cases[] = {
        { 0, true, "help-page-2-setup" },
        { 1, false, "help-page-3" },
        { 2, false, "help-page-9-about" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        while (help.getCurrentIndex() < c.index)
            help.buttonClicked (help.getNextButton());

        auto* panel = help.getCustomPanel();
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (help.getTextPanel(), nullptr);
        const auto bounds = panel->getBounds();
        EXPECT_EQ (bounds.getWidth(), 2 * windowWidth / 3);
        EXPECT_EQ (bounds.getX(), (windowWidth - bounds.getWidth()) / 2);
        EXPECT_EQ (bounds.getY(), (windowHeight - bounds.getHeight()) / 2);
        EXPECT_EQ (panel->getImage() != nullptr, c.picture);

        const auto picture = fixtures::snapshot (main, c.name);
        EXPECT_TRUE (
            fixtures::areaIs (picture, { 0, 0, 1000, bounds.getY() }, juce::Colour (OverlayComponent::shadeColour)));
        EXPECT_TRUE (fixtures::areaIs (picture, { bounds.getX() + 6, bounds.getY() + 2, 4, 4 },
                                       juce::Colour (CustomHelpComponent::groundColour)));

        if (auto* image = panel->getImage())
        {
            const auto text = panel->getTextLayout().getHeight();
            EXPECT_EQ (image->getX(), (bounds.getWidth() - image->getWidth()) / 2);
            EXPECT_GE (image->getY(), (int) text);
            EXPECT_GT (image->getWidth(), 0);
            EXPECT_LE (image->getBottom(), bounds.getHeight());
        }
    }

    EXPECT_EQ (help.getCustomPanel()->getLink(), makerWebHost) << "page 9 links the bare host";
}

TEST_F (HelpComponentTest, ClicksInTheHoleReachThePageAndClicksOnTheShadeDoNothing)
{
    CountingButton inside, outside;
    owner.addAndMakeVisible (inside);
    owner.addAndMakeVisible (outside);
    inside.setBounds (120, 70, 60, 30);
    outside.setBounds (930, 290, 50, 30);

    juce::Array<int> pageIds;
    owner.addHelpArea (30, pageIds, &inside);
    open (pageIds);

    EXPECT_EQ (main.getComponentAt (150, 85), &inside);
    EXPECT_NE (main.getComponentAt (955, 305), &outside);
    EXPECT_TRUE (dynamic_cast<OverlayComponent*> (main.getComponentAt (955, 305)) != nullptr) << "the shade takes it";
}

TEST_F (HelpComponentTest, RightStepsForwardAndIsConsumedWhileUpIsNot)
{
    auto& help = open ({ 1, 2, 9 });

    EXPECT_TRUE (help.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    fixtures::pumpMessagesUntil ([&] { return help.getCurrentIndex() == 1; }, 2000);
    EXPECT_EQ (help.getCurrentIndex(), 1);

    EXPECT_TRUE (help.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    fixtures::pumpMessagesUntil ([&] { return help.getCurrentIndex() == 0; }, 2000);
    EXPECT_EQ (help.getCurrentIndex(), 0);

    EXPECT_FALSE (help.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (help.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (HelpComponentTest, AClickOnAPanelOpensOnlyTheMakersPagesOverHttps)
{
    const struct
    {
        const char* text;
        const char* link;
        const char* opened;
    } cases[] = {
        { "Guides: www.pelvanore.com/daw", "www.pelvanore.com/daw", "https://www.pelvanore.com/daw" },
        { "See www.pelvanore.com/plugins, then scan.", "www.pelvanore.com/plugins",
          "https://www.pelvanore.com/plugins" },
        { "Go to www.pelvanore.com.evil.example/x now", "www.pelvanore.com.evil.example/x", "" },
        { "www.pelvanore.com/daw at the very start", "", "" },
        { "No link at all", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        fixtures::LaunchRecorder recorder;
        HelpTextComponent panel (style, unit / 2, desktopLayout);
        panel.setText ("Title", c.text, 400);
        EXPECT_EQ (panel.getLink(), c.link);

        panel.mouseUp (mouseUpAt (panel, { 10, 10 }));
        EXPECT_EQ (recorder.webPages,
                   juce::String (c.opened).isEmpty() ? juce::StringArray() : juce::StringArray { c.opened });
    }
}

TEST_F (HelpComponentTest, PagesRegisterTheirAreasInMainWindowCoordinates)
{
    juce::Component outer;
    outer.setBounds (0, 0, 1200, 900);
    outer.addChildComponent (main);
    main.setTopLeftPosition (30, 40);
    owner.setBounds (0, 4, windowWidth, windowHeight - 4);

    CorvComponent section { style };
    owner.addAndMakeVisible (section);
    section.setBounds (100, 200, 300, 200);
    juce::Component first, second, empty;
    for (auto* c : { &first, &second, &empty })
        section.addAndMakeVisible (c);
    first.setBounds (10, 20, 50, 30);
    second.setBounds (200, 100, 40, 40);
    empty.setBounds (250, 150, 0, 0);

    juce::Array<int> pageIds;
    owner.addHelpArea (47, pageIds, nullptr);
    EXPECT_EQ (owner.getHelpAreas(), nullptr) << "a null target records nothing";
    EXPECT_TRUE (pageIds.isEmpty());

    owner.addHelpArea (47, pageIds, &first);
    EXPECT_EQ (owner.getHelpAreas()->at (47), juce::Rectangle<int> (110, 224, 50, 30));

    owner.addHelpArea (47, pageIds, &first, &empty);
    EXPECT_EQ (owner.getHelpAreas()->at (47), juce::Rectangle<int> (110, 224, 50, 30)) << "an empty second is ignored";

    owner.addHelpArea (47, pageIds, &first, nullptr, &second);
    EXPECT_EQ (owner.getHelpAreas()->at (47), juce::Rectangle<int> (110, 224, 230, 120)) << "the union of both";
    EXPECT_EQ (pageIds, (juce::Array<int> { 47, 47, 47 })) << "listed each time";
    EXPECT_EQ (owner.getHelpAreas()->size(), 1u);

    outer.removeChildComponent (&main);
}

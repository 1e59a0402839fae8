// The hint box: the read-the-help hint until the help tour was opened, then the tooltip under the
// mouse or the version with the product page's link, the text's top by its number of lines, the
// beta line, and the link's address.

#include "ui/main/HelpRackComponent.h"

#include "rack/settings/SettingsKeys.h"
#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

class HelpRackComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (26);
    }

    TooltipComponent& build (const juce::var& helpVisited)
    {
        if (! helpVisited.isVoid())
            fakes.settings.setValue (SettingsKeys::helpVisited, helpVisited);

        rack = std::make_unique<HelpRackComponent> (context);
        rack->setBounds (253, 52, 494, 36);
        return rack->getHintBox();
    }

    std::unique_ptr<HelpRackComponent> rack;
};

TEST_F (HelpRackComponentTest, AsksToReadTheHelpUntilTheTourWasOpened)
{
    auto& box = build ({});
    juce::Label withTip;
    withTip.setTooltip ("Setup your audio-interface");
    box.showTextFor (&withTip);

    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (13, 0, 468, 36));
    EXPECT_TRUE (box.showsHelpHint());
    EXPECT_FALSE (box.getLink().isVisible());
    const auto picture = fixtures::snapshotOn (*rack, juce::Colour (0xff303030), "hint-box-read-help");
    const int white = fixtures::countPixels (picture, box.getBounds(), juce::Colours::white);
    EXPECT_GT (white, 20);
    EXPECT_LT (fixtures::countPixels (picture, box.getBounds(), juce::Colours::lightgrey), white / 10)
        << "no light grey text, only the edges of the white";

    // The footer's help button stores 2: the next look under the mouse shows the version.
    fakes.settings.setValue (SettingsKeys::helpVisited, 2);
    box.showTextFor (nullptr);
    EXPECT_FALSE (box.showsHelpHint());
    EXPECT_TRUE (box.getLink().isVisible());
}

TEST_F (HelpRackComponentTest, ShowsTheTooltipUnderTheMouseOrTheVersionAndTheLink)
{
    auto& box = build (2);
    box.showTextFor (nullptr);
    EXPECT_EQ (box.getText(), "Version 1.2.1\n");
    EXPECT_TRUE (box.getLink().isVisible());
    EXPECT_EQ (box.getLink().getButtonText(), "www.pelvanore.com");
    EXPECT_EQ (box.getLink().getBounds(), juce::Rectangle<int> (234, 12, 234, 22));
    fixtures::snapshotOn (*rack, juce::Colour (0xff303030), "hint-box-version");

    juce::Label withTip, withoutTip;
    withTip.setTooltip ("Setup your audio-interface, external MIDI-controller and adjust looks.");
    box.showTextFor (&withTip);
    EXPECT_EQ (box.getText(), withTip.getTooltip());
    EXPECT_FALSE (box.getLink().isVisible());
    const auto picture = fixtures::snapshotOn (*rack, juce::Colour (0xff303030), "hint-box-tooltip");
    EXPECT_GT (fixtures::countPixels (picture, box.getBounds(), juce::Colour (0xffd3d3d3)), 20);
    EXPECT_EQ (fixtures::countPixels (picture, box.getBounds(), juce::Colours::white), 0);

    box.showTextFor (&withoutTip);
    EXPECT_EQ (box.getText(), box.getDefaultText());
    EXPECT_TRUE (box.getLink().isVisible());
}

TEST_F (HelpRackComponentTest, PutsOneLineLowerThanSeveral)
{
    auto& box = build (2);
    juce::Label shortTip, longTip;
    shortTip.setTooltip ("Short");
    longTip.setTooltip ("A long tooltip that surely needs more than one line of the hint box to be read in "
                        "full, because it goes on and on about what the control does.");

    box.showTextFor (&shortTip);
    EXPECT_EQ (box.getLayout().getNumLines(), 1);
    EXPECT_EQ (box.getTextTop(), 18);

    box.showTextFor (&longTip);
    EXPECT_GE (box.getLayout().getNumLines(), 2);
    EXPECT_EQ (box.getTextTop(), 4);
    fixtures::snapshotOn (*rack, juce::Colour (0xff303030), "hint-box-two-lines");
}

TEST_F (HelpRackComponentTest, ABetaBuildSaysSoInTheDefaultText)
{
    fakes.host.releaseBuild = false;
    auto& box = build (2);
    box.showTextFor (nullptr);
    EXPECT_EQ (box.getText(), "Version 1.2.1\nThis is a BETA version");
    EXPECT_EQ (box.getLayout().getNumLines(), 2);
}

TEST_F (HelpRackComponentTest, TheLinkOpensTheProductPage)
{
    fakes.host.productName = "Dunmerro Bass Pro";
    auto& box = build (2);
    box.buttonClicked (&box.getLink());
    ASSERT_EQ (fakes.launcher.webPages.size(), 1);
    EXPECT_EQ (fakes.launcher.webPages[0], "https://www.pelvanore.com/dunmerro-bass-pro");
}

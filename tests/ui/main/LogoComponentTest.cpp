// The logo: the product's name in upper case and a version in the logo face, centred and light
// grey over the whole component, letting clicks through; the running version marked in a beta
// build, a given one shown as given.

#include "ui/main/LogoComponent.h"

#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

class LogoComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override { style.fillPalette(); }
};

TEST_F (LogoComponentTest, NamesTheProductAndTheVersion)
{
    struct Case
    {
        const char* given;
        bool release;
        const char* shown;
    };

    for (const auto& c : { Case { "", true, "DUNMERRO 1.2.1" }, Case { "", false, "DUNMERRO 1.2.1  BETA" },
                           Case { "2.0", false, "DUNMERRO 2.0" } })
    {
        SCOPED_TRACE (c.shown);
        fakes.host.releaseBuild = c.release;
        LogoComponent logo (context, c.given);
        logo.setBounds (0, 0, 300, 60);

        const auto& label = logo.getLogoLabel();
        EXPECT_EQ (label.getText(), c.shown);
        EXPECT_EQ (label.getBounds(), logo.getLocalBounds());
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::lightgrey);
        EXPECT_EQ (label.getFont().getTypefaceName(), "logo");
        bool clicksOnLogo = true, clicksOnChildren = true;
        logo.getInterceptsMouseClicks (clicksOnLogo, clicksOnChildren);
        EXPECT_FALSE (clicksOnLogo);
        EXPECT_FALSE (clicksOnChildren);
    }
}

// The program's file chooser as the user meets it: JUCE's own chooser box, drawn in JUCE's standard
// look from its first paint while the program's look is the default one, so that its buttons show
// their texts on faces of their own (the program's look draws them as black boxes). Needs a display;
// skipped without one, or where the desktop's own chooser would open instead.

#include "ui/toolkit/FileChooserSeam.h"

#include "support/MessagePump.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

#include <functional>

class FileChooserSeamTest : public fixtures::StyledDisplayTest
{
protected:
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        fixtures::pumpMessagesFor (50);
    }
};

TEST_F (FileChooserSeamTest, TheChooserBoxIsDrawnInTheStandardLookBeforeItFirstPaints)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own chooser opens here";

    bool answered = false;
    FileChooserSeam::choose ({ "Add Plugin", FileChooserSeam::Kind::fileOrFolder, home.getHome() },
                             [&answered] (const juce::File&) { answered = true; });

    // Looked at before the message loop turns: nothing has painted yet.
    auto* box =
        dynamic_cast<juce::FileChooserDialogBox*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Add Plugin");
    EXPECT_NE (&box->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_NE (dynamic_cast<juce::LookAndFeel_V4*> (&box->getLookAndFeel()), nullptr);

    // Its buttons: a face apart from the box's ground, and text apart from the face.
    const auto ground = box->getBackgroundColour();
    int buttons = 0;

    for (auto* child : box->getChildren())
    {
        std::function<void (juce::Component&)> visit = [&] (juce::Component& component) {
            if (auto* button = dynamic_cast<juce::TextButton*> (&component);
                button != nullptr && button->getButtonText().isNotEmpty())
            {
                ++buttons;
                const auto face = button->findColour (juce::TextButton::buttonColourId);
                const auto text = button->findColour (juce::TextButton::textColourOffId);
                EXPECT_NE (face, juce::Colours::black) << button->getButtonText();
                EXPECT_GT (std::abs (face.getBrightness() - text.getBrightness()), 0.4f) << button->getButtonText();
                EXPECT_NE (face, ground) << button->getButtonText();
            }

            for (auto* inner : component.getChildren())
                visit (*inner);
        };
        visit (*child);
    }

    EXPECT_GE (buttons, 2) << "Cancel and Open";
    fixtures::snapshot (*box, "file-chooser-add-plugin");

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (fixtures::pumpMessagesUntil ([&answered] { return answered; }, 2000));
}

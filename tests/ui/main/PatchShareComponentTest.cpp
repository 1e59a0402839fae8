// The "Share Your Patch" dialog in a window of fakes: the share text selected for copying with its
// length, its size and layout, the screenshot button only for developers, and the screenshot
// written as a new file that is shown in the file manager after the dialog closed.

#include "ui/main/PatchShareComponent.h"

#include "ControlPanelFixture.h"
#include "support/MainWindowXKeys.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

class PatchShareComponentTest : public fixtures::ControlPanelFixture
{
protected:
    void SetUp() override
    {
        ControlPanelFixture::SetUp();
        window = makeWindow();
    }

    PatchShareComponent& open()
    {
        window->showDialog ("Share Your Patch", std::make_unique<PatchShareComponent> (*window, context), "Close", true,
                            dialogColour, 1.0f);
        return *dynamic_cast<PatchShareComponent*> (window->getDialog()->getContent());
    }
};

TEST_F (PatchShareComponentTest, ShowsTheShareTextSelectedWithItsLength)
{
    fakes.patchFiles.shareText = "[Corvella:AbCdEfGh]";
    auto& dialog = open();

    EXPECT_EQ (dialog.getCodeEditor().getText(), "[Corvella:AbCdEfGh]");
    EXPECT_EQ (dialog.getCodeEditor().getHighlightedText(), "[Corvella:AbCdEfGh]") << "ready for Ctrl+C";
    EXPECT_EQ (dialog.getLengthLabel().getText(), "19 characters");
    EXPECT_EQ (dialog.getIntroLabel().getText(), "Share the following characters to let others play your Patch");
    EXPECT_EQ (dialog.getHintLabel().getText(),
               "The text below is selected: Ctrl+C copies it, to paste wherever you share it.");
    EXPECT_TRUE (dialog.getCodeEditor().isMultiLine());
}

TEST_F (PatchShareComponentTest, Is20By12RowsAndLaysItsPartsOutOnTheRows)
{
    fakes.settings.setValue ("developer", "1");
    auto& dialog = open();

    EXPECT_EQ (dialog.getWidth(), 520);
    EXPECT_EQ (dialog.getIntroLabel().getBounds(), Rect (12, 12, 496, 19));
    EXPECT_EQ (dialog.getHintLabel().getBounds(), Rect (12, 38, 496, 19));
    EXPECT_EQ (dialog.getCodeEditor().getBounds(), Rect (12, 72, 496, dialog.getHeight() - 78 - 32));
    EXPECT_EQ (dialog.getLengthLabel().getBounds(), Rect (12, dialog.getHeight() - 22, 260, 19));
    ASSERT_NE (dialog.getScreenshotButton(), nullptr);
    EXPECT_EQ (dialog.getScreenshotButton()->getBounds(), Rect (334, dialog.getHeight() - 26, 173, 26));
    EXPECT_EQ (dialog.getScreenshotButton()->getButtonText(), "Make Screenshot of patch");

    const auto picture = fixtures::snapshot (*window, "patch-share-dialog");
    const auto box = window->getDialog()->getBounds();
    EXPECT_TRUE (fixtures::pixelIs (picture, box.getTopLeft() + dialog.getPosition() + juce::Point<int> (4, 60),
                                    dialogColour, 8))
        << "the dialog's ground";
}

TEST_F (PatchShareComponentTest, OffersTheScreenshotOnlyToDevelopers)
{
    const struct
    {
        const char* developer; // null: not set
        bool offered;
    } cases[] = { { nullptr, false }, { "0", false }, { "1", true }, { "yes", true } };

    for (const auto& c : cases)
    {
        fakes.settings.removeValue ("developer");

        if (c.developer != nullptr)
            fakes.settings.setValue ("developer", c.developer);

        EXPECT_EQ (open().getScreenshotButton() != nullptr, c.offered) << (c.developer ? c.developer : "(unset)");
        window->closeDialog();
    }
}

TEST_F (PatchShareComponentTest, TheScreenshotClosesTheDialogAndShowsANewPictureFile)
{
    fakes.settings.setValue ("developer", "1");
    auto& dialog = open();
    dialog.buttonClicked (dialog.getScreenshotButton());

    EXPECT_EQ (window->getDialog(), nullptr);
    ASSERT_EQ (fakes.launcher.folders.size(), 1);
    const auto file = fakes.launcher.folders[0];
    EXPECT_TRUE (file.getFileName().startsWith ("screenshot-")) << file.getFullPathName();
    EXPECT_EQ (file.getFileExtension(), ".png");
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));

    const auto picture = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (picture.getBounds(), window->getLocalBounds());
    file.deleteFile();
}

//==============================================================================
class PatchShareXKeysTest : public fixtures::MainWindowXKeysTest
{
};

// Escape as X delivers it, with the share text holding the keyboard as the dialog opens, closes
// the dialog as it closes every other.
TEST_F (PatchShareXKeysTest, RealEscapeClosesTheDialog)
{
    fakes.session.acceptTerms();
    MainComponent window (context, {}, nullptr);
    window.setSize (1000, 667);
    window.heartbeat();
    fixtures::TestWindow shown (window);

    window.showDialog ("Share Your Patch", std::make_unique<PatchShareComponent> (window, context), "Close", true,
                       dialogColour, 1.0f);
    auto* dialog = dynamic_cast<PatchShareComponent*> (window.getDialog()->getContent());
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (shown.focus (dialog->getCodeEditor()));

    ASSERT_TRUE (fixtures::sendXKey ("Escape"));
    fixtures::pumpMessagesUntil ([&] { return window.getDialog() == nullptr; }, 2000);
    EXPECT_EQ (window.getDialog(), nullptr);
}
} // namespace

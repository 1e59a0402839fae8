// The message box on its own, in a window of fakes that records the closing: its colours on light
// and dark grounds, its sizes and button places in layout units, the round close button of "Close"
// dialogs, and the answers it reports to its listener before it asks the window to close it.

#include "ui/toolkit/MessageBoxComponent.h"

#include "support/FakeMainWindow.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
// Checks the message box without a real dialog flow: boxes are built on a fake window, then
// measured, painted to pictures or clicked by a direct call. This listener keeps the reported
// answers as pairs of dialog id and result, in the order they arrive, while the fake window counts
// the requests to close. The pixel numbers in the tests follow from a unit of 26 and a window 1000
// wide, so changing either means working them out again.
class RecordingListener : public DialogListener2
{
public:
    void dialogFinished (int dialogId, int result) override { answers.emplace_back (dialogId, result); }
    std::vector<std::pair<int, int>> answers;
};
} // namespace

class MessageBoxComponentTest : public fixtures::StyledTest
{
protected:
    void SetUp() override { style.setUnitSize (26); }

    fixtures::FakeMainWindow main { style, 1000, 667, 26 };
};

TEST_F (MessageBoxComponentTest, AnInfoBoxIsTwoThirdsWideWithItsOKButtonCentredHalfARowAboveTheBottom)
{
    MessageBoxComponent box (main, "Notice", "The patch could not be read.", 0, nullptr, nullptr, "OK", {},
                             dialogColour);

    // The height check below adds this same value, so it would also hold for a message that was
    // never laid out; this line rules that out.
    ASSERT_GT (box.getMessageLayout().getHeight(), 0.0f);
    // Two thirds of 1000 is 666.67, and the fraction is dropped.
    EXPECT_EQ (box.getWidth(), 666);
    // The fixed part is 78 + 52 = 130 px. The text height is added before the cast, so its
    // fraction is cut from the sum.
    EXPECT_EQ (box.getHeight(), (int) (3 * 26 + box.getMessageLayout().getHeight() + 2 * 26));
    ASSERT_NE (box.getFirstButton(), nullptr);
    EXPECT_EQ (box.getSecondButton(), nullptr);
    // The left edge is (666 - 100) / 2 = 283, and the 39 px are the button's 26 and the gap of 13.
    EXPECT_EQ (box.getFirstButton()->getBounds(), juce::Rectangle<int> (283, box.getHeight() - 39, 100, 26))
        << "100 x 26, centred, 13 px above the bottom";
    EXPECT_EQ (box.getTitle()->getBounds(), juce::Rectangle<int> (0, 6, 666, 39));
    EXPECT_EQ (box.getFirstButton()->findColour (juce::TextButton::buttonColourId), style.palette[1].darker (0.4f));
    // The line above ties the button to its palette entry; this one pins the resulting colour, so
    // a change to the palette shows up as well.
    EXPECT_EQ (style.palette[1].darker (0.4f), juce::Colour (0xff5f5f5f));
}

TEST_F (MessageBoxComponentTest, TextIsDarkGreyOnLightGroundsAndLightGreyUnderALineOnDarkOnes)
{
    const struct
    {
        const char* picture;
        juce::Colour ground, text;
        bool topLine;
    } cases[] = {
        { "message-box-light", dialogColour, juce::Colour (0xff555555), false },
        { "message-box-dark", panelColour, juce::Colour (0xffd3d3d3), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picture);
        MessageBoxComponent box (main, "Title", "Some words to show in the box.", 0, nullptr, nullptr, "OK", {},
                                 c.ground);
        EXPECT_EQ (box.getTextColour(), c.text);
        EXPECT_EQ (box.getTitle()->findColour (juce::Label::textColourId), c.text);

        const auto picture = fixtures::snapshotOn (box, juce::Colours::black, c.picture);
        // The strip runs from x 13 to 653, which leaves 13 px free at both sides of the 666 px
        // box. It starts at y 3, clear of the top row where a dark box has its line.
        EXPECT_TRUE (fixtures::areaIs (picture, { 13, 3, 640, 2 }, c.ground)) << "the ground below the top edge";
        EXPECT_TRUE (fixtures::areaIs (picture, { 13, 0, 640, 1 }, c.topLine ? juce::Colour (0xff505050) : c.ground));

        // The message is drawn in the text colour (anti-aliased edges aside).
        const juce::Rectangle<int> message (8, 65, 600, (int) box.getMessageLayout().getHeight());
        EXPECT_GT (fixtures::countPixels (picture, message, c.text), 10);
    }
}

TEST_F (MessageBoxComponentTest, ADialogTakesItsContentsSizeAndAClosePagesRoundButtonInTheCorner)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize (400, 200);
    // The plain pointer is kept because the box takes the content over; it may be used while the
    // box lives.
    auto* shown = content.get();

    MessageBoxComponent box (main, "Choose", {}, 0, nullptr, std::move (content), "Close", {}, panelColour);

    EXPECT_FALSE (box.hasButtonRow());
    EXPECT_EQ (box.getWidth(), 400);
    // 200 + 65 + 13 = 278.
    EXPECT_EQ (box.getHeight(), (int) (200 + 2.5f * 26 + 13)) << "content, title and half a row, no button row";
    box.resized();
    // The content starts two rows down and is stretched to 278 - 52 - 13 = 213 px, more than the
    // 200 it asked for.
    EXPECT_EQ (shown->getBounds(), juce::Rectangle<int> (0, 52, 400, box.getHeight() - 52 - 13));

    // The cast gives null for an ordinary button, so the check after it must stop the test before
    // close is used.
    auto* close = dynamic_cast<MessageBoxComponent::CloseButton*> (box.getFirstButton());
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getName(), "Close");
    EXPECT_EQ (close->getButtonText(), "CloseButton");
    EXPECT_EQ (close->getTooltip(), "Click here or anywhere outside the window to close it.");
    // From the right, 400 - 39 - 6.5 = 354.5 becomes 354, and 6.5 from the top becomes 6.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (354, 6, 39, 39)) << "round 39 x 39 at u 26, a quarter row in";

    const auto picture = fixtures::snapshot (*close, "message-box-close-button");
    EXPECT_GT (fixtures::countPixels (picture, close->getLocalBounds(), juce::Colour (0xff808080)), 20)
        << "grey cross and circle at rest";
}

TEST_F (MessageBoxComponentTest, AQuestionReportsItsAnswerToTheListenerBeforeItCloses)
{
    const struct
    {
        const char* name;
        bool first;
        bool withListener;
        // The first button answers 0 and the second 1, each paired with the dialog id 7 given to
        // the box.
        std::vector<std::pair<int, int>> answers;
    } cases[] = {
        { "OK", true, true, { { 7, 0 } } },
        { "Cancel", false, true, { { 7, 1 } } },
        { "OK without a listener only closes", true, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingListener listener;
        // The listener is new for each case but main is shared by all three, so the closes are
        // compared with the count before the click.
        const int closesBefore = main.closes;
        MessageBoxComponent box (main, "Find the Standalone", "Please locate it.", 7,
                                 c.withListener ? &listener : nullptr, nullptr, "OK", "Cancel", dialogColour);

        ASSERT_NE (box.getSecondButton(), nullptr);
        box.resized();
        // The second button has the size of the first and sits to its right; at the 100 px width
        // of the single OK button, 105 leaves a gap of 5.
        EXPECT_EQ (box.getSecondButton()->getBounds(), box.getFirstButton()->getBounds().translated (105, 0));

        // The handler is called directly and no messages are pumped, so both the answer and the
        // request to close must be made before it returns.
        box.buttonClicked (c.first ? box.getFirstButton() : box.getSecondButton());
        EXPECT_EQ (listener.answers, c.answers);
        EXPECT_EQ (main.closes, closesBefore + 1) << "the window closes the box";
    }
}

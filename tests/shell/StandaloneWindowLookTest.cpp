// The Standalone's own windows keep JUCE's standard look beside the program's: the window around
// the editor (with a button where the wrapper puts "Options") once it is put together, without
// squeezing the editor, and the wrapper's dialogs when they take the focus or as soon as the
// wrapper has opened them; the editor itself keeps the program's look, other formats leave the
// windows alone, and closing the editor gives the windows back to the default look.

#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/MCPlugin.h"

#include "support/MessagePump.h"
#include "support/TemporaryHome.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
/** A window like the Standalone wrapper's: a title bar button beside the editor it shows. */
struct WrapperWindow : public juce::DocumentWindow
{
    WrapperWindow()
        : juce::DocumentWindow ("Dunmerro", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        Component::addAndMakeVisible (options);
        options.setBounds (8, 6, 60, 18);
    }

    juce::TextButton options { "Options" };
};
} // namespace

class StandaloneWindowLookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! fixtures::testDisplayReady())
            GTEST_SKIP() << fixtures::noTestDisplay;

        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        home = std::make_unique<fixtures::TemporaryHome>();
    }

    void TearDown() override
    {
        window.reset();
        processor.reset();
        home.reset();
        gui.reset();
    }

    /** The processor's editor shown in a wrapper window on the desktop. */
    CorvellaPluginAudioProcessorEditor& open (juce::AudioProcessor::WrapperType wrapper)
    {
        processor = MCPlugin::create (wrapper);
        auto* editor = dynamic_cast<CorvellaPluginAudioProcessorEditor*> (processor->createEditor());
        window = std::make_unique<WrapperWindow>();
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (60, 60);
        window->setVisible (true);
        return *editor;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<fixtures::TemporaryHome> home;
    std::unique_ptr<MCPlugin> processor;
    std::unique_ptr<WrapperWindow> window;
};

TEST_F (StandaloneWindowLookTest, TheWindowAroundTheEditorTakesTheStandardLookOnceComplete)
{
    auto& editor = open (juce::AudioProcessor::wrapperType_Standalone);
    auto* look = editor.getStandaloneWindowLook();
    ASSERT_NE (look, nullptr);

    ASSERT_TRUE (fixtures::pumpMessagesUntil ([look] { return look->getWrapperWindow() != nullptr; }, 2000));
    EXPECT_EQ (look->getWrapperWindow(), window.get());
    EXPECT_EQ (&window->getLookAndFeel(), &look->getStandardLook());
    EXPECT_EQ (&window->options.getLookAndFeel(), &look->getStandardLook());
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.getCorvLookAndFeel()) << "the editor keeps the program's look";
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor.getCorvLookAndFeel());
    EXPECT_EQ (editor.getBounds().getWidth(), CorvellaPluginAudioProcessorEditor::defaultWidth)
        << "a new look lays the window out again without squeezing the editor";
    EXPECT_EQ (editor.getBounds().getHeight(), CorvellaPluginAudioProcessorEditor::defaultHeight);

    // The button's text stands out from its face.
    const auto& options = window->options;
    const auto face = options.findColour (juce::TextButton::buttonColourId);
    const auto text = options.findColour (juce::TextButton::textColourOffId);
    EXPECT_GT (std::abs (face.getBrightness() - text.getBrightness()), 0.4f);
    const auto picture = fixtures::snapshot (window->options, "standalone-look-options");
    int standingOut = 0;

    for (int y = 3; y < picture.getHeight() - 3; ++y)
        for (int x = 3; x < picture.getWidth() - 3; ++x)
            standingOut += std::abs (picture.getPixelAt (x, y).getBrightness() - face.getBrightness()) > 0.4f ? 1 : 0;

    EXPECT_GT (standingOut, 12) << "the text's pixels";

    window->clearContentComponent();
    EXPECT_EQ (&window->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel())
        << "the window goes back to the default look with the editor";
}

TEST_F (StandaloneWindowLookTest, TheWrappersDialogsTakeTheStandardLookWhenFocused)
{
    auto& editor = open (juce::AudioProcessor::wrapperType_Standalone);
    auto* look = editor.getStandaloneWindowLook();
    ASSERT_NE (look, nullptr);

    juce::DialogWindow::LaunchOptions options;
    auto* content = new juce::TextButton ("Test");
    content->setSize (200, 80);
    options.content.setOwned (content);
    options.dialogTitle = "Audio/MIDI Settings";
    juce::Component::SafePointer<juce::DialogWindow> dialog (options.launchAsync());
    ASSERT_NE (dialog, nullptr);

    EXPECT_TRUE (fixtures::pumpMessagesUntil (
        [&] { return dialog != nullptr && &dialog->getLookAndFeel() == &look->getStandardLook(); }, 3000));
    EXPECT_EQ (&content->getLookAndFeel(), &look->getStandardLook());

    window->clearContentComponent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (&dialog->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    delete dialog.getComponent();
}

// A dialog the wrapper has just opened takes the standard look at once, before it first paints:
// it does not wait for the keyboard focus, which a window manager may give late or never.
TEST_F (StandaloneWindowLookTest, ADialogTheWrapperJustOpenedTakesTheStandardLookAtOnce)
{
    auto& editor = open (juce::AudioProcessor::wrapperType_Standalone);
    auto* look = editor.getStandaloneWindowLook();
    ASSERT_NE (look, nullptr);

    juce::DialogWindow::LaunchOptions options;
    auto* content = new juce::TextButton ("Test");
    content->setSize (200, 80);
    options.content.setOwned (content);
    options.dialogTitle = "Audio/MIDI Settings";
    juce::Component::SafePointer<juce::DialogWindow> dialog (options.launchAsync());
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (&dialog->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    look->adoptOpenedDialog();
    EXPECT_EQ (&dialog->getLookAndFeel(), &look->getStandardLook());
    EXPECT_EQ (&content->getLookAndFeel(), &look->getStandardLook());

    // The editor's own window is never taken for a dialog.
    look->adoptOpenedDialog();
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.getCorvLookAndFeel());

    window->clearContentComponent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (&dialog->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    delete dialog.getComponent();
}

TEST_F (StandaloneWindowLookTest, OtherFormatsLeaveTheWindowsAlone)
{
    auto& editor = open (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (editor.getStandaloneWindowLook(), nullptr);

    fixtures::pumpMessagesFor (100);
    EXPECT_EQ (&window->getLookAndFeel(), &editor.getCorvLookAndFeel());
    EXPECT_EQ (&window->options.getLookAndFeel(), &editor.getCorvLookAndFeel());
}

// The editor's resize corner, dragged far below the screen, stops where the Standalone's window
// meets the screen's bottom edge, the aspect ratio held, so the corner stays within reach; in a
// host the editor takes the size dragged.
TEST_F (StandaloneWindowLookTest, TheStandalonesCornerDraggedBelowTheScreenStopsAtItsEdge)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        const bool standalone = wrapper == juce::AudioProcessor::wrapperType_Standalone;
        SCOPED_TRACE (standalone ? "Standalone" : "VST3");
        auto& editor = open (wrapper);
        fixtures::pumpMessagesFor (50);
        const auto area =
            juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
        const auto dragged = editor.getBounds().withSize (3 * area.getWidth(), 2 * area.getWidth());

        editor.getConstrainer()->setBoundsForComponent (&editor, dragged, false, false, true, true);
        fixtures::pumpMessagesFor (50);

        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), CorvellaPluginAudioProcessorEditor::aspectRatio,
                     0.01);

        if (standalone)
        {
            EXPECT_LE (window->getScreenBounds().getBottom(), area.getBottom()) << window->getScreenBounds().toString();
            EXPECT_LE (window->getScreenBounds().getRight(), area.getRight()) << window->getScreenBounds().toString();
            EXPECT_TRUE (window->getScreenBounds().getBottom() >= area.getBottom() - 2
                         || window->getScreenBounds().getRight() >= area.getRight() - 2)
                << "it grew to an edge: " << window->getScreenBounds().toString() << " in " << area.toString();
        }
        else
        {
            EXPECT_GT (window->getScreenBounds().getBottom(), area.getBottom()) << "a host's editor: as dragged";
        }

        window.reset();
        processor.reset();
    }
}

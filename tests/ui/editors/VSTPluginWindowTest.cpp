// The editor window of a rack slot and the holder's editor operations: opening (on the desktop at
// the editor's size), placing, remembering the position, toggling, closing without a modal loop,
// factories, windows of one place opened apart, titles that name the slot, and a snapshot.
// Runs on an X server of the process's own (fixtures::prepareTestDisplay()); skipped without a
// display.

#include "ui/editors/VSTPluginWindow.h"

#include "engine/PluginManager.h"
#include "support/MessagePump.h"
#include "support/TestModules.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
/** Xvfb runs without a window manager, so some of the window-manager atoms JUCE sets do not
    exist; Xlib's default handler would end the process on the first such error. A plug-in's
    host installs its own handler; the test installs a tolerant one. */
void tolerateXErrors()
{
    static auto* x11 = new juce::DynamicLibrary ("libX11.so.6"); // stays loaded for the process
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto setHandler = reinterpret_cast<SetErrorHandler> (x11->getFunction ("XSetErrorHandler")))
        setHandler ([] (void*, void*) { return 0; });
}

struct TestEditor : public juce::Component
{
    TestEditor() { setSize (320, 200); }

    /** Notes the window's size whenever the editor's parents change while the window is on the
        desktop: a window manager takes the size a window has when it first goes there. */
    void parentHierarchyChanged() override
    {
        auto* window = getTopLevelComponent();

        if (window != this && window->isOnDesktop())
            windowSizesOnDesktop.push_back (window->getBounds().withZeroOrigin());
    }

    std::vector<juce::Rectangle<int>> windowSizesOnDesktop;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2b3a4a));
        g.setColour (juce::Colours::orange);
        g.fillRoundedRectangle (getLocalBounds().reduced (30).toFloat(), 12.0f);
        g.setColour (juce::Colours::white);
        g.setFont (22.0f);
        g.drawText (getName(), getLocalBounds(), juce::Justification::centred);
    }
};

/** A module that brings its own editor, or none. */
struct EditorModule : public fixtures::MarkingModule
{
    EditorModule (bool withEditor, std::atomic<int>* liveCounter)
        : MarkingModule (2, 2, 0.0f, liveCounter),
          givesEditor (withEditor)
    {
    }

    juce::String getName() override { return "Test Module"; }
    bool hasEditor() override { return givesEditor; }
    std::unique_ptr<juce::Component> createEditor() override
    {
        return givesEditor ? std::make_unique<TestEditor>() : nullptr;
    }

    const bool givesEditor;
};

/** Makes plain editor windows and remembers how many. */
struct CountingFactory : public PluginManager::WindowFactory
{
    struct Window : public PluginManager::EditorWindow
    {
        bool isOnScreen() const override { return true; }
        void bringToFront() override {}
    };

    std::unique_ptr<PluginManager::EditorWindow> createWindow (SlotEditorHolder&) override
    {
        ++windowsMade;
        return std::make_unique<Window>();
    }

    int windowsMade = 0;
};

class VSTPluginWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        fixtures::prepareTestDisplay();
        const auto* display = std::getenv ("DISPLAY");

        if (display != nullptr && *display != '\0')
        {
            gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            tolerateXErrors();
        }
    }

    static void TearDownTestSuite() { gui.reset(); }

    void SetUp() override
    {
        if (gui == nullptr)
            GTEST_SKIP() << "no display (DISPLAY is not set)";

        PluginManager::setDefaultWindowFactory (&VSTPluginWindow::getFactory());
        holder = std::make_unique<PluginManager>();
    }

    void TearDown() override
    {
        holder.reset();
        PluginManager::setDefaultWindowFactory (nullptr);
        if (gui != nullptr)
            fixtures::pumpMessagesFor (20);
    }

    VSTPluginWindow* openWindow()
    {
        holder->setInstance (new EditorModule (true, &live), 0);
        holder->showEditor (nullptr);
        return dynamic_cast<VSTPluginWindow*> (holder->getWindow());
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::atomic<int> live { 0 };
    std::unique_ptr<PluginManager> holder;
};
} // namespace

TEST_F (VSTPluginWindowTest, OpensTheModulesEditorInADocumentWindow)
{
    auto* window = openWindow();
    ASSERT_NE (window, nullptr);

    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getName(), "Test Module");
    EXPECT_EQ (window->getBackgroundColour(), juce::Colours::whitesmoke);
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    const int flags = window->getDesktopWindowStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    EXPECT_EQ (flags & (juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton),
               0);
    EXPECT_EQ (window->getDesktopScaleFactor(), 1.0f);

    auto* editor = window->getContentComponent();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Test Module");
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), 320);
    EXPECT_EQ (window->getContentComponent()->getBounds().getHeight(), 200);
    EXPECT_EQ (window->getPosition(), juce::Point<int> (100, 100)) << "the first window opens at (100, 100)";

    fixtures::pumpMessagesFor (200);
    const auto snapshot = window->createComponentSnapshot (window->getLocalBounds());
    juce::File file ("/tmp/pelvanore-vstpluginwindow.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (snapshot, stream));
    EXPECT_EQ (snapshot.getPixelAt (10, 10), juce::Colour (0xff2b3a4a)) << "the editor is drawn";
}

// The window is on the desktop only at its editor's size, each time it opens: a window manager
// maps it at the size it went there with, and may not take a later size.
TEST_F (VSTPluginWindowTest, ASecondPluginOfOneNameIsTitledWithWhatTellsItApart)
{
    // Listed under its name with its URI (another plug-in has its name): so is its window.
    struct Namesake : EditorModule
    {
        explicit Namesake (std::atomic<int>* liveCounter)
            : EditorModule (true, liveCounter)
        {
        }

        void fillPluginDescription (juce::PluginDescription& description) override
        {
            description.name = getName();
            description.pluginFormatName = "LV2";
            description.fileOrIdentifier = "urn:pelvanore:tests:copy";
            description.descriptiveName = getName() + " (LV2 urn:pelvanore:tests:copy)";
        }
    };

    holder->setInstance (new Namesake (&live), 0);
    holder->showEditor (nullptr);
    auto* window = dynamic_cast<VSTPluginWindow*> (holder->getWindow());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Test Module (LV2 urn:pelvanore:tests:copy)");
    holder->closeEditor();

    ASSERT_NE (openWindow(), nullptr);
    EXPECT_EQ (holder->getWindow() != nullptr ? dynamic_cast<VSTPluginWindow*> (holder->getWindow())->getName()
                                              : juce::String(),
               "Test Module")
        << "a plug-in listed under its own name";
}

TEST_F (VSTPluginWindowTest, GoesOnTheDesktopAtItsEditorsSizeEachTime)
{
    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        auto* window = openWindow();
        ASSERT_NE (window, nullptr);
        auto* editor = dynamic_cast<TestEditor*> (window->getContentComponent());
        ASSERT_NE (editor, nullptr);

        ASSERT_FALSE (editor->windowSizesOnDesktop.empty());
        for (const auto& size : editor->windowSizesOnDesktop)
            EXPECT_EQ (size, juce::Rectangle<int> (320, 200));

        holder->closeEditor();
    }
}

TEST_F (VSTPluginWindowTest, ReopensWhereTheUserLeftIt)
{
    auto* window = openWindow();
    ASSERT_NE (window, nullptr);
    window->setTopLeftPosition (250, 180);

    holder->closeEditor();
    EXPECT_EQ (holder->getWindow(), nullptr);
    EXPECT_EQ (holder->getWindowX(), 250);
    EXPECT_EQ (holder->getWindowY(), 180);

    holder->showEditor (nullptr);
    auto* reopened = dynamic_cast<VSTPluginWindow*> (holder->getWindow());
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getPosition(), juce::Point<int> (250, 180));
}

TEST_F (VSTPluginWindowTest, ASecondWindowOpensWhereItDoesNotHideTheFirst)
{
    // Two slots that remember the same place, as every slot does before its window was moved.
    auto* first = openWindow();
    ASSERT_NE (first, nullptr);
    PluginManager other;
    other.setInstance (new EditorModule (true, &live), 0);
    other.showEditor (nullptr);
    auto* second = dynamic_cast<VSTPluginWindow*> (other.getWindow());
    ASSERT_NE (second, nullptr);

    EXPECT_EQ (first->getPosition(), juce::Point<int> (holder->getWindowX(), holder->getWindowY()));
    EXPECT_FALSE (second->getScreenBounds().intersects (first->getScreenBounds()))
        << second->getScreenBounds().toString() << " over " << first->getScreenBounds().toString();

    // With the first one closed, a window opens at its own place again.
    holder->closeEditor();
    other.closeEditor();
    other.showEditor (nullptr);
    auto* alone = dynamic_cast<VSTPluginWindow*> (other.getWindow());
    ASSERT_NE (alone, nullptr);
    EXPECT_EQ (alone->getPosition(), juce::Point<int> (other.getWindowX(), other.getWindowY()));
    other.closeEditor();
}

TEST_F (VSTPluginWindowTest, AThirdWindowOfOnePlaceHidesNeitherOfTheOthers)
{
    // Three slots that remember the same place, as every slot does before its window was moved.
    std::vector<std::unique_ptr<PluginManager>> slots;
    std::vector<VSTPluginWindow*> windows;

    for (int n = 0; n < 3; ++n)
    {
        slots.push_back (std::make_unique<PluginManager>());
        slots.back()->setInstance (new EditorModule (true, &live), 0);
        slots.back()->showEditor (nullptr);
        windows.push_back (dynamic_cast<VSTPluginWindow*> (slots.back()->getWindow()));
        ASSERT_NE (windows.back(), nullptr);
    }

    for (size_t a = 0; a < windows.size(); ++a)
        for (size_t b = a + 1; b < windows.size(); ++b)
            EXPECT_FALSE (windows[a]->getScreenBounds().intersects (windows[b]->getScreenBounds()))
                << "window " << a << " at " << windows[a]->getScreenBounds().toString() << ", window " << b << " at "
                << windows[b]->getScreenBounds().toString();

    for (auto& slot : slots)
        slot->closeEditor();
}

TEST_F (VSTPluginWindowTest, AWindowMadeForASlotNamesTheSlotAfterTheModule)
{
    // The windows of one plug-in in two slots tell which slot each belongs to.
    VSTPluginWindow::Factory deepFx (nullptr, "Deep FX");
    VSTPluginWindow::Factory ampFx (nullptr, "Amp FX");
    PluginManager other;
    holder->setInstance (new EditorModule (true, &live), 0);
    other.setInstance (new EditorModule (true, &live), 0);
    holder->showEditor (&deepFx);
    other.showEditor (&ampFx);

    auto* first = dynamic_cast<VSTPluginWindow*> (holder->getWindow());
    auto* second = dynamic_cast<VSTPluginWindow*> (other.getWindow());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getName(), "Test Module - Deep FX");
    EXPECT_EQ (second->getName(), "Test Module - Amp FX");
    EXPECT_EQ (first->getContentComponent()->getName(), "Test Module") << "the editor keeps the module's name";
    other.closeEditor();
}

TEST_F (VSTPluginWindowTest, TheCloseButtonDeletesTheWindowThroughItsHolder)
{
    auto* window = openWindow();
    ASSERT_NE (window, nullptr);
    window->setTopLeftPosition (140, 160);

    window->closeButtonPressed();
    EXPECT_EQ (holder->getWindow(), nullptr);
    EXPECT_EQ (holder->getWindowX(), 140);
    EXPECT_EQ (holder->getWindowY(), 160);
}

TEST_F (VSTPluginWindowTest, ShowingAnOpenWindowKeepsIt)
{
    auto* window = openWindow();
    ASSERT_NE (window, nullptr);
    holder->showEditor (nullptr);
    EXPECT_EQ (holder->getWindow(), window);
}

TEST_F (VSTPluginWindowTest, ToggleOpensThenCloses)
{
    holder->setInstance (new EditorModule (true, &live), 0);
    holder->toggleEditor();
    EXPECT_NE (holder->getWindow(), nullptr);
    holder->toggleEditor();
    EXPECT_EQ (holder->getWindow(), nullptr);
}

TEST_F (VSTPluginWindowTest, NoWindowWithoutAnEditorOrAModule)
{
    holder->showEditor (nullptr);
    EXPECT_EQ (holder->getWindow(), nullptr) << "empty slot";

    holder->setInstance (new EditorModule (false, &live), 0);
    holder->showEditor (nullptr);
    EXPECT_EQ (holder->getWindow(), nullptr) << "a module without an editor";

    PluginManager::setDefaultWindowFactory (nullptr);
    holder->setInstance (new EditorModule (true, &live), 0);
    holder->showEditor (nullptr);
    EXPECT_EQ (holder->getWindow(), nullptr) << "no window factory installed";
}

TEST_F (VSTPluginWindowTest, AGivenFactoryMakesTheWindow)
{
    CountingFactory factory;
    holder->setInstance (new EditorModule (true, &live), 0);
    holder->showEditor (&factory);
    EXPECT_EQ (factory.windowsMade, 1);
    EXPECT_EQ (dynamic_cast<VSTPluginWindow*> (holder->getWindow()), nullptr);

    holder->showEditor (&factory);
    EXPECT_EQ (factory.windowsMade, 1) << "the window on screen is brought to the front instead";
}

TEST_F (VSTPluginWindowTest, ReleasingTheModuleClosesTheEditorWithoutAModalLoop)
{
    ASSERT_NE (openWindow(), nullptr);
    holder->releaseInstance();
    EXPECT_EQ (holder->getWindow(), nullptr);

    holder->setInstance (new EditorModule (false, &live), 0);
    holder->releaseInstance(); // drops the first module's fade-out: only the posted message holds it
    EXPECT_EQ (live, 2) << "the closed editor's module lives until the queued messages are delivered";

    fixtures::pumpMessagesFor (100);
    EXPECT_EQ (live, 1) << "released once the posted message arrived";
}

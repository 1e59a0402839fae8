#pragma once

// The rig for tests of the user interface.
//
// Pictures without a display: a component painted at its size, kept as a PNG under the build's
// screenshots folder for review, checked by sampling the colours of small areas and by the
// bounds of children found by component ID. Expected colours are computed with JUCE's colour
// operations; whole pictures are never compared, since anti-aliasing varies.
//
// Windows: a component on the desktop, driven by mouse events synthesised at its peer (the X
// pointer moved along, so hover states follow) and by key presses, with the message loop pumped
// in between. Each test process that opens windows has an X server of its own (see
// prepareTestDisplay), so tests running in parallel cannot move each other's pointer.
//
// The style: a filled UiStyle and the program's look and feel installed as the default, in a home
// of its own; no controller (the toolkit needs none; a component's context of fakes is UiContextFixture).
//
// A recorder behind the desktop launcher sees every web page and folder the code under test opens.
//
// Message thread only (the test's thread).

#include "platform/DesktopLauncher.h"
#include "support/GuiEnvironment.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"
#include "ui/toolkit/CorvLookAndFeel.h"
#include "ui/toolkit/UiStyle.h"

#include <gtest/gtest.h>

#include <memory>

namespace fixtures
{
//==============================================================================
/** The folder the pictures of the tests are kept in: screenshots/ in the build folder. */
juce::File screenshotFolder();

/** Writes a picture as name + ".png" into the screenshot folder. */
void keepPicture (const juce::Image& picture, const juce::String& name);

/** The component painted alone at its size (transparent where it paints nothing), kept as name. */
juce::Image snapshot (juce::Component& component, const juce::String& name);

/** The component painted over a ground colour, kept as name. */
juce::Image snapshotOn (juce::Component& component, juce::Colour ground, const juce::String& name);

/** Every pixel of the area has the colour, each channel within the tolerance. */
::testing::AssertionResult areaIs (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour expected,
                                   int tolerance = 0);

/** The pixel has the colour, each channel within the tolerance. */
::testing::AssertionResult pixelIs (const juce::Image& picture, juce::Point<int> position, juce::Colour expected,
                                    int tolerance = 0);

/** How many pixels of the area have the colour exactly. */
int countPixels (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour);

/** How many pixels of the area differ from the colour by more than the tolerance in a channel. */
int countPixelsOtherThan (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour,
                          int tolerance = 0);

/** The child (at any depth) with this component ID. */
juce::Component* findById (juce::Component& parent, const juce::String& componentId);

/** The child with this component ID exists and has exactly these bounds in its parent. */
::testing::AssertionResult boundsAre (juce::Component& parent, const juce::String& componentId,
                                      juce::Rectangle<int> expected);

//==============================================================================
/** Makes a display ready for test windows, once per process and before JUCE first connects: an X
    server of the process's own when Xvfb is installed (DISPLAY then points at it), else the
    display given. */
void prepareTestDisplay();

/** prepareTestDisplay(), then whether there is a display to open windows on. */
bool testDisplayReady();

/** Why a test that needs windows was skipped without a display. */
constexpr const char* noTestDisplay = "needs an X display (DISPLAY is unset and Xvfb is not installed)";

/** A test with the program's style and look and feel installed as JUCE's default (no display
    needed). */
class StyledTest : public GuiTest
{
protected:
    /** withWindows: the test opens windows (see prepareTestDisplay). */
    explicit StyledTest (bool withWindows = false);
    ~StyledTest() override;

    TemporaryHome home;
    UiStyle style;
    std::unique_ptr<CorvLookAndFeel> lookAndFeel;
};

/** The same with windows on an X display: skipped without one. */
class StyledDisplayTest : public StyledTest
{
protected:
    StyledDisplayTest()
        : StyledTest (true)
    {
    }

    void SetUp() override;
};

//==============================================================================
/** A component shown in a window of its own on the test display; the window goes with the
    object. For tests whose display was prepared before JUCE connected (StyledDisplayTest). */
class TestWindow
{
public:
    explicit TestWindow (juce::Component& content, juce::Point<int> screenPosition = { 100, 100 });
    ~TestWindow();

    /** Moves the pointer over a point of the content (content coordinates). */
    void moveMouse (juce::Point<int> position);

    /** Presses the left button at a point of the content, without releasing it. */
    void pressMouse (juce::Point<int> position);

    /** Releases the left button at a point of the content. */
    void releaseMouse (juce::Point<int> position);

    /** Moves there, presses and releases. */
    void click (juce::Point<int> position);

    /** Moves the pointer out of the window. */
    void leave();

    /** Gives the component the keyboard focus; false when the window could not take it. */
    bool focus (juce::Component& component);

    /** Delivers a key press to the focused component; true when some component used it. */
    bool pressKey (const juce::KeyPress& key);

    /** Types the characters of a text, one key press each. */
    void type (const juce::String& text);

    /** Lets the window handle what is pending: repaints, timers, async updates. */
    void settle (int milliseconds = 50);

private:
    void sendMouse (juce::Point<int> position, juce::ModifierKeys buttons);

    juce::Component& content;
    juce::ComponentPeer* peer = nullptr;
};

//==============================================================================
/** Records the launches that passed the desktop launcher's checks, for as long as it lives; they
    succeed unless the test makes them fail. */
class LaunchRecorder : public DesktopLauncher::Backend
{
public:
    LaunchRecorder()
        : scope (*this)
    {
    }

    bool openWebPage (const juce::String& address) override
    {
        webPages.add (address);
        return ! failing;
    }

    bool openFolder (const juce::File& folder) override
    {
        folders.add (folder);
        return ! failing;
    }

    juce::StringArray webPages;
    juce::Array<juce::File> folders;
    bool failing = false; // every launch fails, as without a program that opens it

private:
    DesktopLauncher::ScopedBackend scope;
};
} // namespace fixtures

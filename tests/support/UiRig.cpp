#include "support/UiRig.h"

#include <cstdlib>

namespace fixtures
{
namespace
{
bool close (juce::Colour a, juce::Colour b, int tolerance)
{
    const auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
           && near (a.getBlue(), b.getBlue());
}

juce::String describe (juce::Colour colour)
{
    return "0x" + colour.toDisplayString (true).toLowerCase();
}
} // namespace

juce::File screenshotFolder()
{
    return juce::File (PELVANORE_BINARY_DIR).getChildFile ("screenshots");
}

void keepPicture (const juce::Image& picture, const juce::String& name)
{
    const auto file = screenshotFolder().getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (picture, out);
}

juce::Image snapshot (juce::Component& component, const juce::String& name)
{
    juce::Image picture (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                         true);
    {
        juce::Graphics g (picture);
        component.paintEntireComponent (g, true);
    }

    keepPicture (picture, name);
    return picture;
}

juce::Image snapshotOn (juce::Component& component, juce::Colour ground, const juce::String& name)
{
    juce::Image picture (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                         true);
    {
        juce::Graphics g (picture);
        g.fillAll (ground);
        component.paintEntireComponent (g, true);
    }

    keepPicture (picture, name);
    return picture;
}

::testing::AssertionResult areaIs (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour expected,
                                   int tolerance)
{
    if (! picture.getBounds().contains (area))
        return ::testing::AssertionFailure() << "area " << area.toString() << " lies outside the " << picture.getWidth()
                                             << "x" << picture.getHeight() << " picture";

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto actual = picture.getPixelAt (x, y); ! close (actual, expected, tolerance))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") of area " << area.toString()
                                                     << " is " << describe (actual) << ", not " << describe (expected);

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult pixelIs (const juce::Image& picture, juce::Point<int> position, juce::Colour expected,
                                    int tolerance)
{
    return areaIs (picture, { position.x, position.y, 1, 1 }, expected, tolerance);
}

int countPixels (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    area = area.getIntersection (picture.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += picture.getPixelAt (x, y) == colour ? 1 : 0;

    return count;
}

int countPixelsOtherThan (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    area = area.getIntersection (picture.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += close (picture.getPixelAt (x, y), colour, tolerance) ? 0 : 1;

    return count;
}

juce::Component* findById (juce::Component& parent, const juce::String& componentId)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == componentId)
            return child;

        if (auto* found = findById (*child, componentId))
            return found;
    }

    return nullptr;
}

::testing::AssertionResult boundsAre (juce::Component& parent, const juce::String& componentId,
                                      juce::Rectangle<int> expected)
{
    auto* child = findById (parent, componentId);

    if (child == nullptr)
        return ::testing::AssertionFailure() << "no child with the ID \"" << componentId << "\"";

    if (child->getBounds() != expected)
        return ::testing::AssertionFailure() << "\"" << componentId << "\" is at " << child->getBounds().toString()
                                             << ", not " << expected.toString();

    return ::testing::AssertionSuccess();
}

//==============================================================================
StyledTest::StyledTest (bool withWindows)
{
    // Before JUCE's desktop connects to the display (installing the default look and feel makes
    // the desktop).
    if (withWindows)
        prepareTestDisplay();

    style.fillPalette();
    lookAndFeel = std::make_unique<CorvLookAndFeel> (style);
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    juce::Typeface::clearTypefaceCache();
}

StyledTest::~StyledTest()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
    lookAndFeel.reset();
}

void StyledDisplayTest::SetUp()
{
    if (! testDisplayReady())
        GTEST_SKIP() << noTestDisplay;
}

//==============================================================================
TestWindow::TestWindow (juce::Component& contentToShow, juce::Point<int> screenPosition)
    : content (contentToShow)
{
    content.setTopLeftPosition (screenPosition);
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    content.toFront (true);
    peer = content.getPeer();
    settle (200);
}

TestWindow::~TestWindow()
{
    leave();
    content.removeFromDesktop();
}

void TestWindow::sendMouse (juce::Point<int> position, juce::ModifierKeys buttons)
{
    if (peer == nullptr)
        return;

    // The real pointer goes along, since buttons ask the desktop where the mouse is for their
    // hover state. The server's own motion events for that move are handled first, so that they
    // cannot overtake the synthesised event below.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto onScreen = content.localPointToGlobal (position).toFloat();

    if (source.getScreenPosition() != onScreen)
    {
        source.setScreenPosition (onScreen);
        pumpMessagesUntil ([&source, onScreen] { return source.getScreenPosition() == onScreen; }, 500);
        pumpMessagesFor (20);
    }

    const auto modifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons().withFlags (buttons.getRawFlags());
    juce::ModifierKeys::currentModifiers = modifiers;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

void TestWindow::moveMouse (juce::Point<int> position)
{
    sendMouse (position, {});
    settle();
}

void TestWindow::pressMouse (juce::Point<int> position)
{
    sendMouse (position, {});
    sendMouse (position, juce::ModifierKeys::leftButtonModifier);
    settle();
}

void TestWindow::releaseMouse (juce::Point<int> position)
{
    sendMouse (position, {});
    settle();
}

void TestWindow::click (juce::Point<int> position)
{
    pressMouse (position);
    releaseMouse (position);
}

void TestWindow::leave()
{
    const juce::Point<int> outside (-50, -50);
    sendMouse (outside, {});
    settle (10);
}

namespace
{
/** Runs a program of the X tools to its end (at most five seconds); false when it could not. */
bool runXTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;

    if (! tool.start (command, 0))
        return false;

    if (! tool.waitForProcessToFinish (5000))
    {
        tool.kill();
        return false;
    }

    return tool.getExitCode() == 0;
}
} // namespace

bool TestWindow::focus (juce::Component& component)
{
    // Keys sent through the X server go to the window that has its input focus, and the window
    // hands them to its own component when it hears of that focus. Heard late (under load an event
    // can wait in the connection's queue until another one arrives), that news would take the keys
    // from whatever a test's clicks gave them to. So the focus is asked for by another client that
    // waits until the server has given it, and a property set on the window then sends an event
    // that brings everything queued before it to the window while this pumps.
    if (peer != nullptr && juce::File ("/usr/bin/xdotool").existsAsFile()
        && juce::File ("/usr/bin/xprop").existsAsFile())
    {
        const auto window = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
        runXTool ({ "xdotool", "windowfocus", "--sync", window });
        runXTool (
            { "xprop", "-id", window, "-f", "_PELVANORE_TEST_FOCUS", "8s", "-set", "_PELVANORE_TEST_FOCUS", "1" });
        settle (100);
    }

    component.grabKeyboardFocus();
    pumpMessagesUntil ([&component] { return component.hasKeyboardFocus (false); }, 2000);
    return component.hasKeyboardFocus (false);
}

bool TestWindow::pressKey (const juce::KeyPress& key)
{
    const bool used = peer != nullptr && peer->handleKeyPress (key);
    settle (10);
    return used;
}

void TestWindow::type (const juce::String& text)
{
    for (auto character : text)
        pressKey (juce::KeyPress ((int) character, {}, character));
}

void TestWindow::settle (int milliseconds)
{
    pumpMessagesFor (milliseconds);
}
} // namespace fixtures

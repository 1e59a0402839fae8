// Watches windows on the X display as they open, for the end-to-end scripts, which cannot look as
// fast as a window is drawn: what a window shows at the moment another one opens over it, and what
// a window shows in each of its first pictures. A command-line program; one thread, one connection
// to the display, kept from before the script's click until the answer.
//
// Usage:
//   pelvanore_window_watch first-map <window id> <screenshot.png> <earlier.png> <x> <y> <width> <height>
//                          <tolerance> <seconds>
//     Once it has printed "watching", waits (at most seconds) for the next window to show on the
//     display (a window of the display's top level is mapped: a window manager's frame, or a
//     window of its own), and at that moment, with the server held so that nothing is drawn
//     meanwhile, compares the area of the watched window with the same area of the earlier
//     screenshot (each channel within the tolerance), as pelvanore_window_check matches does.
//   pelvanore_window_watch painted <title> <screenshot.png> <seconds> <ground x> <ground y> <RRGGBB>
//                          <x> <y> <RRGGBB> <tolerance>
//     Once it has printed "watching", waits (up to 30 s: a busy machine may take that long to open
//     it) for a window titled exactly so to show, then looks at it for seconds from the first
//     picture in which it has painted (the ground point has its colour; a busy machine may paint
//     seconds after the window shows), as often as it can: no painted picture may show the other
//     point in the other colour. The last picture, or the one that failed, is written as the
//     screenshot.
// Exit status 0 when the check passes, 1 when it fails, 2 on bad usage.

#include "WindowCapture.h"

// After JUCE: Xlib defines macros (None, Bool, Status) that JUCE's headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Colour parseColour (const juce::String& hex)
{
    return juce::Colour (0xff000000 | (juce::uint32) hex.getHexValue32());
}

/** One pixel of a window as the server holds it; black when it cannot be read. */
juce::Colour pixelOf (Display* display, Window window, int x, int y)
{
    auto* image = XGetImage (display, window, x, y, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return juce::Colours::black;

    const auto pixel = XGetPixel (image, 0, 0);
    const auto channel = [pixel] (unsigned long mask) -> juce::uint8 {
        if (mask == 0)
            return 0;

        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;

        return (juce::uint8) (((pixel & mask) >> shift) * 255 / (mask >> shift));
    };
    const juce::Colour colour (channel (image->red_mask), channel (image->green_mask), channel (image->blue_mask));
    XDestroyImage (image);
    return colour;
}

/** A window's title: its _NET_WM_NAME, else its WM_NAME, read as UTF-8 (JUCE writes WM_NAME so). */
juce::String titleOf (Display* display, Window window)
{
    for (const auto* property : { "_NET_WM_NAME", "WM_NAME" })
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        juce::String title;

        if (XGetWindowProperty (display, window, XInternAtom (display, property, False), 0, 1024, False,
                                AnyPropertyType, &type, &format, &items, &left, &data)
                == Success
            && data != nullptr)
        {
            if (format == 8)
                title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);

            XFree (data);
        }

        if (title.isNotEmpty())
            return title;
    }

    return {};
}

/** The viewable window titled so, searched from the root down; 0 when there is none. */
Window findTitled (Display* display, Window parent, const juce::String& title)
{
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren) == 0)
        return 0;

    Window found = 0;

    for (unsigned int i = 0; i < numChildren && found == 0; ++i)
    {
        XWindowAttributes attributes {};

        if (titleOf (display, children[i]) == title && XGetWindowAttributes (display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable)
            found = children[i];

        if (found == 0)
            found = findTitled (display, children[i], title);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

int watchFirstMap (Display* display, Window watched, const juce::File& screenshot, const juce::File& earlierFile,
                   juce::Rectangle<int> area, int tolerance, double seconds)
{
    const auto earlier = juce::ImageFileFormat::loadFrom (earlierFile);

    if (! earlier.isValid() || ! earlier.getBounds().contains (area))
    {
        std::cout << "FAILED: " << earlierFile.getFullPathName() << " does not hold the whole area\n";
        return 1;
    }

    const auto root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);
    std::cout << "watching" << std::endl;

    const auto end = Clock::now() + std::chrono::duration<double> (seconds);

    while (Clock::now() < end)
    {
        if (XPending (display) == 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            continue;
        }

        XEvent event;
        XNextEvent (display, &event);

        if (event.type != MapNotify || event.xmap.event != root)
            continue;

        // Nothing draws while the watched window is read.
        XGrabServer (display);
        const auto picture = captureWindowOn (display, watched);
        XUngrabServer (display);
        XSync (display, False);

        if (! picture.has_value())
        {
            std::cout << "FAILED: cannot read window " << watched << "\n";
            return 1;
        }

        writePng (*picture, screenshot);
        int differing = 0;
        juce::Rectangle<int> where;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! near (picture->getPixelAt (x, y), earlier.getPixelAt (x, y), tolerance))
                {
                    ++differing;
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    where = where.isEmpty() ? pixel : where.getUnion (pixel);
                }

        std::cout << (differing == 0 ? "ok: " : "FAILED: ") << "when window " << event.xmap.window << " showed, "
                  << differing << " pixels of the area differed from " << earlierFile.getFileName() << " by more than "
                  << tolerance;

        if (differing > 0)
            std::cout << ", within x " << where.getX() << " to " << where.getRight() - 1 << ", y " << where.getY()
                      << " to " << where.getBottom() - 1;

        std::cout << " (screenshot " << screenshot.getFullPathName() << ")\n";
        return differing == 0 ? 0 : 1;
    }

    std::cout << "FAILED: no window showed within " << seconds << " s\n";
    return 1;
}

int watchPainted (Display* display, const juce::String& title, const juce::File& screenshot, double seconds,
                  juce::Point<int> groundPoint, juce::Colour ground, juce::Point<int> point, juce::Colour colour,
                  int tolerance)
{
    const auto root = DefaultRootWindow (display);
    constexpr double showWithinSeconds = 30.0;
    auto end = Clock::now() + std::chrono::duration<double> (showWithinSeconds);
    Window window = 0;
    std::cout << "watching" << std::endl;

    while (window == 0 && Clock::now() < end)
        if ((window = findTitled (display, root, title)) == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

    if (window == 0)
    {
        std::cout << "FAILED: no window titled \"" << title << "\" showed within " << showWithinSeconds << " s\n";
        return 1;
    }

    int pictures = 0, painted = 0;
    const std::chrono::duration<double> watchFor (seconds);
    const auto paintWithin = Clock::now() + std::chrono::duration<double> (showWithinSeconds);
    end = Clock::now() + watchFor;

    while (Clock::now() < (painted > 0 ? end : std::max (end, paintWithin)))
    {
        XGrabServer (display);
        const auto groundNow = pixelOf (display, window, groundPoint.x, groundPoint.y);
        const auto pointNow = pixelOf (display, window, point.x, point.y);
        XUngrabServer (display);
        XSync (display, False);
        ++pictures;

        if (! near (groundNow, ground, tolerance))
            continue;

        if (painted++ == 0)
            end = std::max (end, Clock::now() + watchFor);

        if (near (pointNow, colour, tolerance))
        {
            if (const auto picture = captureWindowOn (display, window))
                writePng (*picture, screenshot);

            std::cout << "FAILED: picture " << pictures << " of \"" << title << "\" shows "
                      << pointNow.toDisplayString (false) << " at " << point.toString() << " (screenshot "
                      << screenshot.getFullPathName() << ")\n";
            return 1;
        }
    }

    if (const auto picture = captureWindowOn (display, window))
        writePng (*picture, screenshot);

    std::cout << (painted > 0 ? "ok: " : "FAILED: ") << painted << " of " << pictures << " pictures of \"" << title
              << "\" were painted, none with " << colour.toDisplayString (false) << " at " << point.toString() << "\n";
    return painted > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const bool firstMap = args.size() == 10 && args[0] == "first-map";
    const bool painted = args.size() == 11 && args[0] == "painted";

    if (! firstMap && ! painted)
    {
        std::cerr << "usage: pelvanore_window_watch first-map <window id> <screenshot.png> <earlier.png> <x> <y> "
                     "<width> <height> <tolerance> <seconds>\n"
                     "       pelvanore_window_watch painted <title> <screenshot.png> <seconds> <ground x> <ground y> "
                     "<RRGGBB> <x> <y> <RRGGBB> <tolerance>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceGui;

    // A window may go while it is read (a dialog closed meanwhile): its picture is then missing,
    // which the checks count as not painted, instead of Xlib ending the program.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::cout << "FAILED: no display\n";
        return 1;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto result =
        firstMap ? watchFirstMap (
            display, (Window) args[1].getLargeIntValue(), here.getChildFile (args[2]), here.getChildFile (args[3]),
            { args[4].getIntValue(), args[5].getIntValue(), args[6].getIntValue(), args[7].getIntValue() },
            args[8].getIntValue(), args[9].getDoubleValue())
                 : watchPainted (display, args[1], here.getChildFile (args[2]), args[3].getDoubleValue(),
                                 { args[4].getIntValue(), args[5].getIntValue() }, parseColour (args[6]),
                                 { args[7].getIntValue(), args[8].getIntValue() }, parseColour (args[9]),
                                 args[10].getIntValue());
    XCloseDisplay (display);
    return result;
}

// Checks on windows of the Standalone on the X display, for the end-to-end script: whether an
// area of a window holds text that can be read against its ground (the wrapper's "Options" and
// "Settings..." buttons), whether a popup menu measures its items and separators by the look and
// feel's fixed heights, and which colour a window's ground is (the settings dialog in JUCE's
// standard look), whether a pixel has a colour (the rack's module headers) and where along a row a
// colour first appears (a header to click), a digest of an area's pixels (to see a value label
// change after a drag), and whether an area looks as it did in an earlier screenshot (a display
// rebuilt in the state it had, to within the antialiasing of its edges), and how many pixels of an
// area have a colour (an outline left where a module panel was). Each check writes the window's screenshot as a PNG file first. A command-line
// program; everything runs on its one thread.
//
// Usage:
//   pelvanore_window_check readable <window id> <screenshot.png> <x> <y> <width> <height>
//   pelvanore_window_check menu <window id> <screenshot.png> <layout: "i" per item, "-" per separator>
//   pelvanore_window_check ground <window id> <screenshot.png> <RRGGBB>
//   pelvanore_window_check colour <window id> <screenshot.png> <x> <y> <RRGGBB> <tolerance>
//   pelvanore_window_check locate <window id> <screenshot.png> <y> <RRGGBB> <tolerance> (prints the x)
//   pelvanore_window_check digest <window id> <screenshot.png> <x> <y> <width> <height> (prints it)
//   pelvanore_window_check matches <window id> <screenshot.png> <earlier.png> <x> <y> <width> <height> <tolerance>
//   pelvanore_window_check count <window id> <screenshot.png> <x> <y> <width> <height> <RRGGBB> <tolerance> (prints it)
// Exit status 0 when the check passes, 1 when it fails, 2 on bad usage.

#include "WindowCapture.h"

#include <iostream>
#include <map>

namespace
{
constexpr float textContrast = 0.4f;  // brightness difference between text and its ground
constexpr int minimumTextPixels = 12; // a few letters' worth
constexpr int menuItemHeight = 20;    // the look and feel's fixed heights
constexpr int menuSeparatorHeight = 10;
constexpr int menuBorder = 2; // JUCE's popup menu border

/** The commonest colour of an area: its ground. */
juce::Colour groundOf (const juce::Image& picture, juce::Rectangle<int> area)
{
    std::map<juce::uint32, int> counts;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[picture.getPixelAt (x, y).getARGB()];

    auto best = counts.begin();

    for (auto i = counts.begin(); i != counts.end(); ++i)
        if (i->second > best->second)
            best = i;

    return juce::Colour (best->first);
}

/** Pixels of the area that stand out from its ground as text does. */
int textPixels (const juce::Image& picture, juce::Rectangle<int> area)
{
    const auto ground = groundOf (picture, area).getBrightness();
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += std::abs (picture.getPixelAt (x, y).getBrightness() - ground) >= textContrast ? 1 : 0;

    return count;
}

int checkReadable (const juce::Image& picture, juce::Rectangle<int> area)
{
    if (! picture.getBounds().contains (area))
    {
        std::cout << "FAILED: " << area.toString() << " lies outside the " << picture.getWidth() << "x"
                  << picture.getHeight() << " window\n";
        return 1;
    }

    // The inside of the area, away from a button's outline.
    const auto inside = area.reduced (3);
    const auto count = textPixels (picture, inside);
    const bool ok = count >= minimumTextPixels;
    std::cout << (ok ? "ok: " : "FAILED: ") << area.toString() << " holds " << count
              << " pixels that stand out from its ground " << groundOf (picture, inside).toDisplayString (false)
              << " (at least " << minimumTextPixels << " needed)\n";
    return ok ? 0 : 1;
}

/** layout: one letter per row of the menu from the top, "i" an item, "-" a separator. */
int checkMenu (const juce::Image& picture, const juce::String& layout)
{
    int failures = 0;
    const auto expect = [&failures] (bool condition, const juce::String& what) {
        std::cout << (condition ? "ok: " : "FAILED: ") << what << "\n";
        failures += condition ? 0 : 1;
    };

    const auto items = layout.length() - layout.removeCharacters ("i").length();
    const auto separators = layout.length() - items;
    const auto expectedHeight = items * menuItemHeight + separators * menuSeparatorHeight + 2 * menuBorder;
    expect (picture.getHeight() == expectedHeight,
            "the menu is " + juce::String (picture.getHeight()) + " pixels high (" + juce::String (expectedHeight)
                + ": " + juce::String (items) + " items of " + juce::String (menuItemHeight) + ", "
                + juce::String (separators) + " separators of " + juce::String (menuSeparatorHeight)
                + " and its border)");

    // Every item's row holds readable text, no separator's row does.
    int y = menuBorder;

    for (auto row : layout)
    {
        const bool item = row == 'i';
        const auto rowHeight = item ? menuItemHeight : menuSeparatorHeight;
        const juce::Rectangle<int> area (menuBorder, y, picture.getWidth() - 2 * menuBorder, rowHeight);
        const auto text = picture.getBounds().contains (area) ? textPixels (picture, area.reduced (0, 1)) : 0;

        if (item)
            expect (text >= minimumTextPixels, "an item with readable text at y = " + juce::String (y));
        else
            expect (text < minimumTextPixels, "a separator without text at y = " + juce::String (y));

        y += rowHeight;
    }

    return failures;
}
} // namespace

/** Each channel within the tolerance. */
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

juce::Colour parseColour (const juce::String& hex)
{
    return juce::Colour (0xff000000 | (juce::uint32) hex.getHexValue32());
}

int checkColour (const juce::Image& picture, juce::Point<int> position, juce::Colour expected, int tolerance)
{
    if (! picture.getBounds().contains (position))
    {
        std::cout << "FAILED: " << position.toString() << " lies outside the window\n";
        return 1;
    }

    const auto actual = picture.getPixelAt (position.x, position.y);
    const bool ok = near (actual, expected, tolerance);
    std::cout << (ok ? "ok: " : "FAILED: ") << "the pixel at " << position.toString() << " is "
              << actual.toDisplayString (false)
              << (ok ? ", near " : ", not within " + juce::String (tolerance) + " of ")
              << expected.toDisplayString (false) << "\n";
    return ok ? 0 : 1;
}

int locateColour (const juce::Image& picture, int y, juce::Colour expected, int tolerance)
{
    for (int x = 0; y >= 0 && y < picture.getHeight() && x < picture.getWidth(); ++x)
    {
        if (near (picture.getPixelAt (x, y), expected, tolerance))
        {
            std::cout << x << "\n";
            return 0;
        }
    }

    std::cerr << "no pixel of row " << y << " is near " << expected.toDisplayString (false) << "\n";
    return 1;
}

/** The area's pixels hashed (FNV-1a over their ARGB values): equal digests, equal areas (almost
    surely). */
int printDigest (const juce::Image& picture, juce::Rectangle<int> area)
{
    const auto clipped = area.getIntersection (picture.getBounds());
    juce::uint64 hash = 14695981039346656037ull;

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            hash = (hash ^ picture.getPixelAt (x, y).getARGB()) * 1099511628211ull;

    std::cout << juce::String::toHexString ((juce::int64) hash) << "\n";
    return clipped.isEmpty() ? 1 : 0;
}

/** Whether every pixel of the area is within tolerance (per channel) of the same pixel of the
    earlier screenshot. */
int checkMatches (const juce::Image& picture, const juce::File& earlierFile, juce::Rectangle<int> area, int tolerance)
{
    const auto earlier = juce::ImageFileFormat::loadFrom (earlierFile);
    const auto clipped = area.getIntersection (picture.getBounds()).getIntersection (earlier.getBounds());

    if (! earlier.isValid() || clipped != area)
    {
        std::cout << "FAILED: " << earlierFile.getFullPathName() << " does not hold the whole area\n";
        return 1;
    }

    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (picture.getPixelAt (x, y), earlier.getPixelAt (x, y), tolerance))
                ++differing;

    std::cout << (differing == 0 ? "ok: " : "FAILED: ") << differing << " pixels of the area differ from "
              << earlierFile.getFileName() << " by more than " << tolerance << "\n";
    return differing == 0 ? 0 : 1;
}

/** How many pixels of the area are within tolerance (per channel) of the colour. */
int printCount (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour expected, int tolerance)
{
    const auto clipped = area.getIntersection (picture.getBounds());
    int count = 0;

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            count += near (picture.getPixelAt (x, y), expected, tolerance) ? 1 : 0;

    std::cout << count << "\n";
    return clipped == area ? 0 : 1;
}

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const bool readable = args.size() == 7 && args[0] == "readable";
    const bool menu = args.size() == 4 && args[0] == "menu";
    const bool ground = args.size() == 4 && args[0] == "ground";
    const bool colour = args.size() == 7 && args[0] == "colour";
    const bool locate = args.size() == 6 && args[0] == "locate";
    const bool digest = args.size() == 7 && args[0] == "digest";
    const bool matches = args.size() == 9 && args[0] == "matches";
    const bool count = args.size() == 9 && args[0] == "count";

    if (! readable && ! menu && ! ground && ! colour && ! locate && ! digest && ! matches && ! count)
    {
        std::cerr << "usage: pelvanore_window_check readable <window id> <screenshot.png> <x> <y> <width> <height>\n"
                     "       pelvanore_window_check menu <window id> <screenshot.png> <layout, as i-ii-i>\n"
                     "       pelvanore_window_check ground <window id> <screenshot.png> <RRGGBB>\n"
                     "       pelvanore_window_check colour <window id> <screenshot.png> <x> <y> <RRGGBB> <tolerance>\n"
                     "       pelvanore_window_check locate <window id> <screenshot.png> <y> <RRGGBB> <tolerance>\n"
                     "       pelvanore_window_check digest <window id> <screenshot.png> <x> <y> <width> <height>\n"
                     "       pelvanore_window_check matches <window id> <screenshot.png> <earlier.png> <x> <y> <width> "
                     "<height> <tolerance>\n"
                     "       pelvanore_window_check count <window id> <screenshot.png> <x> <y> <width> <height> "
                     "<RRGGBB> <tolerance>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceGui;
    const auto windowId = (unsigned long) args[1].getLargeIntValue();
    const auto screenshot = captureWindow (windowId);

    if (! screenshot.has_value())
    {
        std::cout << "FAILED: cannot read window " << args[1] << " on the display\n";
        return 1;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));
    const bool written = writePng (*screenshot, file);

    if (locate) // the x alone on the standard output
        return locateColour (*screenshot, args[3].getIntValue(), parseColour (args[4]), args[5].getIntValue());

    if (digest) // the digest alone on the standard output
        return printDigest (*screenshot, { args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue(),
                                           args[6].getIntValue() });

    if (count) // the count alone on the standard output
        return printCount (
            *screenshot, { args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue(), args[6].getIntValue() },
            parseColour (args[7]), args[8].getIntValue());

    std::cout << (written ? "screenshot written to " : "cannot write ") << file.getFullPathName() << "\n";

    if (matches)
        return checkMatches (
            *screenshot, juce::File::getCurrentWorkingDirectory().getChildFile (args[3]),
            { args[4].getIntValue(), args[5].getIntValue(), args[6].getIntValue(), args[7].getIntValue() },
            args[8].getIntValue());

    if (colour)
        return checkColour (*screenshot, { args[3].getIntValue(), args[4].getIntValue() }, parseColour (args[5]),
                            args[6].getIntValue());

    if (readable)
        return checkReadable (*screenshot, { args[3].getIntValue(), args[4].getIntValue(), args[5].getIntValue(),
                                             args[6].getIntValue() });

    if (menu)
        return checkMenu (*screenshot, args[3]) == 0 ? 0 : 1;

    const auto expected = parseColour (args[3]);
    const auto actual = groundOf (*screenshot, screenshot->getBounds());
    const bool ok = actual == expected;
    std::cout << (ok ? "ok: " : "FAILED: ") << "the window's ground is " << actual.toDisplayString (false)
              << (ok ? "" : ", not " + expected.toDisplayString (false)) << "\n";
    return ok ? 0 : 1;
}

// Takes a screenshot of a window on the X display, writes it as a PNG file, and checks that the
// window shows the plug-in's editor at the given size styled from the resource archive: the
// editor's ground is the window colour, its edges meet the wrapper's frame, and its title is set
// in the archive's "bebas" face rather than the system's sans-serif. The expected pictures are
// painted here with the same style, look and feel and placeholder as the plug-in's own.
// A command-line program for the plug-in checks; everything runs on its one thread.
//
// Usage: pelvanore_standalone_screenshot <window id> <screenshot.png> <editor width> <editor height>
// Exit status 0 when the screenshot shows the styled editor, 1 when it does not, 2 on bad usage.

#include "WindowCapture.h"
#include "shell/EditorPlaceholder.h"
#include "ui/toolkit/CorvLookAndFeel.h"
#include "ui/toolkit/UiStyle.h"

#include <iostream>

namespace
{
constexpr int resizerCornerSize = 24; // the editor's corner resizer, left out of the checks
constexpr int gridStep = 17;          // sample spacing while looking for the editor
constexpr float lightBrightness = 0.8f;
constexpr int minimumTitlePixels = 1000;
constexpr double titleTolerance = 0.01; // mean brightness difference over the title area
constexpr double otherFaceFactor = 5.0; // how much worse the system face must match

bool isResizerCorner (int x, int y, int width, int height)
{
    return x >= width - resizerCornerSize && y >= height - resizerCornerSize;
}

bool sameColour (juce::Colour a, juce::Colour b)
{
    return (a.getARGB() & 0xffffff) == (b.getARGB() & 0xffffff);
}

/** The offset of the editor in the screenshot: where a grid of the expected picture's pixels
        matches best. */
juce::Point<int> findEditor (const juce::Image& screenshot, const juce::Image& expected)
{
    // A grid that takes in the last row and column too, so that a picture one pixel off
    // reaches into the frame somewhere.
    const auto gridOf = [] (int size) {
        juce::Array<int> positions;

        for (int i = 0; i < size - 1; i += gridStep)
            positions.add (i);

        positions.add (size - 1);
        return positions;
    };

    const auto xs = gridOf (expected.getWidth());
    const auto ys = gridOf (expected.getHeight());

    juce::Point<int> best;
    int bestMatches = -1;

    for (int dy = 0; dy + expected.getHeight() <= screenshot.getHeight(); ++dy)
    {
        for (int dx = 0; dx + expected.getWidth() <= screenshot.getWidth(); ++dx)
        {
            int matches = 0;

            for (auto y : ys)
                for (auto x : xs)
                    if (sameColour (screenshot.getPixelAt (dx + x, dy + y), expected.getPixelAt (x, y)))
                        ++matches;

            if (matches > bestMatches)
            {
                bestMatches = matches;
                best = { dx, dy };
            }
        }
    }

    return best;
}

/** Mean absolute brightness difference over an area of the editor, 0 to 1. */
double meanDifference (const juce::Image& screenshot, juce::Point<int> offset, const juce::Image& picture,
                       juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += std::abs (screenshot.getPixelAt (offset.x + x, offset.y + y).getBrightness()
                             - picture.getPixelAt (x, y).getBrightness());

    return sum / (double) area.getWidth() / (double) area.getHeight();
}

/** The placeholder's title drawn as outlines of another typeface, over the window ground. */
juce::Image titleInTypeface (juce::Typeface::Ptr typeface, const EditorPlaceholder& placeholder)
{
    juce::Image image (juce::Image::RGB, placeholder.getWidth(), placeholder.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (windowColour);

    const auto area = placeholder.getTitleArea().toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (typeface).withHeight (placeholder.getTitleFont().getHeight()),
                          EditorPlaceholder::getTitle(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, 1, 1.0f);

    juce::Path outlines;
    glyphs.createPath (outlines);
    g.setColour (lightTextColour);
    g.fillPath (outlines);
    return image;
}

/** The share of a line of screenshot pixels in the ground colour; -1 when the line lies
        outside the screenshot. */
double groundShare (const juce::Image& screenshot, juce::Point<int> start, juce::Point<int> step, int count)
{
    const auto end = start + step * (count - 1);

    if (! screenshot.getBounds().contains (start) || ! screenshot.getBounds().contains (end))
        return -1.0;

    int ground = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto p = start + step * i;
        ground += sameColour (screenshot.getPixelAt (p.x, p.y), windowColour) ? 1 : 0;
    }

    return (double) ground / count;
}

int check (const juce::Image& screenshot, int editorWidth, int editorHeight)
{
    int failures = 0;
    const auto expect = [&failures] (bool condition, const juce::String& what) {
        std::cout << (condition ? "ok: " : "FAILED: ") << what << "\n";
        failures += condition ? 0 : 1;
    };

    if (screenshot.getWidth() < editorWidth || screenshot.getHeight() < editorHeight)
    {
        expect (false, "the window is at least the editor's size");
        return failures;
    }

    // The plug-in's style, with its look and feel installed before any text is measured.
    UiStyle style;
    style.fillPalette();
    CorvLookAndFeel lookAndFeel (style);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    juce::Image expected;
    juce::Image inSystemFace;
    juce::Rectangle<int> titleArea;
    juce::String archiveFaceName;

    {
        EditorPlaceholder placeholder (style);
        placeholder.setSize (editorWidth, editorHeight);
        expected = placeholder.createComponentSnapshot (placeholder.getLocalBounds());
        titleArea = placeholder.getTitleArea();
        archiveFaceName = placeholder.getTitleFont().getTypefacePtr()->getName();
        inSystemFace = titleInTypeface (juce::Font::getDefaultTypefaceForFont (juce::Font (10.0f)), placeholder);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    expect (archiveFaceName == "bebas", "the expected title is set in the archive's bebas face");

    const auto offset = findEditor (screenshot, expected);
    std::cout << "editor found at " << offset.toString() << " in a " << screenshot.getWidth() << "x"
              << screenshot.getHeight() << " window\n";

    // Ground: every pixel outside the title (and the corner resizer) in the window colour.
    long wrongGround = 0;

    for (int y = 0; y < editorHeight; ++y)
        for (int x = 0; x < editorWidth; ++x)
            if (! titleArea.contains (x, y) && ! isResizerCorner (x, y, editorWidth, editorHeight)
                && ! sameColour (screenshot.getPixelAt (offset.x + x, offset.y + y), windowColour))
                ++wrongGround;

    expect (wrongGround == 0, "the editor's ground is the window colour " + windowColour.toDisplayString (false) + " ("
                                  + juce::String (wrongGround) + " other pixels)");

    // Size: the ground ends at the editor's edges, where the wrapper's frame begins.
    const int span = editorHeight - resizerCornerSize - 1;
    const int row = editorWidth - resizerCornerSize - 1;
    const struct
    {
        const char* edge;
        juce::Point<int> start, step;
        int count;
    } edges[] = {
        { "left", offset + juce::Point<int> (-1, 0), { 0, 1 }, span },
        { "right", offset + juce::Point<int> (editorWidth, 0), { 0, 1 }, span },
        { "top", offset + juce::Point<int> (0, -1), { 1, 0 }, row },
        { "bottom", offset + juce::Point<int> (0, editorHeight), { 1, 0 }, row },
    };

    for (auto& e : edges)
    {
        const auto share = groundShare (screenshot, e.start, e.step, e.count);
        std::cout << "beyond the " << e.edge << " edge: "
                  << (share < 0.0 ? juce::String ("the window ends")
                                  : juce::String (juce::roundToInt (share * 100.0)) + "% ground colour")
                  << "\n";
        expect (share < 0.5, juce::String ("the editor ends at its ") + e.edge + " edge");
    }

    // Title: light text in the archive's face, not in the system's.
    int lightPixels = 0;

    for (int y = titleArea.getY(); y < titleArea.getBottom(); ++y)
        for (int x = titleArea.getX(); x < titleArea.getRight(); ++x)
            if (screenshot.getPixelAt (offset.x + x, offset.y + y).getBrightness() > lightBrightness)
                ++lightPixels;

    expect (lightPixels > minimumTitlePixels, "the title is drawn (" + juce::String (lightPixels) + " light pixels)");

    const auto differenceToArchiveFace = meanDifference (screenshot, offset, expected, titleArea);
    const auto differenceToSystemFace = meanDifference (screenshot, offset, inSystemFace, titleArea);
    std::cout << "title differs from the bebas rendering by " << differenceToArchiveFace << ", from the system face by "
              << differenceToSystemFace << "\n";

    expect (differenceToArchiveFace < titleTolerance, "the title matches the archive's bebas face");
    expect (differenceToSystemFace > otherFaceFactor * differenceToArchiveFace,
            "the title does not match the system's sans-serif face");

    return failures;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr
            << "usage: pelvanore_standalone_screenshot <window id> <screenshot.png> <editor width> <editor height>\n";
        return 2;
    }

    const auto windowId = juce::String (argv[1]).getLargeIntValue();
    const juce::File screenshotFile (
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2])));
    const int editorWidth = juce::String (argv[3]).getIntValue();
    const int editorHeight = juce::String (argv[4]).getIntValue();

    if (windowId <= 0 || editorWidth <= 0 || editorHeight <= 0)
    {
        std::cerr << "pelvanore_standalone_screenshot: bad arguments\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceGui;
    const auto screenshot = captureWindow ((unsigned long) windowId);

    if (! screenshot.has_value())
    {
        std::cout << "FAILED: cannot read window " << windowId << " on the display\n";
        return 1;
    }

    if (! writePng (*screenshot, screenshotFile))
        std::cout << "cannot write " << screenshotFile.getFullPathName() << "\n";
    else
        std::cout << "screenshot written to " << screenshotFile.getFullPathName() << "\n";

    return check (*screenshot, editorWidth, editorHeight) == 0 ? 0 : 1;
}

// Takes a screenshot of a window on the X display, writes it as a PNG file, and checks that the
// window shows the plug-in's editor at the given size, styled from the resource archive, on one of
// the main window's pages:
//  - panel: the control panel: the editor's ground is the window colour below the sections and
//    its edges meet the wrapper's frame, the footer's strip runs along the top in its own grey,
//    the footer's "Interface" button looks as the program's button painted here with the same
//    style and look and feel (colour and text in the archive's face), at its place on the unit grid,
//    and the panel shows four columns (the window colour in the gap after the first of four
//    columns, not after the first of five);
//  - setup: the control panel with the set-up column: the same ground and footer strip, five
//    columns (the gap after the first of five, not after the first of four); the Interface button
//    blinks, so its face is not compared;
//  - terms: the terms page: the window colour above the page, the page's light ground, the
//    agreement's text box on its white ground with text in it, and the accept button in the
//    standard button colour with its light text, at the page's layout.
// A command-line program for the plug-in checks; everything runs on its one thread.
//
// Usage: pelvanore_standalone_screenshot <window id> <screenshot.png> <editor width> <editor height> [panel|setup|terms]
// Exit status 0 when the screenshot shows the styled editor, 1 when it does not, 2 on bad usage.

#include "WindowCapture.h"
#include "ui/main/FooterComponent.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvLookAndFeel.h"
#include "ui/toolkit/UiStyle.h"

#include <iostream>

namespace
{
constexpr int resizerCornerSize = 24; // the editor's corner resizer, left out of the checks
constexpr int gridStep = 17;          // sample spacing while looking for the editor
constexpr float lightBrightness = 0.8f;
constexpr double buttonTolerance = 0.03; // mean brightness difference over the Interface button
constexpr float footerHeightInUnits = 1.3f;
constexpr float patchTopInUnits = 1.4f;
constexpr double footerButtonTopInUnits = 1.2; // above the footer's bottom
constexpr int footerButtonsPerWidth = 12;
constexpr int footerMarginsPerWidth = 3;
constexpr int defaultRows = 25; // the main window's rows without a setting
constexpr int gapsPerUnit = 6;  // the page starts one gap (a sixth of a row) down

// The terms page's layout, in the page's pixels.
constexpr float termsTextTopPerWidth = 0.175f;
constexpr int termsTextInset = 20;
constexpr int termsTextBottomMargin = 105;
constexpr int termsButtonGap = 20;
constexpr int termsButtonWidth = 200;
constexpr int termsButtonHeight = 25;
constexpr double textBoxGroundShare = 0.8; // of the text box in its ground colour, at least
constexpr int minimumTextPixels = 2000;    // dark pixels of the agreement's text
constexpr double buttonColourShare = 0.25; // of the accept button in its colour (its lower part is shaded)
constexpr int minimumButtonTextPixels = 40;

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

/** The page's place in an editor of this height: below the window's top gap. */
juce::Rectangle<int> pageArea (int editorWidth, int editorHeight)
{
    const int gap = (editorHeight / defaultRows) / gapsPerUnit;
    return { 0, gap, editorWidth, editorHeight - gap };
}

/** The share of the area's pixels in the colour. */
double shareOf (const juce::Image& screenshot, juce::Point<int> offset, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += sameColour (screenshot.getPixelAt (offset.x + x, offset.y + y), colour) ? 1 : 0;

    return (double) count / (double) juce::jmax (1, area.getWidth() * area.getHeight());
}

/** How many pixels of the area are darker, or lighter, than the brightness. */
int countByBrightness (const juce::Image& screenshot, juce::Point<int> offset, juce::Rectangle<int> area,
                       float brightness, bool darker)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto b = screenshot.getPixelAt (offset.x + x, offset.y + y).getBrightness();
            count += (darker ? b < brightness : b > brightness) ? 1 : 0;
        }

    return count;
}

int checkTerms (const juce::Image& screenshot, int editorWidth, int editorHeight)
{
    int failures = 0;
    const auto expect = [&failures] (bool condition, const juce::String& what) {
        std::cout << (condition ? "ok: " : "FAILED: ") << what << "\n";
        failures += condition ? 0 : 1;
    };

    UiStyle style;
    style.fillPalette();
    const auto buttonColour = style.palette[(size_t) UiStyle::baseColourIndex].darker (CorvButton::normalDarkening);

    // The page's layout, in editor coordinates.
    const auto page = pageArea (editorWidth, editorHeight);
    const int textTop = juce::roundToInt (termsTextTopPerWidth * (float) page.getWidth());
    const juce::Rectangle<int> text (termsTextInset, page.getY() + textTop, page.getWidth() - 2 * termsTextInset,
                                     page.getHeight() - textTop - termsTextBottomMargin);
    const juce::Rectangle<int> button ((page.getWidth() - termsButtonWidth) / 2, text.getBottom() + termsButtonGap,
                                       termsButtonWidth, termsButtonHeight);

    // Where the editor is: the page's flat areas, painted as the page paints them.
    juce::Image expected (juce::Image::RGB, editorWidth, editorHeight, true);
    {
        juce::Graphics g (expected);
        g.fillAll (windowColour);
        g.setColour (dialogColour);
        g.fillRect (page);
        g.setColour (juce::Colours::whitesmoke);
        g.fillRect (text);
        g.setColour (buttonColour);
        g.fillRect (button);
    }

    const auto offset = findEditor (screenshot, expected);
    std::cout << "editor found at " << offset.toString() << " in a " << screenshot.getWidth() << "x"
              << screenshot.getHeight() << " window; text box " << text.toString() << ", button " << button.toString()
              << "\n";

    expect (shareOf (screenshot, offset, { 0, 0, editorWidth, page.getY() }, windowColour) == 1.0,
            "the window colour above the page");
    expect (shareOf (screenshot, offset, { 2, text.getY(), termsTextInset - 4, text.getHeight() }, dialogColour) == 1.0,
            "the page's light ground beside the text box");
    expect (
        shareOf (screenshot, offset, { 2, text.getBottom() + 2, button.getX() - 4, termsButtonGap - 4 }, dialogColour)
            == 1.0,
        "the page's light ground below the text box");

    const auto textGround = shareOf (screenshot, offset, text.reduced (2), juce::Colours::whitesmoke);
    std::cout << "text box: " << juce::roundToInt (textGround * 100.0) << "% white ground\n";
    expect (textGround > textBoxGroundShare, "the text box's white ground");

    const auto textPixels = countByBrightness (screenshot, offset, text.reduced (2), 0.5f, true);
    expect (textPixels > minimumTextPixels,
            "the agreement's text is drawn (" + juce::String (textPixels) + " dark pixels)");

    const auto buttonShare = shareOf (screenshot, offset, button.reduced (2), buttonColour);
    std::cout << "accept button: " << juce::roundToInt (buttonShare * 100.0) << "% "
              << buttonColour.toDisplayString (false) << "\n";
    expect (buttonShare > buttonColourShare, "the accept button in the standard button colour");

    const auto buttonText = countByBrightness (screenshot, offset, button.reduced (2), lightBrightness, false);
    expect (buttonText > minimumButtonTextPixels,
            "the accept button's text is drawn (" + juce::String (buttonText) + " light pixels)");

    return failures;
}

int check (const juce::Image& screenshot, int editorWidth, int editorHeight, bool setupColumn)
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

    // The panel's places in editor coordinates: the footer along the top of the page, its first
    // button, and the details area's empty ground in the lower part of the editor: its right end,
    // which the rack row's module panels (laid out from the left, checked by
    // check_standalone_rack.sh) leave to the window colour.
    const auto page = pageArea (editorWidth, editorHeight);
    const int u = editorHeight / defaultRows;
    style.setUnitSize (u);
    const int m = u / gapsPerUnit;
    const int footerHeight = (int) (footerHeightInUnits * (float) u);
    const int buttonWidth = (editorWidth - footerMarginsPerWidth * m) / footerButtonsPerWidth;
    const juce::Rectangle<int> interfaceButton (
        m, page.getY() + (int) ((double) footerHeight - footerButtonTopInUnits * (double) u), buttonWidth, u);
    const juce::Rectangle<int> footerMiddle (editorWidth * 3 / 10, page.getY(), editorWidth * 4 / 10, footerHeight);
    const juce::Rectangle<int> lowerGround (editorWidth * 7 / 10, editorHeight * 6 / 10, editorWidth * 3 / 10,
                                            editorHeight - editorHeight * 6 / 10);

    juce::Image expected (juce::Image::RGB, editorWidth, editorHeight, true);
    {
        CorvButton button (style);
        button.setButtonText ("Interface");
        button.setSize (interfaceButton.getWidth(), interfaceButton.getHeight());

        juce::Graphics g (expected);
        g.fillAll (windowColour);
        g.setColour (FooterComponent::groundColour);
        g.fillRect (0, page.getY(), editorWidth, footerHeight);
        g.drawImageAt (button.createComponentSnapshot (button.getLocalBounds()), interfaceButton.getX(),
                       interfaceButton.getY());
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    const auto offset = findEditor (screenshot, expected);
    std::cout << "editor found at " << offset.toString() << " in a " << screenshot.getWidth() << "x"
              << screenshot.getHeight() << " window\n";

    // Ground: the details area's right end below the sections is empty, so the window colour shows
    // (corner resizer aside).
    long wrongGround = 0;

    for (int y = lowerGround.getY(); y < lowerGround.getBottom(); ++y)
        for (int x = lowerGround.getX(); x < lowerGround.getRight(); ++x)
            if (! isResizerCorner (x, y, editorWidth, editorHeight)
                && ! sameColour (screenshot.getPixelAt (offset.x + x, offset.y + y), windowColour))
                ++wrongGround;

    expect (wrongGround == 0, "the editor's ground below the sections is the window colour "
                                  + windowColour.toDisplayString (false) + " (" + juce::String (wrongGround)
                                  + " other pixels)");

    expect (shareOf (screenshot, offset, footerMiddle, FooterComponent::groundColour) == 1.0,
            "the footer's strip in " + FooterComponent::groundColour.toDisplayString (false));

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

    // Columns: the gap after the first column (s wide, beside the patch section, which starts
    // int(1.4u) down) shows the window colour; the gap of the other layout does not.
    const int s = u / gapsPerUnit;
    const auto gapAfterFirstColumn = [&] (int columns) {
        const int c = (editorWidth - (columns + 1) * s) / columns;
        return juce::Rectangle<int> (s + c, page.getY() + (int) (patchTopInUnits * (float) u), s, u);
    };
    const int columns = setupColumn ? 5 : 4;
    const int otherColumns = setupColumn ? 4 : 5;
    expect (shareOf (screenshot, offset, gapAfterFirstColumn (columns), windowColour) == 1.0,
            "the gap after the first of " + juce::String (columns) + " columns");
    expect (shareOf (screenshot, offset, gapAfterFirstColumn (otherColumns), windowColour) < 0.5,
            "no gap after the first of " + juce::String (otherColumns) + " columns");

    if (setupColumn)
        return failures;

    // The Interface button: the program's button colour and its text in the archive's face.
    const auto buttonText = countByBrightness (screenshot, offset, interfaceButton.reduced (2), lightBrightness, false);
    expect (buttonText > minimumButtonTextPixels,
            "the Interface button's text is drawn (" + juce::String (buttonText) + " light pixels)");

    const auto difference = meanDifference (screenshot, offset, expected, interfaceButton);
    std::cout << "the Interface button differs from the program's button by " << difference << "\n";
    expect (difference < buttonTolerance, "the Interface button looks as the program's button");

    return failures;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode (argc == 6 ? argv[5] : "panel");

    if ((argc != 5 && argc != 6) || (mode != "panel" && mode != "setup" && mode != "terms"))
    {
        std::cerr
            << "usage: pelvanore_standalone_screenshot <window id> <screenshot.png> <editor width> <editor height>"
               " [panel|setup|terms]\n";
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

    if (mode == "terms")
        return checkTerms (*screenshot, editorWidth, editorHeight) == 0 ? 0 : 1;

    return check (*screenshot, editorWidth, editorHeight, mode == "setup") == 0 ? 0 : 1;
}

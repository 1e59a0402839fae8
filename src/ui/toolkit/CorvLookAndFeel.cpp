#include "ui/toolkit/CorvLookAndFeel.h"

#include <utility>
#include <vector>

namespace
{
using ColourTable = std::vector<std::pair<int, juce::Colour>>;

/** The standard widget colours, made once per process from the first style that asks. */
const ColourTable& widgetColours (const UiStyle& style)
{
    static const ColourTable table {
        { juce::TextButton::buttonColourId, juce::Colour (0xff000000) },
        { juce::TextButton::buttonOnColourId, juce::Colour (0xff4444ff) },
        { juce::TextButton::textColourOnId, juce::Colour (0xff000000) },
        { juce::TextButton::textColourOffId, juce::Colour (0xff000000) },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xe6666666) },
        { juce::PopupMenu::textColourId, juce::Colour (0xffffffff) },
        { juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff) },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff333333) },
        { juce::ComboBox::backgroundColourId, juce::Colour (0xff555555) },
        { juce::ComboBox::textColourId, juce::Colour (0xffffffff) },
        { juce::TooltipWindow::backgroundColourId, juce::Colour (0xffffffff) },
        { juce::TooltipWindow::textColourId, juce::Colour (0xff000000) },
        { juce::TooltipWindow::outlineColourId, juce::Colour (0x4c000000) },
        { juce::AlertWindow::backgroundColourId, juce::Colour (0xffededed) },
        { juce::AlertWindow::textColourId, juce::Colour (0xff000000) },
        { juce::AlertWindow::outlineColourId, juce::Colour (0xff000000) },
        { juce::ListBox::backgroundColourId, juce::Colour (0x00000000) },
        { juce::TextEditor::outlineColourId, juce::Colour (0xe6666666) },
        { juce::TextEditor::focusedOutlineColourId, juce::Colour (0xe6666666) },
        { juce::TextEditor::highlightColourId, style.palette[1] },
    };

    return table;
}
} // namespace

CorvLookAndFeel::CorvLookAndFeel (UiStyle& styleToUse)
    : style (&styleToUse)
{
    for (auto& [colourId, colour] : widgetColours (*style))
        setColour (colourId, colour);
}

CorvLookAndFeel::~CorvLookAndFeel()
{
    sliderThumbNormal.reset();
    sliderThumbDisabled.reset();
    rightArrowNormal.reset();
    rightArrowDown.reset();
    bebasTypeface = nullptr;
    optimaTypeface = nullptr;
    prostoTypeface = nullptr;
    logoTypeface = nullptr;
}

juce::Typeface::Ptr CorvLookAndFeel::loadTypeface (juce::Typeface::Ptr& cache, const char* entryName)
{
    if (cache == nullptr)
        if (auto stream = style->openEntry (entryName))
            cache = new juce::CustomTypeface (*stream);

    return cache;
}

juce::Typeface::Ptr CorvLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();
    juce::Typeface::Ptr typeface;

    if (name.equalsIgnoreCase ("bebas"))
        typeface = loadTypeface (bebasTypeface, "bebasneue.font");
    else if (name.equalsIgnoreCase ("prosto"))
        typeface = loadTypeface (prostoTypeface, "prosto-one.font");
    else if (name.equalsIgnoreCase ("logo"))
        typeface = loadTypeface (logoTypeface, "xolonium.font");
    else if (name.equalsIgnoreCase ("optima") || name.equalsIgnoreCase (juce::Font::getDefaultSansSerifFontName()))
        typeface = loadTypeface (optimaTypeface, "optima.font");

    if (typeface != nullptr)
        return typeface;

    return juce::LookAndFeel_V2::getTypefaceForFont (font);
}

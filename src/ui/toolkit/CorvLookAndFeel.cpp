#include "ui/toolkit/CorvLookAndFeel.h"

#include "ui/toolkit/RaisedPanel.h"
#include "ui/toolkit/TextFit.h"
#include "ui/toolkit/UnitLayout.h"

#include <cmath>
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

// Text buttons.
const juce::Colour disabledPlateColour { 0x4c7f7f7f };
constexpr float buttonMargin = 0.05f;        // of the height, around the bar
constexpr float disabledPlateHeight = 0.87f; // of the height
constexpr float buttonBarHeight = 0.9f;      // of the height
constexpr int buttonCornerDivisor = 16;
constexpr float pressedDarkening = 0.7f;
constexpr float toggleDarkening = 0.4f;
constexpr float buttonFontHeight = 0.6f;  // of the height
constexpr float optimaTextHeight = 0.95f; // of the height, the box the optima text is centred in

// Tick boxes.
constexpr float tickBoxDiameter = 0.7f; // of the width
constexpr float disabledTickOutline = 0.3f;
constexpr float activeTickOutline = 1.1f;
constexpr float restingTickOutline = 0.5f;

// Popup menus, combo boxes, labels, table headers.
constexpr float popupMenuCornerSize = 4.0f;
constexpr float popupMenuFontHeight = 20.0f;
constexpr int separatorWidth = 50;
constexpr int separatorHeightWithoutStandard = 10;
constexpr int popupMenuItemHeight = 20;
constexpr float comboBoxCornerSize = 4.0f;
const juce::Colour comboBoxUnderlineColour { 0xff505050 };
constexpr int comboBoxUnderlineInset = 3;
const juce::Colour comboBoxTextColour { 0xff999999 };
constexpr float labelFontHeight = 0.6f; // of the label's height
const juce::Colour tableHeaderLineColour { 0x33000000 };

bool isBebas (const juce::String& typefaceName)
{
    return typefaceName.equalsIgnoreCase ("bebas");
}

/** A combo box's text, on a box W x H: from a pixel in from its left edge to the square of the
    box's height at its right end (where the box draws no arrow), running a few pixels into that
    square; the box's full height. Its own measure is a pixel. */
namespace ComboBoxLayout
{
using UnitLayout::Measure;
using UnitLayout::Place;
constexpr Measure W = UnitLayout::width, H = UnitLayout::height, pixel { UnitLayout::firstOwnMeasure };
constexpr int textInset = 1;     // pixels from the box's left edge
constexpr int squareOverlap = 3; // pixels the text runs into the square at the right end

constexpr Place text { textInset * pixel, UnitLayout::zero, W - H + squareOverlap* pixel, H };
} // namespace ComboBoxLayout
} // namespace

CorvLookAndFeel::CorvLookAndFeel (UiStyle& styleToUse)
    : style (styleToUse)
{
    // The program's faces hold Latin letters only: JUCE draws any other character (the Greek letter
    // of a plug-in's name, say) in its fallback face, which would otherwise resolve to the default
    // sans-serif face and so, through getTypefaceForFont(), to "optima" again, drawing nothing.
    juce::Font::setFallbackFontName (fallbackFaceName);

    for (auto& [colourId, colour] : widgetColours (style))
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

void CorvLookAndFeel::setSliderThumbs (std::unique_ptr<juce::Drawable> normal, std::unique_ptr<juce::Drawable> disabled)
{
    sliderThumbNormal = std::move (normal);
    sliderThumbDisabled = std::move (disabled);
}

void CorvLookAndFeel::setRightArrows (std::unique_ptr<juce::Drawable> normal, std::unique_ptr<juce::Drawable> down)
{
    rightArrowNormal = std::move (normal);
    rightArrowDown = std::move (down);
}

juce::Typeface::Ptr CorvLookAndFeel::loadTypeface (juce::Typeface::Ptr& cache, const char* entryName)
{
    if (cache == nullptr)
        if (auto stream = style.openEntry (entryName))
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

//==============================================================================
void CorvLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const int corner = juce::jmin (button.getWidth(), button.getHeight()) / buttonCornerDivisor;

    if (! button.isEnabled())
    {
        g.setColour (disabledPlateColour);
        g.fillRoundedRectangle (buttonMargin * h, buttonMargin * h, w - 2.0f * buttonMargin * h,
                                disabledPlateHeight * h, (float) corner);
        return;
    }

    auto colour = backgroundColour;

    if (button.isDown())
        colour = backgroundColour.darker (pressedDarkening);
    else if (button.getClickingTogglesState())
        colour = style.palette[button.getToggleState() ? UiStyle::markColourIndex : UiStyle::baseColourIndex].darker (
            toggleDarkening);

    const auto inset = (int) (buttonMargin * h);
    drawRaisedPanel (g, inset, inset, (int) (w - buttonMargin * h), (int) (buttonBarHeight * h), corner, colour, true);
}

juce::Font CorvLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    if (style.useBebasForLabels)
        return juce::Font ("bebas", (float) buttonHeight * buttonFontHeight * UiStyle::bebasFactor, juce::Font::plain);

    return juce::Font ("optima", (float) buttonHeight * buttonFontHeight, juce::Font::plain);
}

void CorvLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth();
    const int h = button.getHeight();

    g.setFont (getTextButtonFont (button, h));
    g.setColour (button.findColour (juce::TextButton::textColourOnId));

    const auto box = style.useBebasForLabels ? juce::Rectangle<int> (0, 0, w, h)
                                             : juce::Rectangle<int> (0, 0, w, (int) (optimaTextHeight * (float) h));
    g.drawText (button.getButtonText(), box, juce::Justification::centred, false);
}

void CorvLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                   bool ticked, bool, bool isMouseOverButton, bool isButtonDown)
{
    const auto diameter = tickBoxDiameter * w;
    const auto colour = ticked ? juce::Colours::grey : style.palette[UiStyle::markColourIndex];
    const auto outline = ! component.isEnabled()               ? disabledTickOutline
                         : (isMouseOverButton || isButtonDown) ? activeTickOutline
                                                               : restingTickOutline;

    drawGlassSphere (g, x, y + (h - diameter) / 2.0f, diameter, colour, outline);
}

void CorvLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                    juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

void CorvLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (isColourSpecified (juce::PopupMenu::backgroundColourId)
                     ? findColour (juce::PopupMenu::backgroundColourId)
                     : juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 1.0f, (float) width, (float) (height - 2), popupMenuCornerSize);
}

juce::Font CorvLookAndFeel::getPopupMenuFont()
{
    return juce::Font (labelFontName, popupMenuFontHeight, juce::Font::plain);
}

void CorvLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorWidth;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : separatorHeightWithoutStandard;
        return;
    }

    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text));
    idealHeight = popupMenuItemHeight;
}

void CorvLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) (height - 1), comboBoxCornerSize);

    if (width >= 2 * comboBoxUnderlineInset + 1)
    {
        g.setColour (comboBoxUnderlineColour);
        g.fillRect (comboBoxUnderlineInset, height - 1, width - 2 * comboBoxUnderlineInset, 1);
    }
}

juce::Label* CorvLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    auto* label = new juce::Label (juce::String(), juce::String());
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (labelFontName, (float) box.getHeight(), juce::Font::plain));
    label->setColour (juce::Label::textColourId, comboBoxTextColour);
    return label;
}

void CorvLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    auto m = UnitLayout::measuresOf (style.unitSize, box.getWidth(), box.getHeight());
    m[ComboBoxLayout::pixel] = 1;
    label.setBounds (ComboBoxLayout::text.bounds (m));
}

juce::Font CorvLookAndFeel::labelFontFor (const juce::Label& label)
{
    const auto typefaceName = label.getFont().getTypefaceName();
    auto height = labelFontHeight * (float) label.getHeight();

    if (isBebas (typefaceName))
        height *= UiStyle::bebasFactor;

    return juce::Font (typefaceName, height, juce::Font::plain);
}

void CorvLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    g.setColour (label.findColour (juce::Label::textColourId));
    TextFit (label.getText(), labelFontFor (label), label.getLocalBounds().toFloat(), label.getJustificationType(),
             labelMaxLines)
        .draw (g);
}

void CorvLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int w = header.getWidth();
    const int h = header.getHeight();

    g.fillAll (juce::Colours::white);
    g.setGradientFill (juce::ColourGradient (juce::Colours::lightgrey, 0.0f, 0.5f * (float) h, juce::Colours::white,
                                             0.0f, (float) (h - 1), false));
    g.fillRect (0, h / 2, w, h);

    g.setColour (tableHeaderLineColour);
    g.fillRect (0, h - 1, w, 1);

    for (int i = header.getNumColumns (true); --i >= 0;)
        g.fillRect (header.getColumnPosition (i).getRight() - 1, 0, 1, h - 1);
}

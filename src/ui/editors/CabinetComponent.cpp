/*
 * Paints a stored picture, a title and a frame, in that order, so that the title and frame stay on
 * top of the picture. setPicture() asks for the repaint itself, and resized() makes the font, so
 * paint() only uses what is ready.
 */
#include "ui/editors/CabinetComponent.h"

namespace
{
/** The picture's top margin and the frame's thickness are u / cabinetFrameDivisor. */
constexpr int cabinetFrameDivisor = 12;
constexpr float titleFontUnits = 0.55f;
constexpr float titleInsetUnits = 0.45f;
constexpr float titleBoxUnits = 0.8f;
constexpr int titleBoxExtra = 2;
} // namespace

CabinetComponent::CabinetComponent (UiStyle& style, const juce::String& titleToShow)
    : CorvComponent (style),
      title (titleToShow)
{
    // Clicks pass through the view to whatever lies behind it.
    setInterceptsMouseClicks (false, true);
}

void CabinetComponent::setPicture (const juce::Image& newPicture)
{
    picture = newPicture;
    repaint();
}

void CabinetComponent::resized()
{
    titleFont = getStyle().optima.withHeight (titleFontUnits * (float) getStyle().unitSize);
}

void CabinetComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int u = getStyle().unitSize;
    const int margin = u / cabinetFrameDivisor;

    if (picture.isValid() && ! g.getClipBounds().isEmpty())
        g.drawImage (picture, juce::Rectangle<int> (0, margin, w, h - margin).toFloat(),
                     juce::RectanglePlacement::stretchToFit);

    // With u = 30 the inset is 13 and the title's box 26 high; the inset is taken off both sides,
    // which keeps the title centred.
    const int t = (int) (titleInsetUnits * (float) u);
    g.setColour (juce::Colour (titleColour));
    g.setFont (titleFont);
    g.drawText (title, t, 0, w - 2 * t, (int) (titleBoxUnits * (float) u + (float) titleBoxExtra),
                juce::Justification::centred, true);

    g.setColour (juce::Colour (frameColour));
    g.drawRect (0, 0, w, h, margin);
}

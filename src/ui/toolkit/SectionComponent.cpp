/*
 * Paints a section's ground and lays a title header along its top or left side. The header is a
 * child that takes its text from the section's name and listens for changes to it. A change of
 * name, size, direction, height factor or title end fits the text anew into titleFit, which
 * paint() draws and getTooltip() consults, so whatever alters the title's font or box must also
 * call refreshTitle().
 */
#include "ui/toolkit/SectionComponent.h"

#include "ui/toolkit/RaisedPanel.h"

namespace
{
constexpr int bandsPerGroup = 4;
constexpr double bandTopLevel = 0.25;
constexpr double bandLevelDrop = 0.08;
constexpr int brightBandCount = 4; // the first bands are lifted by (4 - i)^2 / 400
constexpr double brightBandLift = 400.0;
constexpr double greyScale = 255.996;

const juce::Colour darkLabelColour = juce::Colours::darkgrey;
const juce::Colour lightLabelColour { 0xffb0b0b0 };
constexpr float brightGroundBrightness = 0.5f;

// Header title colours.
const juce::Colour thinTitleOnBase { 0xff303030 };
const juce::Colour thinTitleOnMark { 0xff606060 };
constexpr float thinTitleLightBarBrightness = 0.25f;
const juce::Colour titleOnMark { 0xff404040 };
const juce::Colour titleOnBrightBar { 0xff262626 };
const juce::Colour titleDefault { 0xffdddddd };
constexpr float markShadeLimit = 0.5f;
constexpr float brightBarShadeLimit = 0.1f;
constexpr float brightBarBrightness = 0.5f;

// Header title fonts: heights per unit before the bebas factor, and the title box's offset.
constexpr float verticalBebasHeight = 0.72f;
constexpr float horizontalBebasHeight = 0.8f;
constexpr float optimaHeight = 0.6f;
constexpr float fontHeightDivisor = 0.75f;
constexpr float verticalBebasOffset = 0.07f;
constexpr float horizontalBebasOffset = 0.05f;
constexpr int cornerDivisor = 16;
} // namespace

// Transparent white is kept out of the brightness test because its channels are 255 although
// paint() never fills with it; its labels get the light colour.
SectionComponent::SectionComponent (UiStyle& styleToUse, juce::Colour headerColour, const juce::String& title,
                                    juce::Colour backgroundColour, float headerFactor)
    : CorvComponent (styleToUse),
      background (backgroundColour),
      brightBackground (backgroundColour != juce::Colours::transparentWhite
                        && largestChannel (backgroundColour) > brightGroundBrightness)
{
    setName (title);

    // The header is made only here: a section built with an empty title has none, and naming it
    // later adds none.
    if (title.isNotEmpty())
    {
        header = std::make_unique<Header> (*this, headerColour, headerFactor);
        addAndMakeVisible (*header);
    }

    // The section itself takes no clicks, but its children, the header among them, do.
    setInterceptsMouseClicks (false, true);

    // Only a ground that covers every pixel may promise to: the transparent grounds, and any
    // colour that is not fully opaque, let what lies below show through.
    setOpaque (background.isOpaque());
}

SectionComponent::~SectionComponent()
{
    // The header's destructor removes itself from this section's listeners, so it goes while the
    // section is still whole.
    header.reset();
    ownedChildren.clear (true);
}

void SectionComponent::headerClicked (const juce::MouseEvent&)
{
}

std::unique_ptr<juce::Label> SectionComponent::addLabel (const juce::String& text, const juce::String& tooltip)
{
    auto label = CorvComponent::addLabel (text, tooltip, labelFontName);
    // Set after the base class has made the label, so that this colour and the font below are the
    // ones that hold.
    label->setColour (juce::Label::textColourId, brightBackground ? darkLabelColour : lightLabelColour);
    const auto& style = getStyle();
    label->setFont (style.useBebasForLabels ? style.bebas : style.optima);
    return label;
}

void SectionComponent::resized()
{
    if (header == nullptr)
        return;

    const auto thickness = (int) ((float) getStyle().unitSize * header->getHeightFactor());

    // Both directions start one pixel above the section; a vertical bar also reaches one pixel
    // below it. With a unit of 30 and a factor of 0.5 the bar is 15 thick.
    if (header->isVertical())
        header->setBounds (0, -1, thickness, getHeight() + 2);
    else
        header->setBounds (0, -1, getWidth(), thickness);
}

// Grey of band i on a ground of n groups: it falls evenly by 0.08 from the first band to the last,
// with a lift on the first four. For n = 2, band 0 has level 0.25 + 16/400 = 0.29, grey 74, and
// band 8 has 0.25 - 0.08 = 0.17, grey 43.
int SectionComponent::bandGrey (int i, int n)
{
    // A ground shorter than one group has n = 0, which would divide by zero below; it is painted
    // black.
    if (n <= 0)
        return 0;

    auto level = bandTopLevel - bandLevelDrop * i / (bandsPerGroup * n);

    if (i < brightBandCount)
        level += (double) ((brightBandCount - i) * (brightBandCount - i)) / brightBandLift;

    if (level <= 0.0)
        return 0;

    if (level >= 1.0)
        return 255;

    return (int) (level * greyScale);
}

void SectionComponent::paintBands (juce::Graphics& g)
{
    // The bands are spread over the part above the first owned child, or over the whole height
    // when there is none.
    const int groundHeight = ownedChildren.isEmpty() ? getHeight() : ownedChildren.getFirst()->getY();
    const int n = juce::jmax (0, groundHeight / bandGroupHeight);
    const int bandCount = bandsPerGroup * n + 1;

    // Below the last band the ground keeps that band's grey, so the opaque section covers every
    // pixel however tall it is.
    const auto lastGrey = (juce::uint8) bandGrey (bandCount - 1, n);
    g.fillAll (juce::Colour (lastGrey, lastGrey, lastGrey));

    // The order from the top down matters: each rectangle reaches at least to the start of the
    // next band, and the next one paints over the excess.
    for (int i = 0; i < bandCount; ++i)
    {
        const auto grey = (juce::uint8) bandGrey (i, n);
        g.setColour (juce::Colour (grey, grey, grey));
        g.fillRect (0, bandGroupHeight * i / bandsPerGroup, getWidth(), bandGroupHeight * (i + 1) / bandsPerGroup);
    }
}

void SectionComponent::paint (juce::Graphics& g)
{
    // Three exact colours act as modes, not as fills: black gives the grey bands, transparent
    // black nothing, and transparent white a one-pixel outline.
    if (background == juce::Colours::black)
    {
        paintBands (g);
    }
    else if (background == juce::Colours::transparentBlack)
    {
    }
    else if (background == juce::Colours::transparentWhite)
    {
        g.setColour (juce::Colours::darkgrey);
        g.drawRect (getLocalBounds(), 1);
    }
    else
    {
        g.fillAll (background);
    }
}

//==============================================================================
SectionComponent::Header::Header (SectionComponent& ownerSection, juce::Colour headerColour, float headerFactor)
    : CorvComponent (ownerSection.getStyle()),
      owner (ownerSection),
      colour (headerColour),
      heightFactor (headerFactor)
{
    // Registered for as long as the header lives; the destructor undoes it.
    owner.addComponentListener (this);
}

SectionComponent::Header::~Header()
{
    owner.removeComponentListener (this);
}

void SectionComponent::Header::componentNameChanged (juce::Component&)
{
    refreshTitle();
    repaint();
}

// Changes the title's fit but not the bar's bounds, which follow the factor only when the
// section's resized() runs again. The same holds for setVertical().
void SectionComponent::Header::setHeightFactor (float factor)
{
    heightFactor = factor;
    refreshTitle();
    repaint();
}

void SectionComponent::Header::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    refreshTitle();
    repaint();
}

void SectionComponent::Header::resized()
{
    refreshTitle();
}

void SectionComponent::Header::refreshTitle()
{
    // A bar along the top as thick as a unit or more has room for a name on two lines (its head
    // above its qualifier), which it takes only where one line would cut the name.
    const int maxLines = ! vertical && heightFactor >= 1.0f ? 2 : 1;
    // The fit is made in unrotated coordinates for a vertical bar too; paint() turns the result.
    titleFit = TextFit (owner.getName(), getTitleFont(), getTitleBox().toFloat(), getTitleJustification(), maxLines);
}

juce::String SectionComponent::Header::getTooltip()
{
    // The full name is offered only when the bar shows it cut; otherwise the tooltip is empty.
    return titleFit.isCut() ? owner.getName() : juce::String();
}

void SectionComponent::Header::mouseDown (const juce::MouseEvent& e)
{
    if (auto* section = dynamic_cast<SectionComponent*> (getParentComponent()))
        section->headerClicked (e);
}

// The tests go from special to general, so their order counts: a bar in an exact palette colour
// gets its own title colour before brightness is looked at. On a thick bar with shade 0.3, only
// the mark colour darkened by 0.3 gets a dark title; any other gets the default, however bright.
juce::Colour SectionComponent::Header::getTextColour() const
{
    const auto& style = getStyle();
    const auto& palette = style.palette;

    if (heightFactor < 1.0f)
    {
        if (colour == palette[UiStyle::baseColourIndex])
            return thinTitleOnBase;

        if (colour == palette[UiStyle::markColourIndex])
            return thinTitleOnMark;

        return largestChannel (colour) > thinTitleLightBarBrightness ? juce::Colours::white : juce::Colours::darkgrey;
    }

    const auto shade = style.shade;

    if (colour == palette[UiStyle::markColourIndex].darker (shade) && shade < markShadeLimit)
        return titleOnMark;

    if (largestChannel (colour) > brightBarBrightness && shade < brightBarShadeLimit)
        return titleOnBrightBar;

    return titleDefault;
}

// Limits how far right the title of a bar along the top may reach, in the header's own
// coordinates; a negative value sets no limit.
void SectionComponent::Header::setTitleEnd (int x)
{
    if (titleEnd == x)
        return;

    titleEnd = x;
    refreshTitle();
    repaint();
}

// Measures the name in the font for a bar along the top, whichever way the bar runs now.
float SectionComponent::Header::getTitleWidthAlongTop() const
{
    return getTitleFont (true).getStringWidthFloat (owner.getName());
}

juce::Font SectionComponent::Header::getTitleFont() const
{
    return getTitleFont (! vertical);
}

// The factor is capped at 1, so a bar thicker than a unit gets no larger letters. With a unit of
// 30 and factor 1, the bebas font along the top gets 0.8 * 30 / 0.75 = 32 before bebasFactor, and
// the optima font 24.
juce::Font SectionComponent::Header::getTitleFont (bool alongTop) const
{
    const auto& style = getStyle();
    const auto u = (float) style.unitSize;
    const auto m = juce::jmin (1.0f, heightFactor);

    if (style.useBebasForLabels)
    {
        const auto perUnit = alongTop ? horizontalBebasHeight : verticalBebasHeight;
        return style.bebas.withHeight (std::floor (m * perUnit * u / fontHeightDivisor + 0.5f) * UiStyle::bebasFactor);
    }

    return style.optima.withHeight (std::floor (m * optimaHeight * u / fontHeightDivisor + 0.5f));
}

juce::Rectangle<int> SectionComponent::Header::getTitleBox() const
{
    const int u = getStyle().unitSize;
    const int q = u / 6;
    const int w = getWidth();
    const int h = getHeight();
    const bool thin = heightFactor < 1.0f;
    const bool bebas = getStyle().useBebasForLabels;

    // For a vertical bar the box is laid out before the turn, so its width comes from the bar's
    // height. A thin one uses the whole length, without margins.
    if (vertical)
    {
        const int top = bebas ? (int) (verticalBebasOffset * (float) w) : 0;
        const int depth = (int) (heightFactor * (float) u);
        return thin ? juce::Rectangle<int> (0, top, h, depth) : juce::Rectangle<int> (4 * q, top, h - 8 * q, depth);
    }

    const int top = bebas ? (int) (horizontalBebasOffset * (float) h) : 0;
    // With a unit of 30 the margins are 20: a bar 300 wide gives a box of 260, and a title end of
    // 200 cuts it to 180. An end left of the margin gives width 0, not a negative one.
    const int right = titleEnd >= 0 ? juce::jmin (titleEnd, w - 4 * q) : w - 4 * q;
    return { 4 * q, top, juce::jmax (0, right - 4 * q), (int) ((float) u * heightFactor) };
}

juce::Justification SectionComponent::Header::getTitleJustification() const
{
    return vertical && heightFactor < 1.0f ? juce::Justification::centred : juce::Justification::centredLeft;
}

void SectionComponent::Header::paint (juce::Graphics& g)
{
    // Without a name the bar itself is left out too, not just its text.
    if (owner.getName().isEmpty())
        return;

    const int u = getStyle().unitSize;
    const int w = getWidth();
    const int h = getHeight();

    if (vertical)
        drawRaisedPanel (g, 0, -1, w, h, u / cornerDivisor, colour, heightFactor < 1.0f);
    else
        drawRaisedPanel (g, 0, 0, w, h - 1, u / cornerDivisor, colour, true);

    g.setColour (getTextColour());
    // The quarter turn makes the title read upwards, and the shift by h brings it back into the
    // bar: a point (x, y) of the box lands at (y, h - x), so x = 20 on a bar 200 high is drawn at
    // height 180.
    titleFit.draw (
        g, vertical ? juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (0.0f, (float) h)
                    : juce::AffineTransform());
}

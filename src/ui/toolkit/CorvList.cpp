#include "ui/toolkit/CorvList.h"

#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/NameShortening.h"

namespace
{
const juce::String listSuffixDigits { "0123456789_" };
const juce::String listSuffixStart { " (" };

constexpr float listCornerRatio = 0.1f;
constexpr float listGradientEdge = 0.9090909f; // the gradient's edge is the colour over 1.1
constexpr float listGradientInset = 0.04f;
constexpr float listGradientHeight = 0.94f;

// Face text: heights and offsets per face thickness, and the colour test.
constexpr float listBebasHeight = 0.8f * UiStyle::bebasFactor;
constexpr float listOptimaHeight = 0.6f;
constexpr float listBebasOffset = 0.05f;
constexpr float listVerticalOffset = 0.07f;
constexpr int listTextMarginDivisor = 12; // the text box leaves u / 12 on each side
constexpr int listMaxLines = 2;
constexpr float listBrightFace = 0.5f;
constexpr float listBrightFaceShadeLimit = 0.1f;
const juce::Colour listDarkText { 0xff262626 };
const juce::Colour listBebasText { 0xffdddddd };
const juce::Colour listOptimaText { juce::Colours::white };

float largestChannelOf (juce::Colour colour)
{
    return (float) juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue()) / 255.0f;
}
} // namespace

void CorvListListener::listClicked (CorvList&)
{
}

CorvList::CorvList (MainWindow& mainWindow, const juce::String& listName, bool withArrows, bool search)
    : CorvComponent (mainWindow.getStyle()),
      main (mainWindow),
      faceColour (juce::Colours::transparentBlack),
      withSearch (search)
{
    setName (listName);

    if (withArrows)
    {
        auto& style = getStyle();
        const auto leftNormal = style.loadDrawable ("leftarrow_normal");
        const auto leftDown = style.loadDrawable ("leftarrow_down");
        const auto rightNormal = style.loadDrawable ("rightarrow_normal");
        const auto rightDown = style.loadDrawable ("rightarrow_down");

        if (leftNormal != nullptr)
        {
            const auto bounds = leftNormal->getDrawableBounds();
            if (bounds.getHeight() > 0.0f)
                arrowAspect = bounds.getWidth() / bounds.getHeight();
        }

        leftArrow = std::make_unique<juce::DrawableButton> ("lb", juce::DrawableButton::ImageStretched);
        rightArrow = std::make_unique<juce::DrawableButton> ("rb", juce::DrawableButton::ImageStretched);
        leftArrow->setImages (leftNormal.get(), leftNormal.get(), leftDown.get());
        rightArrow->setImages (rightNormal.get(), rightNormal.get(), rightDown.get());

        for (auto* arrow : { leftArrow.get(), rightArrow.get() })
        {
            arrow->addListener (this);
            addAndMakeVisible (*arrow);
        }
    }

    prepareFace();
}

CorvList::~CorvList() = default;

//==============================================================================
void CorvList::addItem (const juce::String& name, int id)
{
    items.push_back ({ name, id });
}

void CorvList::clearItems()
{
    items.clear();
}

void CorvList::setSelectedIndex (int index, bool notify)
{
    if (index >= 0 && index < getNumItems())
        setDisplayedText (items[(size_t) index].name);

    if (index == selectedIndex)
        return;

    selectedIndex = index;

    if (notify)
        notifyListChanged();
}

void CorvList::selectItemByName (const juce::String& name)
{
    for (int i = 0; i < getNumItems(); ++i)
    {
        if (items[(size_t) i].name == name)
        {
            setSelectedIndex (i, false);
            return;
        }
    }

    setDisplayedText (name);
    selectedIndex = -1;
}

void CorvList::selectItemWithId (int id, bool notify)
{
    int index = -1;

    for (int i = 0; i < getNumItems() && index < 0; ++i)
        if (items[(size_t) i].id == id)
            index = i;

    // One notification whether or not the index changes: a listener (the preferences page) may
    // delete the list in its call, so the list is never told twice.
    const bool changes = index != selectedIndex;
    setSelectedIndex (index, notify && changes);

    if (notify && ! changes)
        notifyListChanged();
}

//==============================================================================
juce::String CorvList::faceText (const juce::String& text)
{
    if (! text.endsWithChar (')'))
        return text;

    const int open = text.indexOfChar ('(');
    if (open < 0)
        return text;

    const auto inside = text.substring (open + 1, text.length() - 1);
    if (! inside.containsOnly (listSuffixDigits))
        return text;

    const int cut = text.indexOf (listSuffixStart);
    return cut < 0 ? text : text.substring (0, cut);
}

void CorvList::setDisplayedText (const juce::String& text)
{
    const auto shown = faceText (text);

    if (shown == displayedText)
        return;

    displayedText = shown;
    prepareText();
    repaint();
}

void CorvList::setFaceColour (juce::Colour colour)
{
    if (colour == faceColour)
        return;

    faceColour = colour;
    prepareFace();
    repaint();
}

//==============================================================================
void CorvList::addListener (CorvListListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void CorvList::removeListener (CorvListListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void CorvList::notifyListChanged()
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;

        listeners.getUnchecked (i)->listChanged (*this);
    }
}

int CorvList::getRackSlot() const
{
    return -1;
}

SlotEditorHolder* CorvList::getRackSlotHolder() const
{
    return nullptr;
}

bool CorvList::highlightsSelectionInPopup() const
{
    return true;
}

//==============================================================================
void CorvList::mouseDown (const juce::MouseEvent&)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;

        listeners.getUnchecked (i)->listClicked (*this);
    }

    if (getNumItems() > 0)
        openListSelector (main, *this, getName(), *this);
}

void CorvList::buttonClicked (juce::Button* button)
{
    if (button == leftArrow.get() && selectedIndex > 0)
        setSelectedIndex (selectedIndex - 1, true);
    else if (button == rightArrow.get() && selectedIndex + 1 < getNumItems())
        setSelectedIndex (selectedIndex + 1, true);
}

void CorvList::itemSelected (CorvSelectionSlider&, int index)
{
    setSelectedIndex (index, true);
    main.handleListSelection (*this);
}

//==============================================================================
bool CorvList::arrowsShown() const noexcept
{
    return hasArrows() && minUnitsForArrows * getStyle().unitSize < getWidth();
}

void CorvList::resized()
{
    if (arrowsShown())
    {
        const int arrowWidth = (int) ((float) getHeight() * arrowAspect);
        leftArrow->setBounds (0, 0, arrowWidth, getHeight());
        rightArrow->setBounds (getWidth() - arrowWidth, 0, arrowWidth, getHeight());
    }

    prepareFace();
}

void CorvList::prepareFace()
{
    auto& style = getStyle();
    const int w = getWidth();
    const int h = getHeight();
    const int u = style.unitSize;
    const bool vertical = h > w;
    const bool bright = largestChannelOf (faceColour) > listBrightFace && style.shade < listBrightFaceShadeLimit;

    corner = (float) (int) (listCornerRatio * (float) (vertical ? w : h));
    arrowFace = ! vertical && arrowsShown();

    if (arrowFace)
    {
        const float arrowWidth = (float) (int) ((float) h * arrowAspect);
        faceBounds = { corner + arrowWidth, 0.0f, (float) w - 2.0f * arrowWidth - 2.0f * corner, (float) h };
    }
    else
    {
        faceBounds = getLocalBounds().toFloat();
    }

    if (vertical)
    {
        textFont = style.bebas.withHeight (listBebasHeight * (float) w);
        textBox = { 0, (int) (listVerticalOffset * (float) w), h, u };
        textColour = bright ? listDarkText : listBebasText;
        prepareText();
        return;
    }

    const int margin = u / listTextMarginDivisor;

    if (style.useBebasForLabels)
    {
        textFont = style.bebas.withHeight (listBebasHeight * (float) h);
        textBox = { margin, (int) (listBebasOffset * (float) h), w - 2 * margin, h };
        textColour = bright ? listDarkText : listBebasText;
    }
    else
    {
        textFont = style.optima.withHeight (listOptimaHeight * (float) h);
        textBox = { margin, 0, w - 2 * margin, h };
        textColour = bright ? listDarkText : listOptimaText;
    }

    prepareText();
}

void CorvList::prepareText()
{
    const bool vertical = getHeight() > getWidth();
    const int lines = vertical ? 1 : listMaxLines;
    textGlyphs.clear();
    textGlyphs.addFittedText (textFont, displayedText, (float) textBox.getX(), (float) textBox.getY(),
                              (float) textBox.getWidth(), (float) textBox.getHeight(), juce::Justification::centred,
                              lines);

    // JUCE's fitted text may break a word too long for its line inside the word ("...DROBI /
    // LLA.NET"), or cut a text at its end, where a second plug-in of one name shows its identifier:
    // such a text is fitted as the window's names are (TextFit), whole words on each line and cut
    // where it does not tell the name from another.
    keepsWords = NameShortening::isBrokenOrCut (textGlyphs, displayedText);

    if (keepsWords)
        wordKeepingText = TextFit (displayedText, textFont, textBox.toFloat(), juce::Justification::centred, lines);

    // A vertical face reads from bottom to top.
    textTransform = vertical ? juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                                   .translated (0.0f, (float) getHeight())
                             : juce::AffineTransform();
}

juce::String CorvList::getLaidOutText() const
{
    return keepsWords ? wordKeepingText.getLaidOutText() : NameShortening::linesOf (textGlyphs).joinIntoString ("\n");
}

void CorvList::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const bool hasColour = faceColour != juce::Colours::transparentBlack;

    if (arrowFace)
    {
        g.setColour (hasColour ? faceColour : juce::Colour (plainFaceColour));
        g.fillRoundedRectangle (faceBounds, corner);
    }
    else
    {
        g.setColour (juce::Colour (plainFaceColour));
        g.fillRoundedRectangle (faceBounds, corner);

        if (! hasColour)
        {
            if ((float) w - corner > corner)
            {
                g.setColour (juce::Colour (faceLineColour));
                g.drawHorizontalLine (h - 1, corner, (float) w - corner);
            }
        }
        else
        {
            const auto edge = juce::Colour::fromFloatRGBA (
                faceColour.getFloatRed() * listGradientEdge, faceColour.getFloatGreen() * listGradientEdge,
                faceColour.getFloatBlue() * listGradientEdge, faceColour.getFloatAlpha());
            const float cx = (float) w / 2.0f, cy = (float) h / 2.0f;
            g.setGradientFill (juce::ColourGradient (faceColour, cx, cy, edge, cx + (float) w / 2.0f, cy, true));
            const float inset = listGradientInset * (float) h;
            g.fillRoundedRectangle (inset, inset, (float) w - 2.0f * inset, listGradientHeight * (float) h, corner);
        }
    }

    g.setColour (textColour);
    if (keepsWords)
        wordKeepingText.draw (g, textTransform);
    else
        textGlyphs.draw (g, textTransform);
}

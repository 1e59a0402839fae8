/*
 * Builds a rounded box around either a wrapped message or a content component, with an optional
 * title and up to two buttons. The constructor makes the parts before it settles the size, since
 * the height depends on the message's layout and on a button row, and the size change makes
 * resized() place them. A pressed button and pressCloseButton() both end in buttonClicked(), which
 * tells the listener, if there is one, and then has the main window delete the box.
 */
#include "ui/toolkit/MessageBoxComponent.h"

namespace
{
constexpr float brightGround = 0.5f;        // above: dark text, below: light text and the top line
constexpr float titleHeightInUnits = 1.5f;  // the title's font and line
constexpr float titleTopInUnits = 0.25f;    // the title's and the close button's distance from the top
constexpr float closeSideInUnits = 1.5f;    // side of the round close button
constexpr float contentTitleInUnits = 2.5f; // what a title adds to a box with content
constexpr int buttonRowInUnits = 2;         // what a button row adds
constexpr int messageMarginsInUnits = 3;    // what a box without content adds to its message
constexpr float messageTopInUnits = 2.5f;   // where the message starts
constexpr int textInsetsPerGap = 2;         // the message is inset two gaps (u / 6) at each side
constexpr int unitsPerGap = 6;
constexpr int provisionalHeight = 100; // a box without content, until its message is laid out
constexpr juce::uint32 closeButtonColour = 0xff808080;
const juce::String closeButtonTooltip { "Click here or anywhere outside the window to close it." };
} // namespace

const juce::String MessageBoxComponent::closeButtonText { "Close" };

MessageBoxComponent::MessageBoxComponent (MainWindow& mainWindow, const juce::String& titleText,
                                          const juce::String& text, int id, DialogListener2* listenerToTell,
                                          std::unique_ptr<juce::Component> contentToShow,
                                          const juce::String& firstButtonText, const juce::String& secondButtonText,
                                          juce::Colour backgroundColour)
    : main (mainWindow),
      dialogId (id),
      listener (listenerToTell),
      content (std::move (contentToShow)),
      background (backgroundColour),
      textColour (backgroundColour.getBrightness() > brightGround ? juce::Colour (darkTextColour)
                                                                  : juce::Colour (lightTextColour))
{
    setInterceptsMouseClicks (true, true);
    auto& style = main.getStyle();
    const int u = unit();

    if (titleText.isNotEmpty())
    {
        title = std::make_unique<juce::Label> (juce::String(), titleText);
        // Lets clicks on the title through to the box, so that mouseDown() moves the focus for
        // them too.
        title->setInterceptsMouseClicks (false, false);
        const auto& face = style.useBebasForLabels ? style.bebas : style.optima;
        title->setFont (face.withHeight ((float) u * titleHeightInUnits));
        title->setColour (juce::Label::textColourId, textColour);
        title->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*title);
    }

    if (content == nullptr)
    {
        // The width must be set before layOutMessage(), which wraps to getWidth(); the height is
        // replaced below, once the layout tells how tall the message is.
        setSize ((2 * main.getWidth()) / 3, provisionalHeight);
        layOutMessage (text);
    }

    if (firstButtonText == closeButtonText)
    {
        firstButton = std::make_unique<CloseButton>();
        firstButton->setColour (juce::TextButton::buttonColourId, juce::Colour (closeButtonColour));
        firstButton->addListener (this);
        firstButton->setTooltip (closeButtonTooltip);
        addAndMakeVisible (*firstButton);
    }
    else if (firstButtonText.isNotEmpty())
    {
        firstButton = makeTextButton (firstButtonText);
    }

    if (secondButtonText.isNotEmpty())
        secondButton = makeTextButton (secondButtonText);

    // Asked only after both buttons are made, because hasButtonRow() looks at the buttons
    // themselves.
    const int buttonRow = hasButtonRow() ? buttonRowInUnits * u : 0;

    if (content != nullptr)
    {
        addAndMakeVisible (*content);

        if (firstButton != nullptr)
        {
            // The content was added after the button and its bounds reach down over the button
            // row, so without this it would lie on top of the button.
            firstButton->toFront (false);
            firstButton->grabKeyboardFocus();
        }

        // Content without a size leaves the box unsized here, and whoever creates the box must
        // size it. With u = 20, a title and a text button, content 200 high gives 200 + 50 + 10 +
        // 40 = 300.
        if (! content->getBounds().isEmpty())
            setSize (content->getWidth(),
                     (int) ((float) content->getHeight() + (title != nullptr ? contentTitleInUnits * (float) u : 0.0f)
                            + (float) u * 0.5f + (float) buttonRow));
    }
    else
    {
        // With u = 20 and a message 40 high, a box with a button row is 60 + 40 + 40 = 140 high:
        // the message runs from 50 to 90 and the button from 110 to 130.
        setSize ((2 * main.getWidth()) / 3,
                 (int) ((float) (messageMarginsInUnits * u) + layout.getHeight() + (float) buttonRow));
    }
}

MessageBoxComponent::~MessageBoxComponent() = default;

// The box's child list does not own the button, so the caller must keep the returned pointer: the
// button leaves the box when it is deleted.
std::unique_ptr<juce::Button> MessageBoxComponent::makeTextButton (const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton> (text);
    const auto& palette = main.getStyle().palette;
    button->setColour (juce::TextButton::buttonColourId,
                       palette[(size_t) UiStyle::baseColourIndex].darker (CorvButton::normalDarkening));
    button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button->addListener (this);
    addAndMakeVisible (*button);
    return button;
}

// Read anew at each call, so paint() and resized() follow a changed row height, while the title's
// font and the message's wrapping keep the unit of construction.
int MessageBoxComponent::unit() const
{
    return main.getRowHeight();
}

bool MessageBoxComponent::hasButtonRow() const noexcept
{
    // The round button is told by its name, which its constructor sets to closeButtonText; it sits
    // in the corner and needs no row.
    return secondButton != nullptr || (firstButton != nullptr && firstButton->getName() != closeButtonText);
}

void MessageBoxComponent::layOutMessage (const juce::String& text)
{
    message = juce::AttributedString (text);
    // Colour and font apply to the characters already in the string, so the text has to be set
    // first.
    message.setJustification (juce::Justification::topLeft);
    message.setWordWrap (juce::AttributedString::byWord);
    message.setColour (textColour);
    message.setFont (main.getStyle().optima);

    // Whole-number division: u = 20 gives a gap of 3, so a box 600 wide wraps its text at 600 - 12
    // = 588. paint() must use the same inset.
    const int gap = unit() / unitsPerGap;
    layout.createLayoutWithBalancedLineLengths (message, (float) (getWidth() - 2 * textInsetsPerGap * gap));
    repaint();
}

void MessageBoxComponent::paint (juce::Graphics& g)
{
    const int u = unit();
    const int halfUnit = u / 2;

    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) u * 0.5f);

    // The second test keeps the line's width positive in a very narrow box. A brightness of
    // exactly 0.5 gets light text but no line.
    if (background.getBrightness() < brightGround && getWidth() - halfUnit > halfUnit)
    {
        g.setColour (juce::Colour (topLineColour));
        g.fillRect (halfUnit, 0, getWidth() - 2 * halfUnit, 1);
    }

    const int gap = u / unitsPerGap;
    // With content the layout was never filled, so nothing is drawn here.
    layout.draw (
        g, { (float) (textInsetsPerGap * gap), (float) u * messageTopInUnits, layout.getWidth(), layout.getHeight() });
}

void MessageBoxComponent::resized()
{
    const int u = unit();
    const int w = getWidth();
    const int h = getHeight();
    const auto fu = (float) u;

    if (title != nullptr)
        title->setBounds (0, (int) (titleTopInUnits * fu), w, (int) (titleHeightInUnits * fu));

    if (firstButton != nullptr)
    {
        if (firstButton->getName() == closeButtonText)
        {
            const auto side = (int) (closeSideInUnits * fu);
            // With u = 20 and a width of 600 the button is 30 wide at x = 565, which leaves 5 at
            // the right as at the top.
            firstButton->setBounds ((int) ((float) w - titleTopInUnits * fu - closeSideInUnits * fu),
                                    (int) (titleTopInUnits * fu), side, side);
        }
        else
        {
            // The first button is centred by itself and a second one follows to its right: at a
            // width of 600 they start at 250 and 355.
            firstButton->setBounds ((w - buttonWidth) / 2, h - u - u / 2, buttonWidth, u);
        }

        if (secondButton != nullptr)
            secondButton->setBounds (firstButton->getBounds().translated (firstButton->getWidth() + buttonGap, 0));
    }
    else if (secondButton != nullptr)
    {
        secondButton->setBounds ((w - buttonWidth) / 2, h - u - u / 2, buttonWidth, u);
    }

    if (content != nullptr)
    {
        // The content takes the full width down to half a unit above the bottom, whatever size it
        // came with; in a box 300 high with a title and u = 20 it gets 300 - 40 - 10 = 250.
        const int top = title != nullptr ? 2 * u : 0;
        content->setBounds (0, top, w, h - top - u / 2);
    }
}

void MessageBoxComponent::mouseDown (const juce::MouseEvent&)
{
    if (content != nullptr && content->getWantsKeyboardFocus())
        content->grabKeyboardFocus();
    else
        main.grabKeyboardFocus();
}

void MessageBoxComponent::takeKeyboardFocus()
{
    // A box with two buttons is no notice, so neither answer gets the focus and a stray Return
    // does not press one. The test for the first button also guards its use below.
    const bool notice = content == nullptr && secondButton == nullptr && firstButton != nullptr;

    if (content != nullptr && content->getWantsKeyboardFocus())
        content->grabKeyboardFocus();
    else if (notice && firstButton->isShowing())
        firstButton->grabKeyboardFocus();
    else
        main.grabKeyboardFocus();
}

void MessageBoxComponent::buttonClicked (juce::Button* button)
{
    // The box must still exist when the listener returns, because main is read from it next.
    if (listener != nullptr)
        listener->dialogFinished (dialogId, button == firstButton.get() ? DialogListener2::firstButtonResult
                                                                        : DialogListener2::otherButtonResult);

    main.closeDialog();
}

bool MessageBoxComponent::pressCloseButton()
{
    // The cast gives null for a text button as well as for no button, so those boxes stay open.
    auto* button = dynamic_cast<CloseButton*> (firstButton.get());

    if (button == nullptr || ! button->isVisible())
        return false;

    buttonClicked (button); // deletes this box
    return true;
}

//==============================================================================
MessageBoxComponent::CloseButton::CloseButton()
    : juce::Button ("CloseButton")
{
    setName (closeButtonText);
}

void MessageBoxComponent::CloseButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    // Pressed is tested first, since the mouse is normally over a pressed button and white would
    // otherwise win.
    if (isButtonDown)
        g.setColour (juce::Colours::lightgrey);
    else if (isMouseOverButton)
        g.setColour (juce::Colours::white);
    else
        g.setColour (findColour (juce::TextButton::buttonColourId));

    CorvComponent::CloseButton::paintCross (g, getWidth(), getHeight());
}

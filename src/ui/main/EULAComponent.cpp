#include "ui/main/EULAComponent.h"

namespace
{
constexpr float logoShareOfWidth = 0.4f;
constexpr int logoTop = 30;
constexpr float textTopPerWidth = 0.35f * 0.5f;
constexpr int textSideInset = 20;
constexpr int textBottomMargin = 105; // room below the text for the button
constexpr int acceptButtonGap = 20;
constexpr int acceptButtonWidth = 200;
constexpr int acceptButtonHeight = 25;
constexpr float agreementFontHeight = 14.0f;
constexpr juce::uint32 agreementTextColour = 0xff202020;

const juce::String agreementBody { "\n\n"
                                   "Please read this agreement before you use the software. By clicking \"I Accept the "
                                   "Terms\" you agree to be bound by it.\n\n"
                                   "1. Licence. You may install and use the software on computers you own or control, "
                                   "for making music privately and commercially. The sounds, patches and MIDI you make "
                                   "with it are yours.\n\n"
                                   "2. Restrictions. You may not sell, rent, lend or pass the software on, nor remove "
                                   "its copyright notices. Sound banks downloaded through the software are licensed to "
                                   "you alone.\n\n"
                                   "3. Third-party components. The software contains components under their own "
                                   "licences, which are shipped with it and apply to those components.\n\n"
                                   "4. No warranty. The software is provided \"as is\", without warranty of any kind. "
                                   "You use it at your own risk; the maker is not liable for any damage or loss of "
                                   "data arising from its use.\n\n"
                                   "5. Updates. The software may check for updates and tell you when one is available; "
                                   "it sends no personal data when it does.\n\n"
                                   "6. Termination. This licence ends when you break its terms. You must then delete "
                                   "every copy of the software.\n" };
} // namespace

const juce::String EULAComponent::acceptButtonText { "I Accept the Terms" };

EULAComponent::EULAComponent (MainWindow& mainWindow, UiContext::Session& sessionToUse)
    : CorvComponent (mainWindow.getStyle()),
      main (mainWindow),
      session (sessionToUse),
      sight (*this, [this] { session.writeLog ("Show EULA"); }),
      header (mainWindow.getStyle(), mainWindow.getStyle().loadDrawable ("header_background"),
              "End User License Agreement", juce::Colours::lightgrey)
{
    addAndMakeVisible (header);
    acceptButton = addButton (this, acceptButtonText, "Accept EULA");

    if (auto drawable = getStyle().loadDrawable ("vnlogo"))
    {
        logo = std::make_unique<ScalableSVG> (std::move (drawable));
        addAndMakeVisible (*logo);
    }

    text = addTextEditor (makeAgreementText (PELVANORE_PRODUCT_NAME), agreementFontHeight, "End User License Agreement",
                          false, true, juce::Colours::whitesmoke, juce::Colour (agreementTextColour));
}

EULAComponent::~EULAComponent()
{
    if (sight.wasSeen())
        session.writeLog ("Close EULA");

    main.repaint();
}

juce::String EULAComponent::makeAgreementText (const juce::String& productName)
{
    return "END-USER LICENSE AGREEMENT FOR \"" + productName + "\"" + agreementBody;
}

void EULAComponent::paint (juce::Graphics& g)
{
    g.fillAll (dialogColour);
}

void EULAComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (logo != nullptr)
    {
        const auto logoWidth = logoShareOfWidth * (float) w;
        logo->setDisplayWidth (logoWidth);
        logo->setTopLeftPosition ((int) (((float) w - logoWidth) * 0.5f), logoTop);
    }

    const int g = juce::roundToInt (textTopPerWidth * (float) w);
    text->setBounds (textSideInset, g, w - 2 * textSideInset, h - g - textBottomMargin);
    acceptButton->setBounds ((w - acceptButtonWidth) / 2, text->getBottom() + acceptButtonGap, acceptButtonWidth,
                             acceptButtonHeight);
}

void EULAComponent::buttonClicked (juce::Button* button)
{
    if (button != acceptButton.get())
        return;

    session.acceptTerms();
    main.closePage (*this); // deletes this page: nothing of it may run after the call
}

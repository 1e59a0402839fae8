#include "ui/main/TooltipComponent.h"

#include "ui/bridge/WindowSettings.h"
#include "ui/toolkit/MakerWebsite.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
constexpr float tooltipFontFactor = 0.53f;
constexpr float linkHeightFactor = 0.85f;
constexpr float oneLineTopFactor = 0.7f;
constexpr float hintFontFactor = 0.6f;
const juce::String helpHint { "PLEASE READ \"HELP\"" };
} // namespace

TooltipComponent::TooltipComponent (const UiContext& contextToUse)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse)
{
    link = addHyperlink (this, makerWebHost, {});

    defaultText = "Version " + context.getSession().getProgramVersion() + "\n";

    if (! context.getHost().isReleaseBuild())
        defaultText << "This is a BETA version";

    hintShown = showsHelpHint();
}

TooltipComponent::~TooltipComponent() = default;

bool TooltipComponent::showsHelpHint() const
{
    const auto helpVisited = (int) SettingsValues::read (context.getSettings(), SettingsValues::helpVisited);
    return helpVisited < WindowSettings::helpTourOpened;
}

int TooltipComponent::getTextTop() const
{
    const int u = getStyle().unitSize;
    return layout.getNumLines() < 2 ? (int) (oneLineTopFactor * (float) u) : u / 6;
}

juce::String TooltipComponent::makeProductPageAddress (const juce::String& productName)
{
    return makerWebHost + "/" + productName.toLowerCase().replaceCharacter (' ', '-');
}

void TooltipComponent::showTextFor (juce::Component* underMouse)
{
    auto candidate = defaultText;

    if (auto* client = dynamic_cast<juce::TooltipClient*> (underMouse))
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();

        if (modal == nullptr || modal == underMouse || modal->isParentOf (underMouse)
            || modal->canModalEventBeSentToComponent (underMouse))
        {
            if (const auto tip = client->getTooltip(); tip.isNotEmpty())
                candidate = tip;
        }
    }

    setText (candidate);
}

void TooltipComponent::setText (const juce::String& newText)
{
    const bool hint = showsHelpHint();

    if (newText == text && hint == hintShown)
        return;

    text = newText;
    hintShown = hint;
    resized();
}

void TooltipComponent::update()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* underMouse = juce::Process::isForegroundProcess() ? source.getComponentUnderMouse() : nullptr;
    showTextFor (underMouse);
}

void TooltipComponent::resized()
{
    const int w = getWidth();
    const int u = getStyle().unitSize;
    const int s = u / 6;

    link->setVisible (! hintShown && text == defaultText);
    link->setFont (getStyle().optima, true, juce::Justification::centredRight);
    link->setBounds (w / 2, 3 * s, w / 2, (int) (linkHeightFactor * (float) u + 0.5f));

    font = getStyle().optima.withHeight (tooltipFontFactor * (float) u);
    attributedText.clear();
    attributedText.setJustification (juce::Justification::topLeft);
    attributedText.setWordWrap (juce::AttributedString::byWord);
    attributedText.setLineSpacing (0.0f);
    attributedText.append (text, font, juce::Colours::lightgrey);
    layout.createLayout (attributedText, (float) juce::jmax (1, w - 4 * s));
    repaint();
}

void TooltipComponent::paint (juce::Graphics& g)
{
    if (! hintShown)
    {
        layout.draw (g, juce::Rectangle<float> (0.0f, (float) getTextTop(), layout.getWidth(), layout.getHeight()));
        return;
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (labelFontName, hintFontFactor * (float) getHeight(), juce::Font::plain));
    g.drawText (helpHint, getLocalBounds(), juce::Justification::centred, false);
}

void TooltipComponent::buttonClicked (juce::Button* button)
{
    if (button != link.get())
        return;

    const auto address = MakerWebsite::addressOf (makeProductPageAddress (context.getHost().getProductName()));

    if (address.isNotEmpty())
        context.getLauncher().openWebPage (juce::URL (address));
}

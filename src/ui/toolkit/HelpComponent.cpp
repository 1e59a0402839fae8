#include "ui/toolkit/HelpComponent.h"

#include "ui/toolkit/ComponentOverlayComponent.h"
#include "ui/toolkit/CustomHelpComponent.h"
#include "ui/toolkit/FullOverlayComponent.h"
#include "ui/toolkit/HelpTextComponent.h"
#include "ui/toolkit/MainWindow.h"

namespace
{
constexpr float counterXFactor = 0.4f;
constexpr float counterWidthFactor = 0.2f;
constexpr float buttonSizeInUnits = 1.5f;
constexpr int counterBottomInUnits = 2;

/** The picture some pages without an area show under their text. */
juce::String drawableForPage (int pageId)
{
    switch (pageId)
    {
        case 2:
            return "setup";
        case 3:
            return "flow_standalone_daw";
        default:
            return {};
    }
}

/** Margins from the window's edge and from the area; smaller in the compact layout. */
struct PanelMargins
{
    int edge, area;
};

PanelMargins marginsFor (int layoutMode)
{
    return layoutMode == 1 ? PanelMargins { 5, 10 } : PanelMargins { 10, 20 };
}
} // namespace

const juce::String HelpComponent::componentName { "Help" };
const juce::String HelpComponent::nextTooltip { "Next  (you can also use the right arrow key on your keyboard)" };
const juce::String HelpComponent::previousTooltip {
    "Previous  (you can also use the left arrow key on your keyboard)"
};

HelpComponent::HelpComponent (UiStyle& styleToUse, CorvComponent& ownerToUse, int panelWidthToUse,
                              const juce::Array<int>& tourPageIds, const CorvComponent::HelpAreaMap* areas,
                              int startIndex, int layoutModeToUse, HelpWords wordsToUse)
    : CorvComponent (styleToUse),
      owner (ownerToUse),
      pageIds (tourPageIds),
      currentIndex (juce::jlimit (0, juce::jmax (0, tourPageIds.size() - 1), startIndex)),
      helpAreas (areas),
      panelWidth (panelWidthToUse),
      layoutMode (layoutModeToUse),
      words (std::move (wordsToUse))
{
    setName (componentName);
    setPaintsBackground (false);
    setWantsKeyboardFocus (true);
}

HelpComponent::~HelpComponent() = default;

void HelpComponent::resized()
{
    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

void HelpComponent::parentHierarchyChanged()
{
    if (isShowing())
        grabKeyboardFocus();
}

void HelpComponent::showPage()
{
    const int pageId = pageIds.isEmpty() ? -1 : pageIds[currentIndex];
    const int u = getStyle().unitSize;

    const auto entry = helpAreas != nullptr ? helpAreas->find (pageId) : CorvComponent::HelpAreaMap::const_iterator();
    const bool hasEntry = helpAreas != nullptr && entry != helpAreas->end();
    const auto area = hasEntry ? entry->second : juce::Rectangle<int>();
    int offset = 0;

    if (area.getWidth() * area.getHeight() > 0)
    {
        owner.scrollToHelpArea ((owner.getHeight() - area.getHeight()) / 2 + 2 * u - area.getY());
        offset = owner.getHelpScrollOffset();
        overlay = std::make_unique<ComponentOverlayComponent> (area.translated (0, offset));
    }
    else
    {
        overlay = std::make_unique<FullOverlayComponent>();
    }

    overlay->setComponentID ("helpShade");
    addAndMakeVisible (*overlay, 0);

    auto* window = MainWindow::findFor (owner);
    const auto windowBounds = window != nullptr ? window->getLocalBounds() : owner.getLocalBounds();
    const int w = windowBounds.getWidth();
    const int h = windowBounds.getHeight();
    setBounds (windowBounds);
    resized();
    setInterceptsMouseClicks (false, true);

    if (pageLabel == nullptr)
    {
        pageLabel = std::make_unique<juce::Label>();
        pageLabel->setComponentID ("helpPage");
        addAndMakeVisible (*pageLabel);
        pageLabel->setBounds ((int) (counterXFactor * (float) w), h - counterBottomInUnits * u,
                              (int) (counterWidthFactor * (float) w), (int) (buttonSizeInUnits * (float) u));
        pageLabel->setColour (juce::Label::textColourId, juce::Colours::white);
        pageLabel->setJustificationType (juce::Justification::centred);
    }

    pageLabel->setText (pageIds.size() >= 2
                            ? "Page " + juce::String (currentIndex + 1) + " of " + juce::String (pageIds.size())
                            : juce::String(),
                        juce::dontSendNotification);

    const int z = (int) (buttonSizeInUnits * (float) u);
    const int buttonY = h - z - u / 2;
    nextButton = addArrowButton ("helpright", "helpright_over", nextTooltip);
    nextButton->setComponentID ("helpNext");
    nextButton->setBounds (pageLabel->getRight(), buttonY, z, z);
    previousButton = addArrowButton ("helpleft", "helpleft_over", previousTooltip);
    previousButton->setComponentID ("helpPrevious");
    previousButton->setBounds (pageLabel->getX() - z, buttonY, z, z);

    const auto& pages = getHelpPages();
    const auto page = pages.find (pageId);
    const auto title = page != pages.end() ? words.substitute (page->second.title) : juce::String();
    const auto text = page != pages.end() ? words.substitute (page->second.text) : juce::String();

    textPanel.reset();
    customPanel.reset();

    if (! hasEntry)
    {
        customPanel = std::make_unique<CustomHelpComponent> (getStyle(), drawableForPage (pageId), u / 2, title, text,
                                                             panelWidth);
        customPanel->setComponentID ("helpCustom");
        addAndMakeVisible (*customPanel);
        customPanel->setTopLeftPosition ((w - customPanel->getWidth()) / 2, (h - customPanel->getHeight()) / 2);
    }
    else
    {
        textPanel = std::make_unique<HelpTextComponent> (getStyle(), u / 2, layoutMode);
        textPanel->setComponentID ("helpText");
        addAndMakeVisible (*textPanel);
        placeTextPanel (area.translated (0, offset), title, text);
    }

    previousButton->toFront (false);
    nextButton->toFront (false);
    pageLabel->toFront (false);

    if (isShowing())
        grabKeyboardFocus();
}

void HelpComponent::placeTextPanel (juce::Rectangle<int> area, const juce::String& title, const juce::String& text)
{
    const int ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const int w = getWidth(), h = getHeight();
    const int ow = owner.getWidth(), oh = owner.getHeight();
    const auto margins = marginsFor (layoutMode);
    const int spaceRight = w - ax - aw;
    const int spaceBelow = h - ay - ah;

    // Beside the area, centred on its height and kept within the owner.
    const auto besideY = [&] {
        return juce::jmin (juce::jmax (ay + (ah - textPanel->getHeight()) / 2, 0), oh - textPanel->getHeight());
    };

    if (ax >= 0.9 * spaceRight && ax >= 1.5 * ay && ax >= 1.5 * spaceBelow)
    {
        textPanel->setText (title, text, ax - 3 * margins.edge);
        textPanel->setTopLeftPosition (margins.edge, besideY());
    }
    else if (spaceRight < 2 * ay || spaceRight < 2 * spaceBelow)
    {
        textPanel->setText (title, text, 2 * ow / 3);
        const int pw = textPanel->getWidth(), ph = textPanel->getHeight();
        const int cx = ax + (aw - pw) / 2;
        const int x = cx < ow / 4 ? ow / 4 : juce::jmin (cx, ow - pw);
        const int y =
            ay < spaceBelow ? juce::jmin (ay + ah + margins.area, oh - ph) : juce::jmax (ay - ph - margins.area, 0);
        textPanel->setTopLeftPosition (x, y);
    }
    else
    {
        textPanel->setText (title, text, ow / 2);
        textPanel->setTopLeftPosition (ax + aw + margins.area, besideY());
    }
}

std::unique_ptr<juce::DrawableButton> HelpComponent::addArrowButton (const juce::String& normalName,
                                                                     const juce::String& overName,
                                                                     const juce::String& tooltip)
{
    auto button = std::make_unique<juce::DrawableButton> ("helpbutton", juce::DrawableButton::ImageStretched);
    const auto normal = getStyle().loadDrawable (normalName);
    const auto over = getStyle().loadDrawable (overName);
    button->setImages (normal.get(), over.get(), normal.get());
    button->setTooltip (tooltip);
    button->addListener (this);
    addAndMakeVisible (*button);
    return button;
}

bool HelpComponent::keyPressed (const juce::KeyPress& key)
{
    auto* button = key == juce::KeyPress::rightKey  ? nextButton.get()
                   : key == juce::KeyPress::leftKey ? previousButton.get()
                                                    : nullptr;

    if (button == nullptr)
        return false;

    button->triggerClick();
    return true;
}

void HelpComponent::buttonClicked (juce::Button* button)
{
    if (button == previousButton.get() && currentIndex > 0)
        --currentIndex;
    else if (button == nextButton.get() && currentIndex < pageIds.size() - 1)
        ++currentIndex;

    showPage();
}

#include "ui/editors/ParameterSection.h"

#include "model/Parameterized.h"
#include "ui/editors/ParameterFileBrowser.h"
#include "ui/editors/ParameterSlider.h"
#include "ui/editors/ParameterTextLabel.h"
#include "ui/toolkit/MainWindow.h"

ParameterSection::ParameterSection (UiStyle& styleToUse, MainWindow* mainToUse, int slotToShow,
                                    VSTHostProcessor::Ptr processorToUse)
    : CorvComponent (styleToUse),
      main (mainToUse),
      slot (slotToShow),
      processor (std::move (processorToUse))
{
    setInterceptsMouseClicks (false, true);
}

ParameterSection::~ParameterSection()
{
    // The last widget goes first.
    while (! widgets.empty())
        widgets.pop_back();
}

ParameterSection::WidgetKind ParameterSection::kindFor (VSTHostProcessor& processor, int parameterIndex,
                                                        bool withMainWindow)
{
    switch (processor.getParameterKind (parameterIndex))
    {
        case Parameterized::fileParameter:
            return withMainWindow ? WidgetKind::fileField : WidgetKind::textPanel;
        case Parameterized::textParameter:
            return WidgetKind::textPanel;
        default:
            return WidgetKind::knob;
    }
}

int ParameterSection::cellsFor (VSTHostProcessor& processor, int parameterIndex, bool withMainWindow)
{
    switch (kindFor (processor, parameterIndex, withMainWindow))
    {
        case WidgetKind::fileField:
            return ParameterFileBrowser::widthInCells;
        case WidgetKind::textPanel:
            return ParameterTextLabel::widthInCells;
        case WidgetKind::knob:
            break;
    }

    return ParameterSlider::widthInCells;
}

ParameterWidget& ParameterSection::addWidgetFor (int parameterIndex)
{
    std::unique_ptr<ParameterWidget> widget;

    switch (kindFor (*processor, parameterIndex, main != nullptr))
    {
        case WidgetKind::fileField:
            widget = std::make_unique<ParameterFileBrowser> (*main, processor, parameterIndex);
            break;
        case WidgetKind::textPanel:
            widget = std::make_unique<ParameterTextLabel> (getStyle(), processor, parameterIndex);
            break;
        case WidgetKind::knob:
            widget = std::make_unique<ParameterSlider> (getStyle(), processor, parameterIndex);
            break;
    }

    addAndMakeVisible (*widget);
    widgets.push_back (std::move (widget));
    return *widgets.back();
}

int ParameterSection::getWidthInCells() const noexcept
{
    int cells = 0;

    for (const auto& widget : widgets)
        cells += widget->getWidthInCells();

    return cells;
}

void ParameterSection::refreshValues()
{
    for (const auto& widget : widgets)
        widget->refreshValue();
}

void ParameterSection::update()
{
    for (const auto& widget : widgets)
        widget->update();
}

void ParameterSection::resized()
{
    const int h = getHeight();
    int x = 0;

    for (const auto& widget : widgets)
    {
        const int width = h * widget->getWidthInCells();
        widget->setBounds (x, 0, width, h);
        x += width;
    }
}

void ParameterSection::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) (getStyle().unitSize / cornersPerUnit));
}

#include "ui/main/PluginDetailsComponent.h"

#include "ui/editors/CorvPluginList.h"
#include "ui/editors/ProcessorEditor.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/MainWindow.h"

#include <cstdlib>

namespace
{
/** The panels' top margin (and a centred row's start) is u / panelTopDivisor, their gap and
    bottom margin u / panelGapDivisor. */
constexpr int panelTopDivisor = 12;
constexpr int panelGapDivisor = 6;

/** The fade stops below this level. */
constexpr float fadeFloor = 0.01f;
} // namespace

PluginDetailsComponent::PluginDetailsComponent (MainWindow& mainToUse, const UiContext& contextToUse)
    : CorvComponent (contextToUse.getStyle()),
      main (mainToUse),
      context (contextToUse)
{
    refresh (true);
}

PluginDetailsComponent::~PluginDetailsComponent()
{
    stopTimer();

    for (auto& module : modules)
        module.reset();
}

PluginDetailsComponent::Module* PluginDetailsComponent::getModule (int slot) const
{
    return slot >= 0 && slot < numRackSlots ? modules[(size_t) slot].get() : nullptr;
}

void PluginDetailsComponent::refresh (bool rebuild)
{
    if (rebuild)
        rebuildModules();

    layoutModules();
    highlightLevel = 1.0f;
    repaint();
    startTimer (fadeIntervalMs);
}

void PluginDetailsComponent::refreshSection (bool rebuildModules)
{
    refresh (rebuildModules);
}

void PluginDetailsComponent::rebuildModules()
{
    removeAllChildren();

    for (int slot = 0; slot < numRackSlots; ++slot)
    {
        auto& place = modules[(size_t) slot];

        if (slot == slotIndex (RackSlot::description) || context.getRack().getModule (slot) != nullptr)
        {
            auto module = std::make_unique<Module> (context, main, slot);
            place = std::move (module);
            addAndMakeVisible (*place);
        }
        else
        {
            place.reset();
        }
    }
}

bool PluginDetailsComponent::slotsChanged()
{
    for (int slot = 0; slot < numRackSlots; ++slot)
    {
        if (slot == slotIndex (RackSlot::description))
            continue;

        const auto held = context.getRack().getModule (slot);
        const auto* shown = modules[(size_t) slot].get();

        if (held.get() != (shown != nullptr ? shown->getModule() : nullptr))
            return true;
    }

    return false;
}

void PluginDetailsComponent::resized()
{
    layoutModules();
}

int PluginDetailsComponent::getModuleWidth (const Module& module) const
{
    const int u = getStyle().unitSize;

    if (! main.getOpenModules().isExpanded (module.getSlot()))
        return (int) ((float) u * ProcessorEditor::headerBandUnits);

    if (auto* editor = module.getEditor())
        return editor->getPreferredWidth (getHeight() - u / panelGapDivisor);

    return editorlessOpenUnits * u;
}

int PluginDetailsComponent::getRowWidth() const
{
    const int gap = getStyle().unitSize / panelGapDivisor;
    int total = 0;

    for (const auto& module : modules)
        if (module != nullptr)
            total += getModuleWidth (*module) + gap;

    return total;
}

void PluginDetailsComponent::collapseUntilRowFits()
{
    auto& open = main.getOpenModules();
    const int selected = open.getSelectedSlot();

    while (getRowWidth() > getWidth())
    {
        int below = -1;
        int above = -1;

        for (int slot = 0; slot < selected && slot < OpenModuleState::numSlotFlags; ++slot)
        {
            if (open.isExpanded (slot))
            {
                below = slot;
                break;
            }
        }

        for (int slot = OpenModuleState::numSlotFlags - 1; slot > selected && slot >= 0; --slot)
        {
            if (open.isExpanded (slot))
            {
                above = slot;
                break;
            }
        }

        if (below < 0 && above < 0)
            return;

        int closed = below < 0 ? above : below;

        if (below >= 0 && above >= 0)
            closed = std::abs (selected - below) > std::abs (above - selected) ? below : above;

        open.setExpanded (closed, false);
    }
}

void PluginDetailsComponent::layoutModules()
{
    outline = {};

    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    collapseUntilRowFits();

    auto& open = main.getOpenModules();
    const int u = getStyle().unitSize;
    const int top = u / panelTopDivisor;
    const int gap = u / panelGapDivisor;
    const int height = getHeight() - top - gap;
    const int total = getRowWidth();
    const bool centred = open.areSeveralVisible() && total <= getWidth();
    int x = open.areSeveralVisible() ? top : gap;

    auto place = [&] (Module& module) {
        const int width = getModuleWidth (module);

        if (auto* header = module.getHeader())
            header->setVertical (! open.isExpanded (module.getSlot()));

        const int left = centred ? x - total / 2 + getWidth() / 2 : x;
        const juce::Rectangle<int> bounds (left, top, width, height);

        if (module.getBounds() == bounds)
            module.resized();
        else
            module.setBounds (bounds);

        if (module.getSlot() == open.getSelectedSlot())
            outline = bounds.expanded (1);

        x += width + gap;
    };

    if (auto* description = modules[(size_t) slotIndex (RackSlot::description)].get())
        place (*description);

    for (int slot = 0; slot < numProcessedSlots; ++slot)
        if (auto* module = modules[(size_t) slot].get())
            place (*module);
}

void PluginDetailsComponent::paint (juce::Graphics& g)
{
    if (outline.isEmpty())
        return;

    g.setColour (juce::Colour (outlineColour).withBrightness (highlightLevel));
    g.drawRect (outline, 1);
}

void PluginDetailsComponent::timerCallback()
{
    if (highlightLevel > 0.0f)
    {
        highlightLevel -= fadeStep;

        if (highlightLevel < fadeFloor)
            highlightLevel = 0.0f;

        repaint();
    }

    // The outline has faded: nothing moves until the next refresh.
    if (highlightLevel <= 0.0f)
        stopTimer();
}

void PluginDetailsComponent::update()
{
    if (slotsChanged())
        refresh (true);

    for (auto& module : modules)
        if (module != nullptr)
            module->update();
}

CorvPluginList* PluginDetailsComponent::getSlotList (int slot)
{
    if (slot < 0 || slot >= numProcessedSlots)
        return nullptr;

    auto& list = slotLists[(size_t) slot];

    if (list == nullptr)
    {
        list = std::make_unique<CorvPluginList> (main, context, "Select Module", slot);

        if (slot != slotIndex (RackSlot::tool)) // the tool slot's list has no help entry
            list->addPopulator (std::make_unique<CorvPluginListPopulatorHelp> (context, slot));

        list->addPopulator (std::make_unique<CorvPluginListPopulatorPlugin> (context, slot, nullptr, nullptr));
    }

    return list.get();
}

void PluginDetailsComponent::openSlotList (int slot)
{
    auto* list = getSlotList (slot);

    if (list == nullptr)
        return;

    list->refresh();
    main.getOpenModules().setSelectedSlot (slot); // the popup opens for the slot the user pressed
    openListSelector (main, *list, list->getName(), *list);
}

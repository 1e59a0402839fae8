#include "ui/main/PluginDetailsComponent.h"

#include "ui/editors/CorvPluginList.h"
#include "ui/editors/ProcessorEditor.h"
#include "ui/toolkit/CorvSelectionSlider.h"
#include "ui/toolkit/MainWindow.h"

#include <cstdlib>
#include <utility>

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
        buildModule (slot);
}

void PluginDetailsComponent::buildModule (int slot)
{
    auto& place = modules[(size_t) slot];

    if (place != nullptr)
        removeChildComponent (place.get());

    if (slot == slotIndex (RackSlot::description) || context.getRack().getModule (slot) != nullptr)
    {
        place = std::make_unique<Module> (context, main, slot);
        addAndMakeVisible (*place);
    }
    else
    {
        place.reset();
    }
}

void PluginDetailsComponent::rebuildModule (int slot)
{
    if (slot < 0 || slot >= numRackSlots)
        return;

    buildModule (slot);
    layoutModules();
}

bool PluginDetailsComponent::slotChanged (int slot) const
{
    if (slot == slotIndex (RackSlot::description))
        return false;

    const auto held = context.getRack().getModule (slot);
    const auto* shown = modules[(size_t) slot].get();
    return held.get() != (shown != nullptr ? shown->getModule() : nullptr);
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

    if (module.getEditor() != nullptr)
        return module.getPreferredWidth (getHeight() - u / panelGapDivisor);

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
    const auto previousOutline = std::exchange (outline, juce::Rectangle<int>());

    if (getWidth() > 0 && getHeight() > 0)
        placeModules();

    if (outline != previousOutline)
    {
        repaintOutline (previousOutline);
        repaintOutline (outline);
    }
}

void PluginDetailsComponent::placeModules()
{
    collapseUntilRowFits();

    auto& open = main.getOpenModules();
    const int u = getStyle().unitSize;
    const int top = u / panelTopDivisor;
    const int gap = u / panelGapDivisor;
    const int height = getHeight() - top - gap;
    const int total = getRowWidth();
    const bool centred = open.areSeveralVisible() && total <= getWidth();
    int x = open.areSeveralVisible() ? top : gap;

    // What the row still lacks after the collapsing comes off the selected panel, the one panel
    // left open, so that every header stays on the row.
    const int lacking = juce::jmax (0, x - gap + total - getWidth());
    const int closedWidth = (int) ((float) u * ProcessorEditor::headerBandUnits);

    auto place = [&] (Module& module) {
        const int natural = getModuleWidth (module);
        int width = natural;

        if (module.getSlot() == open.getSelectedSlot())
            width = juce::jmax (juce::jmin (width, closedWidth), width - lacking);

        if (auto* header = module.getHeader())
            header->setVertical (! open.isExpanded (module.getSlot()));

        // A panel narrower than it asked for shows its editor scaled down to it.
        module.setNaturalWidth (natural);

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

void PluginDetailsComponent::repaintOutline (juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;

    // The four one-pixel edges: the panels inside paint themselves.
    repaint (area.removeFromTop (1));
    repaint (area.removeFromBottom (1));
    repaint (area.removeFromLeft (1));
    repaint (area.removeFromRight (1));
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
    bool rebuilt = false;

    for (int slot = 0; slot < numRackSlots; ++slot)
    {
        if (slotChanged (slot))
        {
            buildModule (slot);
            rebuilt = true;
        }
    }

    if (rebuilt)
        refresh (false);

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

#include "ui/main/PluginDetailsComponent.h"

#include "ui/editors/ProcessorEditor.h"
#include "ui/toolkit/MainWindow.h"

namespace
{
/** The panels' top margin is u / panelTopDivisor, their bottom margin u / panelBottomDivisor. */
constexpr int panelTopDivisor = 12;
constexpr int panelBottomDivisor = 6;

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
    for (auto& module : modules)
        module.reset();
}

PluginDetailsComponent::Module* PluginDetailsComponent::getModule (int slot) const
{
    return slot >= 0 && slot < UiContext::numRackSlots ? modules[(size_t) slot].get() : nullptr;
}

void PluginDetailsComponent::refresh (bool rebuild)
{
    if (rebuild)
        rebuildModules();

    layoutModules();
}

void PluginDetailsComponent::refreshSection (bool rebuildModules)
{
    refresh (rebuildModules);
}

void PluginDetailsComponent::rebuildModules()
{
    removeAllChildren();

    for (int slot = 0; slot < UiContext::numRackSlots; ++slot)
    {
        auto& place = modules[(size_t) slot];

        if (slot == UiContext::descriptionSlot || context.getRack().getModule (slot) != nullptr)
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
    for (int slot = 0; slot < UiContext::numRackSlots; ++slot)
    {
        if (slot == UiContext::descriptionSlot)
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

void PluginDetailsComponent::layoutModules()
{
    const int u = getStyle().unitSize;
    const int top = u / panelTopDivisor;
    const int height = getHeight() - u / panelBottomDivisor - top;
    const int closedWidth = (int) ((float) u * ProcessorEditor::headerBandUnits);
    int x = 0;

    for (auto& module : modules)
    {
        if (module == nullptr)
            continue;

        const bool open = main.getOpenModules().isExpanded (module->getSlot());
        int width = closedWidth;

        if (open)
            width = module->getEditor() != nullptr
                        ? module->getEditor()->getPreferredWidth (getHeight() - u / panelBottomDivisor)
                        : editorlessOpenUnits * u;

        if (auto* header = module->getHeader())
            header->setVertical (! open);

        const juce::Rectangle<int> bounds (x, top, width, height);

        if (module->getBounds() == bounds)
            module->resized();
        else
            module->setBounds (bounds);

        x += width;
    }
}

void PluginDetailsComponent::update()
{
    if (slotsChanged())
        refresh (true);

    for (auto& module : modules)
        if (module != nullptr)
            module->update();
}

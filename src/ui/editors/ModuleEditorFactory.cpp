#include "ui/editors/ModuleEditorFactory.h"

#include "model/SlotEditorWindow.h"
#include "ui/editors/DescriptionEditor.h"

std::unique_ptr<ProcessorEditor> makeModuleEditor (UiContext& context, MainWindow& main, int slot,
                                                   const EditorRegistry& table)
{
    if (slot == UiContext::descriptionSlot)
        return std::make_unique<DescriptionEditor> (context, main);

    auto* holder = context.getRack().getSlot (slot);

    if (holder == nullptr)
        return nullptr;

    const auto module = holder->getInstance();

    if (module == nullptr)
        return nullptr;

    return table.makeEditor (context, main, slot, *module);
}

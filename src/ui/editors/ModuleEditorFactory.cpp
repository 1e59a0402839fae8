#include "ui/editors/ModuleEditorFactory.h"

#include "model/RackSlot.h"
#include "ui/editors/DescriptionEditor.h"

std::unique_ptr<ProcessorEditor> makeModuleEditor (UiContext& context, MainWindow& main, int slot,
                                                   const EditorRegistry& table)
{
    if (slot == slotIndex (RackSlot::description))
        return std::make_unique<DescriptionEditor> (context, main);

    const auto module = context.getRack().getModule (slot);

    if (module == nullptr)
        return nullptr;

    return table.makeEditor (context, main, slot, *module);
}

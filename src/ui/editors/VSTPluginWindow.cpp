#include "ui/editors/VSTPluginWindow.h"

#include "ui/bridge/SlotModuleNames.h"
#include "ui/editors/PluginParameterEditor.h"

std::unique_ptr<SlotEditorWindow> VSTPluginWindow::Factory::createWindow (SlotEditorHolder& holder)
{
    return VSTPluginWindow::createFor (holder, style);
}

std::unique_ptr<VSTPluginWindow> VSTPluginWindow::createFor (SlotEditorHolder& holder, UiStyle* style)
{
    auto module = holder.getInstance();

    if (module == nullptr)
        return nullptr;

    auto editor = module->createEditor();

    if (editor == nullptr && style != nullptr)
        editor = std::make_unique<PluginParameterEditor> (*style, module);

    if (editor == nullptr)
        return nullptr;

    const auto name = SlotModuleNames::titleOf (*module);
    editor->setName (name);

    // The window goes on the desktop once its size and place are known: a window manager maps it
    // at the size its desktop window was made with and may drop the changes asked before.
    auto window = std::make_unique<VSTPluginWindow> (holder, name);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (editor.release(), true);
    window->setTopLeftPosition (holder.getWindowX(), holder.getWindowY());
    window->addToDesktop();
    window->setVisible (true);
    return window;
}

SlotEditorWindowFactory& VSTPluginWindow::getFactory()
{
    static Factory factory;
    return factory;
}

VSTPluginWindow::VSTPluginWindow (SlotEditorHolder& holder, const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::whitesmoke, juce::DocumentWindow::closeButton, false),
      owner (holder)
{
}

VSTPluginWindow::~VSTPluginWindow()
{
    owner.setWindowPosition (getX(), getY());
    clearContentComponent();
}

void VSTPluginWindow::closeButtonPressed()
{
    // Deletes this window: nothing may touch it after this call.
    owner.closeEditor();
}

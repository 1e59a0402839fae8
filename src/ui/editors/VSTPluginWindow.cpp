#include "ui/editors/VSTPluginWindow.h"

namespace
{
struct VSTPluginWindowFactory : public SlotEditorWindowFactory
{
    std::unique_ptr<SlotEditorWindow> createWindow (SlotEditorHolder& holder) override
    {
        return VSTPluginWindow::createFor (holder);
    }
};
} // namespace

std::unique_ptr<VSTPluginWindow> VSTPluginWindow::createFor (SlotEditorHolder& holder)
{
    auto module = holder.getInstance();

    if (module == nullptr)
        return nullptr;

    auto editor = module->createEditor();

    if (editor == nullptr)
        return nullptr;

    const auto name = module->getName();
    editor->setName (name);

    auto window = std::make_unique<VSTPluginWindow> (holder, name);
    window->setBounds (window->getX(), window->getY(), initialWidth, initialHeight);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (editor.release(), true);
    window->setTopLeftPosition (holder.getWindowX(), holder.getWindowY());
    window->setVisible (true);
    return window;
}

SlotEditorWindowFactory& VSTPluginWindow::getFactory()
{
    static VSTPluginWindowFactory factory;
    return factory;
}

VSTPluginWindow::VSTPluginWindow (SlotEditorHolder& holder, const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::whitesmoke, juce::DocumentWindow::closeButton, true),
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

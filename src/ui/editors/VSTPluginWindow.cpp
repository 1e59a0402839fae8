#include "ui/editors/VSTPluginWindow.h"

#include "ui/bridge/SlotModuleNames.h"
#include "ui/editors/EditorWindowPlacement.h"
#include "ui/editors/PluginParameterEditor.h"

namespace
{
/** The editor windows open now, in the order they opened (message thread). */
std::vector<juce::Component::SafePointer<VSTPluginWindow>>& openWindows()
{
    static std::vector<juce::Component::SafePointer<VSTPluginWindow>> windows;
    return windows;
}

/** The bounds of the editor window opened last that is still on the screen; empty when none is. */
juce::Rectangle<int> lastOpenBounds()
{
    auto& windows = openWindows();
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const auto& w) { return w == nullptr; }),
                   windows.end());

    for (auto i = windows.rbegin(); i != windows.rend(); ++i)
        if ((*i)->isShowing())
            return (*i)->getScreenBounds();

    return {};
}
} // namespace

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
    // Where the slot remembers it, unless it would hide the editor window opened last.
    const auto wanted = window->getBounds().withPosition (holder.getWindowX(), holder.getWindowY());
    const auto last = lastOpenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (last.isEmpty() ? wanted : last);
    const auto area = display != nullptr ? display->userArea : wanted.getUnion (last);
    window->setTopLeftPosition (EditorWindowPlacement::place (wanted, last, area));
    window->addToDesktop();
    window->setVisible (true);
    openWindows().push_back (window.get());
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

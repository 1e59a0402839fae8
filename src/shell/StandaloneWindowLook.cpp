#include "shell/StandaloneWindowLook.h"

#include "ui/toolkit/StandardDialogLook.h"

StandaloneWindowLook::StandaloneWindowLook (juce::Component& editorToWatch)
    : editor (editorToWatch)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

StandaloneWindowLook::~StandaloneWindowLook()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    for (auto& window : styledWindows)
        if (window != nullptr && &window->getLookAndFeel() == &standardLook)
            window->setLookAndFeel (nullptr);
}

void StandaloneWindowLook::editorHierarchyChanged()
{
    // The window is still being put together when the editor joins it: a new look and feel lays
    // the window out again, which at this point would squeeze the editor to the window's initial
    // size. The window takes it once it is complete.
    juce::MessageManager::callAsync ([this, watched = juce::Component::SafePointer<juce::Component> (&editor)] {
        if (watched != nullptr)
            adoptWrapperWindow();
    });
}

void StandaloneWindowLook::adoptWrapperWindow()
{
    auto* window = editor.getTopLevelComponent();

    if (window == &editor || window == wrapperWindow.getComponent())
        return;

    wrapperWindow = window;
    giveStandardLook (*window);
}

void StandaloneWindowLook::adoptOpenedDialog()
{
    if (auto* dialog = StandardDialogLook::findOpenedDialog(); dialog != nullptr && ! dialog->isParentOf (&editor))
        giveStandardLook (*dialog);
}

void StandaloneWindowLook::giveStandardLook (juce::Component& window)
{
    window.setLookAndFeel (&standardLook);
    styledWindows.removeIf ([] (auto& styled) { return styled == nullptr; });
    styledWindows.addIfNotAlreadyThere (&window);
}

void StandaloneWindowLook::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent == nullptr)
        return;

    // A dialog of the wrapper's own (never one holding the editor) that still draws with the
    // default look.
    auto* window = focusedComponent->getTopLevelComponent();
    const bool wrapperDialog = dynamic_cast<juce::DialogWindow*> (window) != nullptr
                               || dynamic_cast<juce::FileChooserDialogBox*> (window) != nullptr;

    if (wrapperDialog && ! window->isParentOf (&editor)
        && &window->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel())
        giveStandardLook (*window);
}

/*
 * Recognises JUCE's own dialogs by their type, and skips one that already resolves to a look and
 * feel other than the default.
 */
#include "ui/toolkit/StandardDialogLook.h"

juce::Component* StandardDialogLook::findOpenedDialog()
{
    auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0);

    if (dialog == nullptr || &dialog->getLookAndFeel() != &juce::LookAndFeel::getDefaultLookAndFeel())
        return nullptr;

    const bool jucesOwn = dynamic_cast<juce::DialogWindow*> (dialog) != nullptr
                          || dynamic_cast<juce::FileChooserDialogBox*> (dialog) != nullptr;
    return jucesOwn ? dialog : nullptr;
}

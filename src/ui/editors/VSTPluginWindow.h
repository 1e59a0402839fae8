#pragma once

// The editor window of a rack slot: a document window that holds the slot module's own editor
// and remembers, in its PluginManager, where the user last left it. It ignores the global desktop
// scale, does not track its position while it is moved (the holder takes it when the window is
// deleted), and its close button deletes it through the holder.
//
// The engine knows it only as a SlotEditorWindow (model/SlotEditorWindow.h): the shell installs
// VSTPluginWindow::getFactory() with PluginManager::setDefaultWindowFactory() at start-up.
//
// Message thread only.

#include "model/SlotEditorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VSTPluginWindow : public juce::DocumentWindow,
                        public SlotEditorWindow
{
public:
    static constexpr int initialWidth = 400;
    static constexpr int initialHeight = 300;

    /** Opens the window of a holder whose module gives an editor: the editor is named after the
        module and becomes the window's content; the window is sized to fit it, placed at the
        holder's window position and made visible. Null when the slot is empty or the module
        gives no editor. */
    static std::unique_ptr<VSTPluginWindow> createFor (SlotEditorHolder& holder);

    /** The factory that makes these windows (lives as long as the program). */
    static SlotEditorWindowFactory& getFactory();

    VSTPluginWindow (SlotEditorHolder& holder, const juce::String& title);

    /** Records the window's position in the holder, then deletes the editor. */
    ~VSTPluginWindow() override;

    float getDesktopScaleFactor() const override { return 1.0f; }
    void moved() override {}
    void closeButtonPressed() override;

    bool isOnScreen() const override { return isShowing(); }
    void bringToFront() override { toFront (true); }

private:
    SlotEditorHolder& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSTPluginWindow)
};

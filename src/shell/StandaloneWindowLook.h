#pragma once

// JUCE's standard look for the Standalone's own windows: the wrapper's window around the editor
// (its title bar with the "Options" button, the muted-input bar with "Settings...") and the
// dialogs the wrapper opens (audio and MIDI settings, file choosers). The program's look and
// feel stays JUCE's default, for the editor and for the fonts every window resolves through it;
// its colours are made for the program's own widgets, and JUCE's widgets drawn with them would
// show black text on black buttons. The editor owns one in the Standalone; when it goes, the
// windows return to the default look. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class StandaloneWindowLook : private juce::FocusChangeListener
{
public:
    /** The editor must outlive this object. */
    explicit StandaloneWindowLook (juce::Component& editorToWatch);
    ~StandaloneWindowLook() override;

    /** The editor's parent hierarchy changed: the window around it takes the standard look once
        the wrapper has finished putting it together. */
    void editorHierarchyChanged();

    /** The wrapper has just opened a dialog (StandardDialogLook::findOpenedDialog()): it takes
        the standard look before it first paints. A dialog opened otherwise takes it when it gets
        the keyboard focus. */
    void adoptOpenedDialog();

    juce::LookAndFeel& getStandardLook() noexcept { return standardLook; }

    /** The wrapper's window around the editor, once it has the standard look. */
    juce::Component* getWrapperWindow() const noexcept { return wrapperWindow.getComponent(); }

private:
    void adoptWrapperWindow();
    void giveStandardLook (juce::Component& window);
    void globalFocusChanged (juce::Component* focusedComponent) override;

    juce::Component& editor;
    juce::LookAndFeel_V4 standardLook;
    juce::Component::SafePointer<juce::Component> wrapperWindow;
    juce::Array<juce::Component::SafePointer<juce::Component>> styledWindows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindowLook)
};

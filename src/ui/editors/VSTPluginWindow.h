#pragma once

// The editor window of a rack slot: a document window that holds the slot module's own editor
// and remembers, in its PluginManager, where the user last left it. A module without an editor of
// its own (a hosted plug-in without a user interface) shows its parameters' knobs there instead
// (PluginParameterEditor), when the window's factory has a style to draw them with. It is titled
// after the module, and after its slot when the factory names one ("Simple amplifier - Deep FX"),
// so that the windows of one plug-in in several slots tell which is which. It opens where its
// slot remembers it unless it would hide one of the editor windows open, then beside them
// (EditorWindowPlacement). It ignores the global desktop scale, does not track its position while
// it is moved (the holder takes it when the window is deleted), and its close button deletes it
// through the holder.
//
// The position the holder keeps is the window's outer top left, its frame's where the window
// manager framed it: the place a new window asks the window manager for, which puts the frame
// there and the window inside it. A window closed and shown again so comes back where it was
// rather than moved by its frame's width and title bar each time. A window manager may put a new
// window elsewhere than it asked (a busy openbox sometimes places it by its own policy): once
// framed, the window moves where it asked, once.
//
// The engine knows it only as a SlotEditorWindow (model/SlotEditorWindow.h): the shell installs
// VSTPluginWindow::getFactory() with PluginManager::setDefaultWindowFactory() at start-up; a
// hosted plug-in's "Show" hands the holder a factory with the editor's style.
//
// Message thread only.

#include "model/SlotEditorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class UiStyle;

class VSTPluginWindow : public juce::DocumentWindow,
                        public SlotEditorWindow
{
public:
    /** Opens the window of a holder's module: its own editor, or, when it gives none and there
        is a style, the knobs of its parameters; named after the module and the slot title given
        (none: the module alone), the content sized to fit, placed at the holder's window position
        (or beside the editor windows open, when it would hide one of them there) and made visible.
        It goes onto the desktop only then, so that the window system is asked for one size, the
        content's, each time it opens. Null when the slot is empty, or the module gives no editor
        and there is no style. */
    static std::unique_ptr<VSTPluginWindow> createFor (SlotEditorHolder& holder, UiStyle* style = nullptr,
                                                       const juce::String& slotTitle = {});

    /** Makes these windows, with the style (null: none) for modules without an editor and the
        slot's title (SlotModuleNames::slotTitle(); empty: none). The style must outlive the
        windows made. */
    class Factory : public SlotEditorWindowFactory
    {
    public:
        explicit Factory (UiStyle* styleToUse = nullptr, juce::String slotTitleToUse = {}) noexcept
            : style (styleToUse),
              slotTitle (std::move (slotTitleToUse))
        {
        }

        std::unique_ptr<SlotEditorWindow> createWindow (SlotEditorHolder& holder) override;

    private:
        UiStyle* style;
        const juce::String slotTitle;
    };

    /** The factory without a style (lives as long as the program). */
    static SlotEditorWindowFactory& getFactory();

    /** A window not yet on the desktop (createFor() puts it there). */
    VSTPluginWindow (SlotEditorHolder& holder, const juce::String& title);

    /** Records the window's outer position in the holder, then deletes the editor. */
    ~VSTPluginWindow() override;

    float getDesktopScaleFactor() const override { return 1.0f; }
    /** Moves the window where it asked to open, once the window manager has framed it elsewhere;
        records nothing. */
    void moved() override;
    void closeButtonPressed() override;

    bool isOnScreen() const override { return isShowing(); }
    void bringToFront() override { toFront (true); }

    /** The window's bounds on the screen with the frame the window manager put around it, as far
        as it has told it (an editor window framed earlier stands in for one not framed yet). */
    juce::Rectangle<int> getOuterScreenBounds() const;

private:
    SlotEditorHolder& owner;
    std::optional<juce::Point<int>> askedPlace; // outer top left, until the window is framed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSTPluginWindow)
};

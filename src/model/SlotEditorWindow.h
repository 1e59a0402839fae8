#pragma once

// The editor window of a rack slot as the engine's slot holder knows it, and what such a window
// knows of its slot: the slot's module, where the window opens and the recording of where the
// user left it, and the closing that goes through the holder. The holder (PluginManager) makes
// windows through a factory the user interface installs, so the engine includes no UI code and
// the window no engine code.
//
// Message thread only.

#include "model/VSTHostProcessor.h"

#include <memory>

/** An open editor window, owned by its slot's holder. Deleting it records its position in the
    holder and deletes the editor it holds. */
class SlotEditorWindow
{
public:
    virtual ~SlotEditorWindow() = default;

    /** True while the window is on screen. */
    virtual bool isOnScreen() const = 0;

    /** Brings the window to the front with keyboard focus. */
    virtual void bringToFront() = 0;
};

/** What an editor window needs of the slot it shows. */
class SlotEditorHolder
{
public:
    virtual ~SlotEditorHolder() = default;

    /** A counted reference to the slot's module, or null. */
    virtual VSTHostProcessor::Ptr getInstance() const = 0;

    /** Where the window opens; the window records its place here when it is deleted. */
    virtual int getWindowX() const noexcept = 0;
    virtual int getWindowY() const noexcept = 0;
    virtual void setWindowPosition (int x, int y) noexcept = 0;

    /** Deletes the slot's editor window (the caller's window among them). */
    virtual void closeEditor() = 0;
};

/** Makes the editor window of a slot; the holder owns what it returns (null: no window). */
class SlotEditorWindowFactory
{
public:
    virtual ~SlotEditorWindowFactory() = default;
    virtual std::unique_ptr<SlotEditorWindow> createWindow (SlotEditorHolder& holder) = 0;
};

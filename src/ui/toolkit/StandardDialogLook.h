#pragma once

// The dialogs of JUCE's own that the program opens (a file chooser's box, a dialog window such as
// the Standalone's audio settings) are drawn in JUCE's standard look. The program's look and feel
// is the process's default one, and its colours, made for the program's own widgets, draw JUCE's
// buttons as black boxes without text. A dialog takes the standard look as soon as it has opened,
// before it first paints: the look does not wait for the dialog to get the keyboard focus, which a
// window manager may give late or not at all.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace StandardDialogLook
{
/** The dialog opened last (the topmost modal component) when it is one of JUCE's own (a dialog
    window or a file chooser's box) and still draws with the default look and feel; null
    otherwise. Asked right after the call that opened it, the dialog has not painted yet. */
juce::Component* findOpenedDialog();
} // namespace StandardDialogLook

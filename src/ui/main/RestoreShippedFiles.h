#pragma once

// What "Restore patches" and "Restore MIDI Machines" of the preferences page say and do: the files
// the program ships into the patches or the MIDI machines folder are written again as they ship.
// Where the user changed some of them since they were written, a question names them first ("OK"
// writes them over, "Cancel" writes nothing); where the user changed none, the files are written
// at once. Either way a notice says when it is done: how many files were written, or which could
// not be and why (another instance kept the folder busy, or a file could not be written: the log
// has its line).
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/DialogListener2.h"

class MainWindow;

class RestoreShippedFiles : private DialogListener2
{
public:
    /** The two kinds of files shipped into the user's folders; also the question's dialog id. */
    enum class Part
    {
        presetPatches,
        midiMachines
    };

    /** The window and the context's session must outlive this. */
    RestoreShippedFiles (MainWindow& main, const UiContext& context);
    ~RestoreShippedFiles() override;

    /** Asks first when the user changed files of the part, else restores it at once. */
    void start (Part part);

    /** The title of the question and the notice: the button's text. */
    static juce::String titleOf (Part part);

    /** The question that names the files the user changed. */
    static juce::String questionFor (Part part, const juce::StringArray& changed);

    /** The notice after the part was written. */
    static juce::String reportFor (Part part, const ShippedWrite& written);

private:
    void dialogFinished (int dialogId, int result) override;
    void restore (Part part);

    MainWindow& main;
    UiContext context;

    JUCE_DECLARE_NON_COPYABLE (RestoreShippedFiles)
};

#pragma once

// The script editor page, in general: the open script's code editor (Lua colours) with a console
// pane under it; the scripts of the scripts folder in a table with Rename, New and Delete over it;
// along the top the script's name, description and link, the close button and the buttons
// Interface, Script, Apply and those a subclass adds; along the bottom an on-screen keyboard.
// Interface swaps the code editor for the parameter grid (VSTEditorViewport) of the machine the
// script runs as. The subclass builds the machines (loadScript()), names the console's source
// (getNextOutputLine()) and writes new scripts (createNewScript()).
//
// Script files (ScriptFiles): a file that cannot be read or is too large is not opened (the open
// script stays open) and the pane says why; a save that fails leaves the old file whole and keeps
// the editor's text. Renaming (ScriptRename) takes only names inside the scripts folder ("sub/b"
// makes the folder "sub") that no other script or folder holds, writes the new file first and
// deletes the old one only when the new one holds the text; a refused rename says why in the pane,
// and in a box while the interface view hides the pane. Delete asks first. A renamed or deleted
// script's sub-folders go with it once empty, as a patch's do.
//
// The page's places are the table ScriptPageLayout in LuaEditorAbstractMode.cpp.
//
// The console: a 30 ms timer drains getNextOutputLine() (a queue the script fills); a line that
// begins with the word "blue", "red" or "green" loses it; the pane shows the last
// numConsoleLines lines, newest first.
//
// Message thread only.

#include "model/VSTHostProcessor.h"
#include "ui/bridge/UiContext.h"
#include "ui/editors/ScriptListModel.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/DialogListener2.h"
#include "ui/toolkit/SectionComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <memory>
#include <vector>

class CorvMidiKeyboardComponent;
class KeyboardEngineLink;
class MainWindow;
class VSTEditorViewport;

class LuaEditorAbstractMode : public SectionComponent,
                              public juce::Timer,
                              public juce::Button::Listener,
                              public ScriptListModel,
                              public juce::TextEditor::Listener,
                              public DialogListener2
{
public:
    static constexpr int timerIntervalMs = 30;
    static constexpr int numConsoleLines = 6;
    static constexpr int deleteDialogId = 1;
    static const juce::String outputTooltip;

    /** The main window and the context's collaborators must outlive the page. */
    LuaEditorAbstractMode (MainWindow& main, UiContext& context);
    ~LuaEditorAbstractMode() override;

    void resized() override;

    /** The main window's tick: the interface view refreshes its values. */
    void update() override;

    /** One tick of the console; tests call it in place of the timer. */
    void timerCallback() override;

    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    void dialogFinished (int dialogId, int result) override;

    /** Opens the script (saving the previous one first when there was one) and loads it. */
    virtual void openScript (const juce::File& newScript, const juce::File& previousScript);

    /** Lists the scripts again and selects the file (none for a file not listed), opening it. */
    void selectScript (const juce::File& script);

    //==============================================================================
    juce::CodeDocument& getDocument() noexcept { return document; }
    juce::CodeEditorComponent& getCodeEditor() const noexcept { return *codeEditor; }
    juce::TextEditor& getOutputPane() const noexcept { return *outputPane; }
    juce::TextEditor& getRenameEditor() const noexcept { return *renameEditor; }
    juce::TableListBox& getScriptList() noexcept { return scriptList; }
    juce::Button& getInterfaceButton() const noexcept { return *interfaceButton; }
    juce::Button& getScriptButton() const noexcept { return *scriptButton; }
    juce::Button& getApplyButton() const noexcept { return *applyButton; }
    juce::Button& getNewButton() const noexcept { return *newButton; }
    juce::Button& getRenameButton() const noexcept { return *renameButton; }
    juce::Button& getDeleteButton() const noexcept { return *deleteButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Label& getNameLabel() const noexcept { return *nameLabel; }
    juce::Label& getDescriptionLabel() const noexcept { return *descriptionLabel; }
    juce::HyperlinkButton& getLinkButton() const noexcept { return *linkButton; }
    CorvMidiKeyboardComponent& getKeyboard() const noexcept { return *keyboard; }
    VSTEditorViewport* getInterfaceView() const noexcept { return interfaceView.get(); }
    VSTHostProcessor* getProcessor() const noexcept { return processor.get(); }

protected:
    /** A click in the list: openScript(). */
    void scriptSelected (const juce::File& newScript, const juce::File& previousScript) override;

    /** One pending console line; false when there is none (the base has no console). */
    virtual bool getNextOutputLine (juce::String& line);

    /** Shows the machine's interface, name, description and link (after a subclass loaded it).
        A pending rename is completed instead (which loads the script again). */
    virtual void loadScript (const juce::File& script, const juce::String& name, const juce::String& description,
                             const juce::String& link);

    /** Makes a new script and opens it; the file. */
    virtual juce::File createNewScript() = 0;

    /** Shows the code editor and console (Script) or the interface (Interface). */
    virtual void updateView();

    /** The machine whose interface the page shows; null drops the interface view. */
    void setProcessor (VSTHostProcessor::Ptr machine);

    /** Saves the editor's text into the open script when it changed or the file is gone; false,
        with the reason on the console, when it could not be written. */
    bool saveOpenScript();

    /** Shows the text on the console pane. */
    void showOutput (const juce::String& text);

    void addExtraButton (juce::Button& button);

    MainWindow& main;
    UiContext& context;

private:
    void deleteOpenScript();
    void renameOpenScript (const juce::String& newName);

    VSTHostProcessor::Ptr processor;
    juce::CodeDocument document;
    juce::LuaTokeniser tokeniser;
    juce::TableListBox scriptList;
    std::unique_ptr<CorvButton> scriptButton, interfaceButton, applyButton, newButton, renameButton, deleteButton;
    std::unique_ptr<juce::CodeEditorComponent> codeEditor;
    std::unique_ptr<VSTEditorViewport> interfaceView;
    CorvComponent::CloseButton closeButton;
    std::unique_ptr<juce::Label> nameLabel, descriptionLabel;
    std::unique_ptr<juce::HyperlinkButton> linkButton;
    std::unique_ptr<juce::TextEditor> outputPane, renameEditor;
    std::unique_ptr<CorvMidiKeyboardComponent> keyboard;
    std::unique_ptr<KeyboardEngineLink> keyboardLink;
    std::vector<juce::Button*> extraButtons;
    std::array<juce::String, numConsoleLines> outputLines;
    int outputLineCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaEditorAbstractMode)
};

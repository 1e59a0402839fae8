/*
 * Edits a folder of script files and shows the interface of the machine a script runs as. A chosen
 * file goes through openScript(), which saves the text of the script before it, reads the new one
 * into the document and ends in loadScript(), where the interface view is rebuilt around the
 * processor last given to setProcessor(). These steps share currentScript: saveOpenScript() writes
 * to it, so a rename or deletion empties it before the list is read again. Meanwhile a timer feeds
 * a ring of console lines to the output pane, which also carries error messages.
 */
#include "ui/editors/LuaEditorAbstractMode.h"

#include "model/EmptiedFolders.h"
#include "ui/bridge/KeyboardEngineLink.h"
#include "ui/editors/ScriptFiles.h"
#include "ui/editors/ScriptRename.h"
#include "ui/editors/VSTEditorViewport.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvMidiKeyboardComponent.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"
#include "ui/toolkit/UnitLayout.h"

namespace
{
constexpr int pageHeaderPaletteIndex = 0;
constexpr float pageHeaderFactor = 0.75f;
constexpr int pageMarkPaletteIndex = 7;
constexpr int viewRadioGroup = 1;
constexpr int renameFontHeight = 20;
constexpr juce::uint32 paneTextColour = 0xff202020;
constexpr int columnsAcross = 10;
constexpr int listColumnFlags = 15; // visible, resizable, draggable, on the column menu
constexpr float codeFontUnits = 0.5f;
constexpr float paneFontUnits = 0.6f;
const juce::String filesColumnName { "  Files" };
const juce::String renameRefusedTitle { "Could not rename" };
const juce::String colourWords[] { "blue", "red", "green" };

/** The page's places, in units u (s = u / 6, the gap) on a page W x H: along the top the
    description, the name over its rename field, the row of view and action buttons, each a column
    (a tenth of the width less eleven gaps) wide, the link and the close button; under them the
    code editor (or the script's interface) with the console below it, beside the file buttons
    and the script table on the right, three fifteenths of the width; along the bottom the
    keyboard, when the page has one (keyboardHeight, else 0). codeBottom is the code editor's
    bottom as placed. */
namespace ScriptPageLayout
{
using UnitLayout::Length;
using UnitLayout::Measure;
using UnitLayout::Place;
using UnitLayout::Term;
// The three measures of the page's own have no value until resized() stores one, so a place that
// uses them can be turned into pixels only after that.
constexpr Measure u = UnitLayout::unit, W = UnitLayout::width, H = UnitLayout::height,
                  column { UnitLayout::firstOwnMeasure }, keyboardHeight { UnitLayout::firstOwnMeasure + 1 },
                  codeBottom { UnitLayout::firstOwnMeasure + 2 };
constexpr Term s = u / 6, b = W / 15;
constexpr Length margin = 2 * s;

// With W = 1210 and u = 60 the gap s is 10, which leaves 1210 - 110 = 1100 for the columns, 110
// each.
constexpr Length columnsSpan = W - 11 * s; // columnsAcross columns
constexpr Length keyboardRows = 3 * u;
constexpr Length consoleHeight = 4 * u;
constexpr Length buttonRow = u + s;
// Two rows one unit high, each followed by a gap: u = 60 gives 70 + 60 + 10 = 140.
constexpr Length top = buttonRow + u + s;
constexpr Length listX = W - 3 * b - s;
constexpr Length listTop = top + u + s;

constexpr Place closeButton { W - ceiled (1.9f * u), 0.4f * u, 1.5f * u, 1.5f * u };
constexpr Place description { margin, UnitLayout::zero, W - margin - 2 * u, u };
constexpr Place name { margin, 0.9f * u, 2 * column, 1.5f * u };
constexpr Place renameField { margin, 1.1f * u, 2 * column, u };
constexpr Place firstButton { margin + s + 2.5f * column, buttonRow, column, u };
constexpr Length buttonStep = column + s;
constexpr Place link { 0.7f * W, u + u / 12, 0.3f * W - 2 * u, u };
// The height leaves room for the console, two gaps and the keyboard. With H = 900, u = 60 and a
// keyboard of 180 the editor ends at 900 - 240 - 20 - 180 = 460, the console runs from 470 to 710
// and the keyboard starts at 720.
constexpr Place codeEditor { s, top, W - 3 * b - 3 * s, H - top - consoleHeight - margin - keyboardHeight };
// Takes the space of both the code editor and the console, since updateView() hides those two
// while it shows. With W = 1210 and u = 60 its right edge is 1210 - 40 - 220 = 950, just left of
// the list at 958.
constexpr Place interfaceView { 3 * s, top + 3 * s, W - 7 * s - 2 * column, H - 5 * s - keyboardHeight - top };
constexpr Place renameButton { listX, top, b, u };
constexpr Place newButton { listX + b, top, b, u };
constexpr Place deleteButton { listX + 2 * b, top, b, u };
constexpr Place scriptList { listX, listTop, 3 * b, H - keyboardHeight - s - listTop };
constexpr Length listRow = 0.8f * u;
constexpr Length listHeader = u;
constexpr Place console { s, codeBottom + s, listX - margin, consoleHeight };
constexpr Place keyboard { UnitLayout::zero, H - keyboardHeight, W, keyboardHeight };
} // namespace ScriptPageLayout

// Drops a leading colour word only when it stands as a whole word: "red alert" becomes " alert",
// with its space, while "reduce" stays as it is. A line that is just "red" becomes empty, because
// the character after its end reads as the terminator, which is neither letter nor digit. The
// match is case-sensitive.
juce::String withoutColourWord (const juce::String& line)
{
    for (const auto& word : colourWords)
        if (line.startsWith (word) && ! juce::CharacterFunctions::isLetterOrDigit (line[word.length()]))
            return line.substring (word.length());

    return line;
}
} // namespace

const juce::String LuaEditorAbstractMode::outputTooltip { "Output from MidiMachine's Print function will appear here" };

// Lists the scripts but opens none: a call to loadScript() from a constructor would run the
// version here, not a subclass's override.
LuaEditorAbstractMode::LuaEditorAbstractMode (MainWindow& mainToUse, UiContext& contextToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[pageHeaderPaletteIndex], {},
                        juce::Colours::black, pageHeaderFactor),
      ScriptListModel (contextToUse.getStyle(), contextToUse.getUserFolder ("MIDIMachines")),
      main (mainToUse),
      context (contextToUse),
      closeButton (contextToUse.getStyle().palette[pageMarkPaletteIndex])
{
    auto& uiStyle = getStyle();
    ScriptListModel::refresh();

    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    // The editor keeps references to the document and the tokeniser, so both are members declared
    // before it and outlive it.
    codeEditor = std::make_unique<juce::CodeEditorComponent> (document, &tokeniser);
    addAndMakeVisible (*codeEditor);

    outputPane = addTextEditor ({}, (float) uiStyle.unitSize, outputTooltip, false, true, juce::Colours::white,
                                juce::Colour (paneTextColour));

    applyButton = addButton (this, "Apply", "Apply your changes");
    interfaceButton = addButton (this, "Interface",
                                 "This will show the user interface that is automatically created from Midi Machines");
    scriptButton = addButton (this, "Script", "Create or modify Midi Machines.");

    // One radio group keeps Interface and Script exclusive, which is why updateView() needs to
    // read the state of only one of them.
    for (auto* button : { interfaceButton.get(), scriptButton.get() })
    {
        button->setRadioGroupId (viewRadioGroup);
        button->setClickingTogglesState (true);
    }

    scriptList.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    scriptList.setModel (this);
    addAndMakeVisible (scriptList);

    newButton = addButton (this, "New", "Create a new MIDI Machine");
    renameButton = addButton (this, "Rename", "Rename selected MIDI Machine");
    deleteButton = addButton (this, "Delete", "Delete selected MIDI Machine");

    nameLabel = addLabel ({}, {});
    nameLabel->setColour (juce::Label::textColourId, uiStyle.palette[pageMarkPaletteIndex]);
    descriptionLabel = addLabel ({}, {});
    descriptionLabel->setFont (uiStyle.optima);

    linkButton = addHyperlink (nullptr, {}, "Get more information about this MIDI Machine");

    renameEditor = addTextEditor ({}, (float) renameFontHeight, "Rename your Lua File", true, false,
                                  juce::Colours::white, juce::Colour (paneTextColour));
    renameEditor->addListener (this);
    renameEditor->setVisible (false);

    keyboard =
        std::make_unique<CorvMidiKeyboardComponent> (uiStyle, CorvMidiKeyboardComponent::Orientation::horizontal);
    addAndMakeVisible (*keyboard);
    keyboardLink = std::make_unique<KeyboardEngineLink> (context, *keyboard);

    // Turned on synchronously and this late because the click handler runs updateView(), which
    // uses the code editor, the output pane and the Apply button without null checks.
    scriptButton->setToggleState (true, juce::sendNotificationSync);
    startTimer (timerIntervalMs);
}

// Stops the timer first so that no tick reaches a half-dismantled page, then saves while the
// document and the pane for an error message still exist. The table lets go of its model, which is
// this object, and the keyboard link goes before the keyboard it was given.
LuaEditorAbstractMode::~LuaEditorAbstractMode()
{
    stopTimer();
    saveOpenScript();
    renameEditor->removeListener (this);
    scriptList.setModel (nullptr);
    keyboardLink.reset();
    interfaceView.reset();
    codeEditor.reset();
}

// Keeps a plain pointer and does no more than add the button to the row: the caller owns it, makes
// it visible, and must keep it alive for as long as resized() can run. It gets its place at the
// next resized().
void LuaEditorAbstractMode::addExtraButton (juce::Button& button)
{
    extraButtons.push_back (&button);
}

//==============================================================================
void LuaEditorAbstractMode::resized()
{
    SectionComponent::resized();

    namespace L = ScriptPageLayout;
    auto& uiStyle = getStyle();
    const auto uf = (float) uiStyle.unitSize;
    // The measures are filled in order of need: the column width and keyboard height before any
    // bounds are computed, the code editor's bottom only once the editor has been placed.
    auto m = UnitLayout::measuresOf (uiStyle.unitSize, getWidth(), getHeight());
    m[L::column] = L::columnsSpan.pixels (m) / columnsAcross;
    m[L::keyboardHeight] = keyboard != nullptr ? L::keyboardRows.pixels (m) : 0;

    auto codeFont = uiStyle.optima.withHeight (codeFontUnits * uf);
    codeFont.setTypefaceName (juce::Font::getDefaultMonospacedFontName());
    codeEditor->setFont (codeFont);
    outputPane->applyFontToAllText (uiStyle.optima.withHeight (paneFontUnits * uf));

    closeButton.setBounds (L::closeButton.bounds (m));
    descriptionLabel->setBounds (L::description.bounds (m));
    nameLabel->setBounds (L::name.bounds (m));
    renameEditor->setBounds (L::renameField.bounds (m));

    // The fixed buttons come first and those of a subclass follow in the order they were added.
    std::vector<juce::Button*> row { interfaceButton.get(), scriptButton.get(), applyButton.get() };
    row.insert (row.end(), extraButtons.begin(), extraButtons.end());
    const auto firstButton = L::firstButton.bounds (m);
    const int buttonStep = L::buttonStep.pixels (m);

    // With W = 1210 and u = 60 the first button is at x = 20 + 10 + 275 = 305 and the step is 110
    // + 10, so the next ones are at 425 and 545.
    for (size_t i = 0; i < row.size(); ++i)
        row[i]->setBounds (firstButton.translated ((int) i * buttonStep, 0));

    linkButton->setBounds (L::link.bounds (m));
    codeEditor->setBounds (L::codeEditor.bounds (m));

    if (interfaceView != nullptr)
        interfaceView->setBounds (L::interfaceView.bounds (m));

    renameButton->setBounds (L::renameButton.bounds (m));
    newButton->setBounds (L::newButton.bounds (m));
    deleteButton->setBounds (L::deleteButton.bounds (m));

    const int listWidth = L::scriptList.w.pixels (m);
    // A fresh header at each resize gives the single column the list's new width, which is also
    // its minimum; -1 sets no maximum. The table takes ownership and deletes the header it had.
    auto* header = new juce::TableHeaderComponent();
    header->addColumn (filesColumnName, filesColumnId, listWidth, listWidth, -1, listColumnFlags);
    scriptList.setHeader (std::unique_ptr<juce::TableHeaderComponent> (header));
    // The row height is held at 1 or more, even where a tiny unit size would round it to nothing.
    scriptList.setRowHeight (juce::jmax (1, L::listRow.pixels (m)));
    scriptList.setHeaderHeight (L::listHeader.pixels (m));
    scriptList.setBounds (L::scriptList.bounds (m));

    // The console hangs from the code editor's real bottom edge, so this must follow the editor's
    // setBounds() and come before the console's.
    m[L::codeBottom] = codeEditor->getBottom();
    outputPane->setBounds (L::console.bounds (m));

    if (keyboard != nullptr)
        keyboard->setBounds (L::keyboard.bounds (m));
}

void LuaEditorAbstractMode::update()
{
    // There is no interface view before the first loadScript() with a processor, nor after
    // setProcessor() was given null.
    if (interfaceView != nullptr)
        interfaceView->update();
}

void LuaEditorAbstractMode::updateView()
{
    const bool on = scriptButton->getToggleState();
    codeEditor->setVisible (on);
    outputPane->setVisible (on);
    // Apply saves and reloads the text, so it is available only while the text is on view.
    applyButton->setEnabled (on);

    if (interfaceView != nullptr)
        interfaceView->setVisible (! on);
}

//==============================================================================
bool LuaEditorAbstractMode::getNextOutputLine (juce::String&)
{
    // Ends the drain loop in timerCallback() at once, so without an override the pane shows only
    // what showOutput() is given.
    return false;
}

// Drains the waiting lines into a ring and shows them newest first. An override of
// getNextOutputLine() has to return false once its queue is empty, or the loop would not end.
void LuaEditorAbstractMode::timerCallback()
{
    bool arrived = false;

    for (juce::String line; getNextOutputLine (line);)
    {
        // The count keeps growing and its remainder picks the slot, so a new line replaces the
        // oldest. After 8 lines in 6 slots, the seventh and eighth lie in slots 0 and 1.
        outputLines[(size_t) (outputLineCount % numConsoleLines)] = withoutColourWord (line);
        ++outputLineCount;
        arrived = true;
    }

    // Without new lines the pane is left alone, so a message from showOutput() stays readable
    // until the script prints again.
    if (! arrived)
        return;

    juce::StringArray shown;

    // Walks back from the newest line: with a count of 8 it reads slots 1, 0, 5, 4, 3 and 2. While
    // fewer than 6 lines have come, the smaller count keeps it off unused slots.
    for (int i = 1; i <= juce::jmin (numConsoleLines, outputLineCount); ++i)
        shown.add (outputLines[(size_t) ((outputLineCount - i) % numConsoleLines)]);

    const auto text = shown.joinIntoString ("\n");

    // The joined text is empty only when a single line has come so far and it is blank; two blank
    // lines already give a line break.
    if (text.isNotEmpty())
        showOutput (text);
}

void LuaEditorAbstractMode::showOutput (const juce::String& text)
{
    // Replaces the whole text of the pane without adding to the ring, so the next console line
    // wipes the message out.
    outputPane->setText (text, true);
}

//==============================================================================
bool LuaEditorAbstractMode::saveOpenScript()
{
    // True also means there was nothing to do: no script is open, or the file exists and the text
    // is unchanged. A file that has vanished is written again even from unchanged text.
    if (currentScript == juce::File() || (currentScript.existsAsFile() && ! document.hasChangedSinceSavePoint()))
        return true;

    juce::String error;

    if (! ScriptFiles::save (currentScript, document.getAllContent(), error))
    {
        showOutput ("Could not save " + displayName (currentScript) + ": " + error);
        main.showInfoBox ("Error", "Could not save " + currentScript.getFullPathName() + ": " + error);
        return false;
    }

    // Set only after a successful write, so text that could not be saved still counts as changed
    // and the next call tries again.
    document.setSavePoint();
    return true;
}

//==============================================================================
void LuaEditorAbstractMode::openScript (const juce::File& newScript, const juce::File& previousScript)
{
    // An empty previous script skips the save, which is how deleteOpenScript() opens the next
    // file.
    if (previousScript != juce::File() && ! saveOpenScript())
        return; // the editor keeps the text that could not be saved

    juce::String text, error;

    if (! ScriptFiles::read (newScript, text, error))
    {
        // The document has not been touched yet, so the previous script stays open and the
        // highlight goes back to its row.
        currentScript = previousScript;
        showOutput ("Could not open " + displayName (newScript) + ": " + error);
        const int row = indexOf (currentScript);
        scriptList.selectRow (row, false, true);
        return;
    }

    currentScript = newScript;
    // Replacing the content counts as an edit. Clearing the history afterwards keeps undo from
    // bringing back the previous script's text under the new file's name, and the save point makes
    // the new text count as unchanged.
    document.replaceAllContent (text);
    document.clearUndoHistory();
    document.setSavePoint();
    codeEditor->moveCaretToTop (false);

    if (const int row = indexOf (newScript); row >= 0)
        scriptList.selectRow (row, false, true);
    else
        scriptList.deselectAllRows();

    loadScript (newScript, newScript.getFileNameWithoutExtension(), {}, {});
}

void LuaEditorAbstractMode::scriptSelected (const juce::File& newScript, const juce::File& previousScript)
{
    openScript (newScript, previousScript);
}

// Reads the folder and updates the table before looking up the row, because a file just created or
// renamed is not in the old list and the old row numbers may have shifted.
void LuaEditorAbstractMode::selectScript (const juce::File& script)
{
    ScriptListModel::refresh();
    scriptList.updateContent();
    const int row = indexOf (script);
    selectRow (row);

    if (row >= 0)
        scriptList.selectRow (row, false, true);
    else
        scriptList.deselectAllRows();

    repaint();
}

// A new machine does not replace the view at once: the existing one stays until loadScript()
// builds another. Null removes it immediately.
void LuaEditorAbstractMode::setProcessor (VSTHostProcessor::Ptr machine)
{
    processor = std::move (machine);

    if (processor == nullptr && interfaceView != nullptr)
    {
        removeChildComponent (interfaceView.get());
        interfaceView.reset();
    }
}

void LuaEditorAbstractMode::loadScript (const juce::File&, const juce::String& name, const juce::String& description,
                                        const juce::String& link)
{
    if (processor == nullptr)
        return;

    // The handler called here hides the rename field before it renames, so when the renamed script
    // comes through loadScript() again this branch is not taken a second time.
    if (renameEditor->isVisible())
    {
        textEditorReturnKeyPressed (*renameEditor);
        return;
    }

    // Built anew for each load because the view is tied to the processor it is constructed with;
    // the assignment destroys the one before.
    interfaceView = std::make_unique<VSTEditorViewport> (main, 0, processor);
    addAndMakeVisible (*interfaceView);

    nameLabel->setText (name, juce::dontSendNotification);
    descriptionLabel->setText (description, juce::dontSendNotification);
    linkButton->setButtonText (link);
    linkButton->setURL (juce::URL (link));
    linkButton->setTooltip (link);

    // The new view has no bounds until the page is laid out, and it was just made visible, so
    // updateView() must hide it again if Script is the chosen view.
    resized();
    updateView();
}

//==============================================================================
void LuaEditorAbstractMode::buttonClicked (juce::Button* button)
{
    if (button == scriptButton.get() || button == interfaceButton.get())
    {
        updateView();
    }
    else if (button == applyButton.get())
    {
        // A script that could not be written is not loaded; saveOpenScript() has already reported
        // why.
        if (saveOpenScript())
            loadScript (currentScript, currentScript.getFileNameWithoutExtension(), {}, {});
    }
    else if (button == newButton.get())
    {
        selectScript (createNewScript());
    }
    else if (button == renameButton.get())
    {
        if (currentScript == juce::File())
            return;

        renameEditor->setText (displayName (currentScript), false);
        // The field must be visible before it can take the keyboard focus.
        renameEditor->setVisible (true);
        renameEditor->grabKeyboardFocus();
    }
    else if (button == deleteButton.get())
    {
        if (currentScript == juce::File())
            deleteOpenScript();
        else
            main.showMessageBox ("Delete", "Delete the MIDI Machine \"" + displayName (currentScript) + "\"?",
                                 deleteDialogId, this);
    }
    else if (button == &closeButton)
    {
        main.closePage (*this); // deletes the page: nothing may follow
    }
}

void LuaEditorAbstractMode::dialogFinished (int dialogId, int result)
{
    if (dialogId == deleteDialogId && result == firstButtonResult)
        deleteOpenScript();
}

void LuaEditorAbstractMode::deleteOpenScript()
{
    // If the file cannot be deleted, the script stays open with its text and nothing else changes.
    if (currentScript != juce::File() && ! currentScript.deleteFile())
    {
        showOutput ("Could not delete " + displayName (currentScript));
        return;
    }

    // Its sub-folders go with it once empty, as a deleted patch's do.
    if (currentScript != juce::File())
        EmptiedFolders::remove (scriptsFolder, currentScript);

    // Emptied before anything is selected: saveOpenScript() writes a missing file again, so the
    // deleted script would otherwise reappear.
    currentScript = juce::File();
    document.setSavePoint();
    ScriptListModel::refresh();
    selectScript ({});

    if (! getScripts().isEmpty())
        openScript (getScripts().getFirst(), {});
}

//==============================================================================
void LuaEditorAbstractMode::renameOpenScript (const juce::String& newName)
{
    // Hands over the editor's text rather than the file's, so unsaved edits go along into the
    // renamed file.
    const auto result = ScriptRename::rename (scriptsFolder, currentScript, document.getAllContent(), newName);

    // A refusal is said where the user sees it: in the console, or in a box when the interface view
    // hides the console.
    if (result.problem.isNotEmpty())
    {
        showOutput (result.problem);

        if (! outputPane->isVisible())
            main.showInfoBox (renameRefusedTitle, result.problem);

        return;
    }

    if (result.renamed == currentScript)
        return;

    // The old name must be forgotten before the new file is selected, or the save made on
    // switching would create the old file again.
    currentScript = juce::File();
    document.setSavePoint();

    if (result.note.isNotEmpty())
        showOutput (result.note);

    ScriptListModel::refresh();
    selectScript (result.renamed);
}

void LuaEditorAbstractMode::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor != renameEditor.get())
        return;

    // Hidden before the rename starts because loadScript() takes a visible field for a rename
    // still pending. An empty name just closes the field.
    renameEditor->setVisible (false);

    if (currentScript != juce::File() && renameEditor->getText().isNotEmpty())
        renameOpenScript (renameEditor->getText());
}

void LuaEditorAbstractMode::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    // The typed name needs no clearing, since the Rename button fills in the current name each
    // time it shows the field.
    if (&editor == renameEditor.get())
        renameEditor->setVisible (false);
}

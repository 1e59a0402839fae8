#pragma once

// A file parameter in the parameter grid, three cells wide: a path field, under it a list of the
// entries of the folder the path names (or of the folder of the file it names, that file
// selected), and the parameter's name. Every edit of the field goes to the module at once
// (VSTHostProcessor::setParameterText); the list follows only paths beginning with "~" or "/".
// Picking a folder in the list moves the field into it, picking a file puts its path into the
// field. A program change puts the module's text into the field, announced like an edit.
//
// Message thread only.

#include "ui/editors/ParameterWidget.h"
#include "ui/toolkit/CorvList.h"

#include <memory>

class MainWindow;

class ParameterFileBrowser : public ParameterWidget,
                             public juce::TextEditor::Listener,
                             public CorvListListener
{
public:
    static constexpr int widthInCells = 3;

    /** The list's popup title. */
    static const juce::String listName;

    /** Fixed places, whatever the cell's size: the field, the list below it and the name below that. */
    static constexpr int fieldX = 12;
    static constexpr int fieldY = 8;
    static constexpr int fieldWidth = 276;
    static constexpr int fieldHeight = 24;
    static constexpr int rowGap = 6;
    static constexpr int nameWidth = 300;
    static constexpr int nameHeight = 15;
    static constexpr juce::uint32 nameColour = 0xffececec;

    /** The main window hears the list's popup and must outlive the widget. The field takes the
        module's text, announced later on this thread like an edit. */
    ParameterFileBrowser (MainWindow& main, VSTHostProcessor::Ptr processor, int index);
    ~ParameterFileBrowser() override;

    int getWidthInCells() const override { return widthInCells; }

    /** The field takes the module's text, with a change notification. */
    void refreshValue() override;

    /** Hands the text to the module; for a path from "~" or "/", lists its folder (its own entries
        for a folder, its parent's with it selected for a file, none when it does not exist). */
    void textEditorTextChanged (juce::TextEditor& editor) override;

    /** The picked name as a child of the field's path, else as its sibling, goes into the field;
        a name that is neither changes nothing. */
    void listChanged (CorvList& list) override;

    juce::TextEditor& getPathEditor() const noexcept { return *pathEditor; }
    CorvList& getFileList() const noexcept { return *fileList; }
    juce::Label& getNameLabel() const noexcept { return *nameLabel; }

private:
    void listFolderOf (const juce::String& path);

    std::unique_ptr<juce::TextEditor> pathEditor;
    std::unique_ptr<CorvList> fileList;
    std::unique_ptr<juce::Label> nameLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterFileBrowser)
};

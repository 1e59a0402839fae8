#include "ui/editors/ParameterFileBrowser.h"

#include "ui/toolkit/MainWindow.h"

const juce::String ParameterFileBrowser::listName { "Select File" };

namespace
{
/** Paths the list follows begin with one of these: the home folder or the root. */
bool isListedPath (const juce::String& text)
{
    return text.startsWithChar ('~') || text.startsWithChar ('/');
}
} // namespace

ParameterFileBrowser::ParameterFileBrowser (MainWindow& main, VSTHostProcessor::Ptr processorToUse, int indexToUse)
    : ParameterWidget (main.getStyle(), std::move (processorToUse), indexToUse)
{
    pathEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*pathEditor);
    pathEditor->addListener (this);

    fileList = std::make_unique<CorvList> (main, listName, false, false);
    addAndMakeVisible (*fileList);
    fileList->addListener (this);

    pathEditor->setBounds (fieldX, fieldY, fieldWidth, fieldHeight);
    fileList->setBounds (fieldX, pathEditor->getBottom() + rowGap, fieldWidth, fieldHeight);

    nameLabel = addLabel (displayName (getProcessor().getParameterName (getIndex())), {}, labelFontName);
    nameLabel->setBounds (0, fileList->getBottom() + rowGap, nameWidth, nameHeight);
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setColour (juce::Label::textColourId, juce::Colour (nameColour));

    refreshValue();
}

ParameterFileBrowser::~ParameterFileBrowser()
{
    fileList->removeListener (this);
    pathEditor->removeListener (this);
}

void ParameterFileBrowser::refreshValue()
{
    pathEditor->setText (getProcessor().getParameterText (getIndex()), juce::sendNotification);
}

void ParameterFileBrowser::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor != pathEditor.get())
        return;

    const auto text = pathEditor->getText();
    getProcessor().setParameterText (getIndex(), text);

    if (isListedPath (text))
        listFolderOf (text);
}

void ParameterFileBrowser::listFolderOf (const juce::String& path)
{
    fileList->clearItems();
    fileList->setSelectedIndex (-1, false);
    fileList->setDisplayedText ({});

    const auto typed = juce::File::getCurrentWorkingDirectory().getChildFile (path);

    if (! typed.exists())
        return;

    const auto folder = typed.isDirectory() ? typed : typed.getParentDirectory();
    // Hidden entries too, in the order the file system gives them.
    const auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    const auto typedName = typed.getFileName();

    for (int i = 0; i < entries.size(); ++i)
        fileList->addItem (entries[i].getFileName(), i + 1);

    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].getFileName() == typedName)
            fileList->selectItemWithId (i + 1, false);
}

void ParameterFileBrowser::listChanged (CorvList& list)
{
    if (&list != fileList.get())
        return;

    const int selected = fileList->getSelectedIndex();
    const auto name =
        selected >= 0 && selected < fileList->getNumItems() ? fileList->getItem (selected).name : juce::String();
    const auto current = juce::File::getCurrentWorkingDirectory().getChildFile (pathEditor->getText());
    const auto child = current.getChildFile (name);
    const auto sibling = current.getSiblingFile (name);

    if (name.isNotEmpty() && child.exists())
        pathEditor->setText (child.getFullPathName(), juce::sendNotification);
    else if (name.isNotEmpty() && sibling.exists())
        pathEditor->setText (sibling.getFullPathName(), juce::sendNotification);
}

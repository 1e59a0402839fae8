#pragma once

// A main window of a given size and row height for tests of components that look for the window
// that shows them (MainWindow::findFor): it shows nothing and records how often a dialog was closed,
// the last dialog and the info boxes' titles, and which help overlay it was handed.
//
// Message thread only.

#include "ui/toolkit/MainWindow.h"

#include <memory>

namespace fixtures
{
class FakeMainWindow : public MainWindow
{
public:
    FakeMainWindow (UiStyle& style, int width, int height, int rows)
        : MainWindow (style),
          rowHeight (rows)
    {
        setSize (width, height);
    }

    int getRowHeight() const override { return rowHeight; }
    void showDialog (const juce::String& title, std::unique_ptr<juce::Component> content, const juce::String&, bool,
                     juce::Colour, float) override
    {
        dialogTitle = title;
        dialog = std::move (content);
    }
    void showInfoBox (const juce::String& title, const juce::String& text) override
    {
        infoBoxes.add (title);
        infoTexts.add (text);
    }
    void showMessageBox (const juce::String&, const juce::String&, int, DialogListener2*) override {}
    void closeDialog() override { ++closes; }
    bool showPage (std::unique_ptr<CorvComponent>, bool) override { return false; }
    void closePage (CorvComponent&) override {}
    void showHelpOverlay (std::unique_ptr<CorvComponent> overlay) override
    {
        helpOverlay = std::move (overlay);

        if (helpOverlay != nullptr)
            addAndMakeVisible (*helpOverlay);
    }
    void closeSecondaryPage() override { helpOverlay.reset(); }
    void refresh() override {}
    void handleListSelection (CorvList&) override {}

    int rowHeight;
    int closes = 0;
    juce::String dialogTitle; // the last dialog shown, kept with its content
    std::unique_ptr<juce::Component> dialog;
    juce::StringArray infoBoxes; // titles, in order
    juce::StringArray infoTexts; // their texts
    std::unique_ptr<CorvComponent> helpOverlay;
};
} // namespace fixtures

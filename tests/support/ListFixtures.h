#pragma once

// For tests of lists and their popups: a main window that keeps the dialog it is asked to show
// and counts its refreshes and list selections, a rack slot holding a module or none, and mouse
// events made for a component without a window.
//
// Message thread only (the test's thread).

#include "model/SlotEditorWindow.h"
#include "ui/toolkit/MainWindow.h"

#include <memory>

namespace fixtures
{
class RecordingMainWindow : public MainWindow
{
public:
    explicit RecordingMainWindow (UiStyle& style)
        : MainWindow (style)
    {
        setSize (1000, 667);
    }

    int getRowHeight() const override { return getStyle().unitSize; }

    void showDialog (const juce::String& title, std::unique_ptr<juce::Component> content,
                     const juce::String& buttonText, bool closes, juce::Colour background, float factor) override
    {
        ++dialogsShown;
        dialogTitle = title;
        dialog = std::move (content);
        dialogButton = buttonText;
        closesOnClick = closes;
        dialogColour = background;
        heightFactor = factor;
    }

    void showInfoBox (const juce::String& title, const juce::String& text) override
    {
        infoBoxes.add (title + ": " + text);
    }
    void showMessageBox (const juce::String&, const juce::String&, int, DialogListener2*) override {}
    void closeDialog() override { dialog.reset(); }
    bool showPage (std::unique_ptr<CorvComponent>, bool) override { return false; }
    void closePage (CorvComponent&) override {}
    void showHelpOverlay (std::unique_ptr<CorvComponent>) override {}
    void closeSecondaryPage() override {}
    void refresh() override { ++refreshes; }

    void handleListSelection (CorvList&) override
    {
        ++listSelections;
        closeDialog();
        refresh();
    }

    std::unique_ptr<juce::Component> dialog;
    juce::String dialogTitle, dialogButton;
    juce::Colour dialogColour;
    bool closesOnClick = false;
    float heightFactor = 0.0f;
    int dialogsShown = 0, refreshes = 0, listSelections = 0;
    juce::StringArray infoBoxes; // "title: text" of every info box, in order
};

/** A rack slot that holds the module it is given, or none. */
class FakeSlotHolder : public SlotEditorHolder
{
public:
    VSTHostProcessor::Ptr getInstance() const override { return module; }
    int getWindowX() const noexcept override { return 0; }
    int getWindowY() const noexcept override { return 0; }
    void setWindowPosition (int, int) noexcept override {}
    void closeEditor() override {}

    VSTHostProcessor::Ptr module;
};

/** A mouse event at a point of the component, as if the pointer were there. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<int> position,
                                      juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position.toFloat(), now,
                             1, false);
}
} // namespace fixtures

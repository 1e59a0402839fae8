#pragma once

// The editor of a cabinet (EditorKind::cabinet), named "Impulse Response" until it shows its
// module's name: two views, the current cabinet over "Random" and "Similar" and the reference
// cabinet over "Set Reference". "Random" puts a cabinet of a fresh random id into the slot;
// "Similar" searches for a cabinet near the reference on a background job (CabinetSearchJob) and,
// back on this thread, puts it into the slot only while the slot still holds the cabinet the
// search began from; "Set Reference" makes the current cabinet the reference. "Random" and
// "Similar" are disabled while a search runs. A search ends early when the slot's module changes
// (seen on the main window's tick) or the editor is deleted, which waits for the job one batch at
// most. Opening the editor makes the loaded cabinet the reference, in identity and picture.
//
// Every new cabinet is built and prepared here before the slot gets it (ui/bridge/CabinetSlot);
// the editor and the rack's panel follow it at once, and the main window refreshes.
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"

#include <cstdint>
#include <memory>

class CabinetComponent;
class CabinetSearchJob;
class CorvButton;

class ImpulseEditorComponent : public ProcessorEditor,
                               private juce::Button::Listener
{
public:
    static const juce::String editorName;
    static const juce::String currentTitle;
    static const juce::String referenceTitle;
    static const juce::String similarText;
    static const juce::String similarTooltip;
    static const juce::String randomText;
    static const juce::String randomTooltip;
    static const juce::String setReferenceText;
    static const juce::String setReferenceTooltip;

    /** The editor of the cabinet in the rack slot; without a module it has no views and no
        buttons. The context and the main window must outlive it. */
    ImpulseEditorComponent (UiContext& context, MainWindow& main, int slot);

    /** Stops a running search first (CabinetSearchJob's bounded wait). */
    ~ImpulseEditorComponent() override;

    /** With u the unit size, w the width, d = int (0.4u), e = w - 2d, f = int (0.6e) and
        y = int (2 (u/6) + 1.5u): the current view (d, y, e, f), "Random" and "Similar" side by side
        u/6 below it, the reference view u + 4 (u/6) below them, "Set Reference" u/6 below that. */
    void resized() override;

    /** 6u, whatever the height. */
    int getPreferredWidth (int height) override;

    /** Ends a search whose cabinet left the slot. */
    void update() override;

    /** The slot's cabinet: its identity (CabinetSlot::identityOf). */
    juce::String getCabinetIdentity();

    /** Shows the slot's cabinet: its name and its picture in the current view. Nothing when the
        slot holds no convolver. */
    void refreshFromModule();

    /** id not 0: a cabinet of that id replaces the slot's. 0: a search near the reference starts
        (nothing with an empty reference, or while one runs). */
    void generateCabinet (int64_t id);

    /** Whether a search runs; its job (null when none), for tests that wait for it. */
    bool isSearching() const noexcept { return search != nullptr; }
    CabinetSearchJob* getSearch() const noexcept { return search.get(); }

    const juce::String& getReferenceIdentity() const noexcept { return referenceIdentity; }
    CabinetComponent* getCurrentView() const noexcept { return currentView.get(); }
    CabinetComponent* getReferenceView() const noexcept { return referenceView.get(); }
    CorvButton* getRandomButton() const noexcept { return randomButton.get(); }
    CorvButton* getSimilarButton() const noexcept { return similarButton.get(); }
    CorvButton* getSetReferenceButton() const noexcept { return setReferenceButton.get(); }

private:
    void buttonClicked (juce::Button* button) override;

    /** The search's answer, on this thread. */
    void searchFinished (int64_t id);
    void cancelSearch();

    /** Follows a cabinet the editor put into the slot and refreshes the main window. */
    void adopt (VSTHostProcessor::Ptr cabinet);
    void setMiningEnabled (bool enabled);
    void takeReference();

    std::unique_ptr<CorvButton> setReferenceButton, randomButton, similarButton;
    std::unique_ptr<CabinetComponent> currentView, referenceView;
    juce::String referenceIdentity;
    std::unique_ptr<CabinetSearchJob> search;
    VSTHostProcessor::Ptr searchStartedFrom; // the slot's module when the running search began

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImpulseEditorComponent)
};

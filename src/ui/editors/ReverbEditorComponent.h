#pragma once

// The editor of the built-in reverb (EditorKind::reverb): the generic module editor's name,
// program list and parameter grid, the "Generate" button, and under it a picture of the reverb's
// response titled "Reverberation". The reverb's setting knobs and programs only ask for a new
// response (the module's requested id); once no mouse button is held the editor builds a reverb
// for it, prepares it and puts it into the slot in place of the old one, and "Generate" does the
// same with a new random variation of the same settings. After such a rebuild the editor, its grid
// and the rack's panel follow the new module at once, and the main window refreshes.
//
// What it reads of the reverb comes through ui/bridge/ReverbSlot. The editor's update (the module
// details area's beat) looks for a pending response; only while one waits does a 50 ms timer look
// for the mouse button's release and build it (applyPendingResponse(), which tests call
// directly), stopping once nothing waits.
//
// Message thread only.

#include "ui/editors/AudioProcessorEditorMode2.h"

#include <cstdint>
#include <memory>

class CorvButton;

class ReverbEditorComponent : public AudioProcessorEditorMode2,
                              private juce::Button::Listener,
                              private juce::Timer
{
public:
    static const juce::String generateText;
    static const juce::String generateTooltip;
    static const juce::String pictureTitle;

    /** The title's colour over the picture. */
    static constexpr juce::uint32 titleColour = 0xff808080;

    /** How often the editor looks for a pending response. */
    static constexpr int pendingCheckIntervalMs = 50;

    /** The editor of the reverb in the rack slot; the context and the main window must outlive it. */
    ReverbEditorComponent (UiContext& context, MainWindow& main, int slot);
    ~ReverbEditorComponent() override;

    void paint (juce::Graphics& g) override;

    /** With u the unit size, b = u/6 and w the width: the program list on the band, the grid at
        (b, int (2.5u), w - 2b, 4u), "Generate" at (w - 3u - b, 7u, 3u, u). */
    void resized() override;

    /** 12 (u + u/6), whatever the height. */
    int getPreferredWidth (int height) override;

    /** "Generate" and the picture keep their sizes: a narrower panel shows the editor scaled. */
    bool fitsAnyWidth() const noexcept override { return false; }

    /** The grid's update; starts the timer when a response waits. */
    void update() override;

    /** Whether the timer that waits for the mouse button runs. */
    bool isWaitingToRebuild() const { return isTimerRunning(); }

    /** Shows the slot's reverb: its name, the program its room size falls in (without
        notification), the grid's values and the picture. Nothing when the slot holds no reverb. */
    void refreshFromModule();

    /** Replaces the slot's reverb by a new one with the settings of its requested id and the
        variation's low bits, then the grid and the panel follow it and the main window refreshes.
        Nothing when the slot holds no reverb. */
    void rebuildReverb (uint64_t variation);

    /** The timer's work: unless a mouse button is down, a reverb asked for another response is
        rebuilt for it and shown, and the timer stops once no response waits. */
    void applyPendingResponse (bool mouseButtonDown);

    CorvButton* getGenerateButton() const noexcept { return generateButton.get(); }
    const juce::Image& getPicture() const noexcept { return picture; }

private:
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    std::unique_ptr<CorvButton> generateButton;
    juce::Image picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEditorComponent)
};

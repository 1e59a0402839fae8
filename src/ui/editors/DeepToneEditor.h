#pragma once

// The editor of the tool module "Frequency Response", titled "Deep Tone Editor": a "capture"
// button at the right end of the header band, lit while the capture runs, that starts and stops
// the measurement of the rack's frequency response (the player sends an impulse through the rack
// every 4096 samples in place of the input, and the output is silent meanwhile), and below the
// header band the measured response (FreqResponseComponent).
//
// The capture belongs to the player, so a rebuilt editor shows the running capture at once and
// its first click stops it; but it never outlives its display: the editor counts itself in with
// the context's ResponseCaptureWatch, which stops the capture when the last editor goes and no
// rebuild brings one back, and the view stops it when the tool module leaves the tool slot.
//
// Reads: the context's player (the capture). Message thread only.

#include "ui/editors/FreqResponseComponent.h"
#include "ui/editors/Visualization.h"

#include <memory>

class DeepToneEditor : public Visualization,
                       public juce::Button::Listener
{
public:
    static const juce::String displayName;
    static const juce::String captureText;

    /** The width the editor asks for, whatever its height. */
    static constexpr int preferredWidth = 500;

    DeepToneEditor (UiContext& context, MainWindow& main);
    ~DeepToneEditor() override;

    /** The program list as the base places it; the view at (0, 2u, w, h - 2u) and the button at
        (w - 209, 10, 199, u), in an editor narrower than 418 the band's right half less 10. */
    void resized() override;

    int getPreferredWidth (int height) override;

    /** Each click toggles the capture. */
    void buttonClicked (juce::Button* button) override;

    /** The main window's tick: the button follows the capture, however it started or stopped. */
    void update() override;

    juce::Button& getCaptureButton() noexcept { return *captureButton; }
    FreqResponseComponent& getResponseView() noexcept { return *responseView; }

private:
    void showCaptureState();

    std::unique_ptr<CorvButton> captureButton;
    std::unique_ptr<FreqResponseComponent> responseView;

    JUCE_DECLARE_NON_COPYABLE (DeepToneEditor)
};

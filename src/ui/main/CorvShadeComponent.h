#pragma once

// The dark layer over the whole main window that stands directly behind the box in front (a
// dialog or message box) while one is shown: black at 60 % opacity. A click on it closes the
// topmost box when the box allows it (info boxes and most dialogs do, questions do not).
// Message thread only.

#include "ui/toolkit/MainWindow.h"

class CorvShadeComponent : public juce::Component
{
public:
    static constexpr float defaultOpacity = 0.6f;

    /** The window is not owned; it owns the shade. */
    explicit CorvShadeComponent (MainWindow& mainWindow);

    void paint (juce::Graphics& g) override;

    /** Closes the topmost box of the window when the shade closes on a click. */
    void mouseDown (const juce::MouseEvent& event) override;

    bool closesOnClick() const noexcept { return closeOnClick; }
    void setClosesOnClick (bool shouldClose) noexcept { closeOnClick = shouldClose; }

    float getOpacity() const noexcept { return opacity; }

private:
    MainWindow& main;
    const float opacity = defaultOpacity;
    bool closeOnClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvShadeComponent)
};

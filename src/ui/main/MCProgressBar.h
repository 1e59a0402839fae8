#pragma once

// The updates page's download bar: a grey outline (one pixel) around the whole bar, filled in the
// same grey from the left edge to the share of the width the progress gives, rounded to the
// nearest pixel. The progress moves only in steps of at least minimumStep, so that the bar
// repaints in a few visible jumps rather than in every report.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class MCProgressBar : public juce::Component
{
public:
    static inline const juce::Colour barColour { 0xff808080 };
    static constexpr float outlineThickness = 1.0f;
    static constexpr float minimumStep = 0.05f;

    MCProgressBar();
    ~MCProgressBar() override;

    /** A download's progress report: the bar takes the fraction (at most 1) when it
        differs from the progress shown by minimumStep or more; a negative report (the server
        gave no length) or one that is not a number is ignored. Repaints on every report. */
    void showProgress (float fraction);

    /** The progress shown, 0 to 1; 0 until the first report. */
    float getProgress() const noexcept { return progress; }

    /** The filled width in pixels, floor (W x progress + 0.5). */
    int getFilledWidth() const noexcept { return filledWidth; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    float progress = 0.0f;
    int filledWidth = 0;

    void updateFilledWidth();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MCProgressBar)
};

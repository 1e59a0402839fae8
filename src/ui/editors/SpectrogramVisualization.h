#pragma once

// The display of a tool module whose editor is the spectrogram: a scrolling period-domain picture.
// With each engine display frame it reads the newest samples the tool slot's module offers
// (readSamples()) and measures, for every period length from 2 to 511 samples, how strongly they
// correlate with a cosine of that period; row p of the next column of a 512 x 512 image takes a
// colour whose hue cycles and whose brightness grows with that energy. The column moves one step
// per frame and starts again at the left after 512. A module that offers no samples leaves the
// picture as it is (black, from the start) and costs nothing. The image is repainted every 66 ms
// while the display is visible.
//
// Reads: the tool slot's module (readSamples()). Message thread only.

#include "ui/editors/Visualization.h"

#include <array>

class SpectrogramVisualization : public Visualization,
                                 private juce::Timer
{
public:
    static const juce::String displayName;

    static constexpr int imageSize = 512;
    static constexpr int numSamples = 3072;
    static constexpr int shortestPeriod = 2;
    static constexpr int repaintIntervalMs = 66;

    SpectrogramVisualization (UiContext& context, MainWindow& main);
    ~SpectrogramVisualization() override;

    /** The image at (0, 0), unscaled. */
    void paint (juce::Graphics& g) override;

    /** Square: the height. */
    int getPreferredWidth (int height) override;

    /** Reads the module's samples and, when it offers them, computes one column. */
    void frameReady (const TarvexFrame& frame) override;

    /** Writes the column of these samples (at least 2,445 of them are read) into the image at
        the current column and moves on. */
    void computeColumn (const float* samples);

    /** The energy of a cosine of period p (2 to 511) in the samples. */
    static float periodEnergy (const float* samples, int period) noexcept;

    /** Repaints while visible; the timer's call, open to a test's clock. */
    void tick();

    const juce::Image& getImage() const noexcept { return image; }
    int getColumn() const noexcept { return column; }

private:
    void timerCallback() override;

    juce::Image image;
    int column = 0;
    std::array<float, numSamples> samples {};

    JUCE_DECLARE_NON_COPYABLE (SpectrogramVisualization)
};

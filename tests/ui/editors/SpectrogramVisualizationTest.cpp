// The spectrogram: black from the start, an opaque black column for silence (and for samples that
// are not numbers), a cosine's period
// standing out in its own row, the column wrapping after 512, samples read through the tool slot's
// module only when it offers them, a module without samples costing nothing, a column allocating
// nothing, and the square width.

#include "ui/editors/SpectrogramVisualization.h"
#include "model/RackSlot.h"

#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** A module offering the samples the test sets (or none), counting what it is asked for. */
class SampleSource : public fixtures::NamedModule
{
public:
    explicit SampleSource (bool offersToUse)
        : NamedModule ("Spectrum", EditorKind::spectrogram, {}),
          offers (offersToUse)
    {
    }

    bool readSamples (float* destination, int count) override
    {
        counts.push_back (count);
        if (! offers)
            return false;

        std::copy_n (samples.begin(), std::min (count, (int) samples.size()), destination);
        return true;
    }

    bool offers;
    std::vector<float> samples = std::vector<float> (SpectrogramVisualization::numSamples, 0.0f);
    std::vector<int> counts;
};

std::vector<float> cosineOfPeriod (int period)
{
    std::vector<float> samples (SpectrogramVisualization::numSamples);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) std::cos (juce::MathConstants<double>::twoPi * (double) i / period);
    return samples;
}
} // namespace

class SpectrogramVisualizationTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override { style.fillPalette(); }

    std::unique_ptr<SpectrogramVisualization> makeEditor (juce::ReferenceCountedObjectPtr<SampleSource> source)
    {
        fakes.rack.put (slotIndex (RackSlot::tool), source);
        auto editor = fixtures::makeToolDisplay<SpectrogramVisualization> (context, main, 0, *source);
        editor->setSize (512, 512);
        return editor;
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (SpectrogramVisualizationTest, SilenceGivesAnOpaqueBlackColumnAndTheImageStartsBlack)
{
    auto source = juce::ReferenceCountedObjectPtr<SampleSource> (new SampleSource (true));
    auto editor = makeEditor (source);
    EXPECT_EQ (editor->getName(), "Spectrogram");
    EXPECT_EQ (editor->getPreferredWidth (300), 300);
    EXPECT_TRUE (fixtures::areaIs (editor->getImage(), { 0, 0, 512, 512 }, juce::Colours::black));

    editor->frameReady ({});
    EXPECT_EQ (source->counts, std::vector<int> { SpectrogramVisualization::numSamples });
    EXPECT_EQ (editor->getColumn(), 1);
    EXPECT_TRUE (fixtures::areaIs (editor->getImage(), { 0, 0, 1, 512 }, juce::Colours::black));

    // Samples that are not numbers carry no energy: black too.
    source->samples.assign (source->samples.size(), std::numeric_limits<float>::quiet_NaN());
    editor->frameReady ({});
    EXPECT_TRUE (fixtures::areaIs (editor->getImage(), { 1, 0, 1, 512 }, juce::Colours::black));
}

TEST_F (SpectrogramVisualizationTest, ACosineOfPeriod64PeaksInRow64)
{
    auto source = juce::ReferenceCountedObjectPtr<SampleSource> (new SampleSource (true));
    source->samples = cosineOfPeriod (64);
    auto editor = makeEditor (source);
    editor->frameReady ({});
    editor->frameReady ({});

    int peak = 0;
    float largest = -1.0f;
    for (int p = SpectrogramVisualization::shortestPeriod; p < SpectrogramVisualization::imageSize; ++p)
    {
        const float e = SpectrogramVisualization::periodEnergy (source->samples.data(), p);
        if (e > largest)
        {
            largest = e;
            peak = p;
        }
    }

    EXPECT_EQ (peak, 64);

    // The newest column (1) holds that energy's colour in row 64, as JUCE makes it from the hue,
    // saturation and brightness.
    const auto expected = juce::Colour (0.5f * largest, 1.0f, 2.0f * std::sqrt (largest), (juce::uint8) 255);
    EXPECT_TRUE (fixtures::pixelIs (editor->getImage(), { 1, 64 }, expected));
    EXPECT_TRUE (fixtures::pixelIs (editor->getImage(), { 1, 0 }, juce::Colours::black)); // rows 0 and 1: never
    fixtures::keepPicture (editor->getImage(), "spectrogram-cosine-64");
}

TEST_F (SpectrogramVisualizationTest, After512ColumnsTheNextIsColumn0Again)
{
    auto source = juce::ReferenceCountedObjectPtr<SampleSource> (new SampleSource (true));
    auto editor = makeEditor (source);
    const std::vector<float> silence (SpectrogramVisualization::numSamples, 0.0f);

    for (int i = 0; i < SpectrogramVisualization::imageSize; ++i)
        editor->computeColumn (silence.data());

    EXPECT_EQ (editor->getColumn(), 0);
    EXPECT_NO_HEAP_TRAFFIC (editor->computeColumn (silence.data())); // nor does a column allocate
    EXPECT_EQ (editor->getColumn(), 1);
}

TEST_F (SpectrogramVisualizationTest, AModuleWithoutSamplesOrAnEmptySlotComputesNothing)
{
    auto source = juce::ReferenceCountedObjectPtr<SampleSource> (new SampleSource (false));
    auto editor = makeEditor (source);

    for (int i = 0; i < 3; ++i)
        editor->frameReady ({});

    EXPECT_EQ (source->counts.size(), 3u); // asked each frame
    EXPECT_EQ (editor->getColumn(), 0);    // but nothing computed
    EXPECT_TRUE (fixtures::areaIs (editor->getImage(), { 0, 0, 512, 512 }, juce::Colours::black));

    fakes.rack.put (slotIndex (RackSlot::tool), nullptr);
    editor->frameReady ({});
    EXPECT_EQ (editor->getColumn(), 0);
}

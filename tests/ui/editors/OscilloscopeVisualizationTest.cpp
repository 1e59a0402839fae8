// The oscilloscope: the view's place in a tall and a low panel, samples read from the tool slot's
// module only while shown, one pixel per sample centred in a wide view and from the left edge of
// a narrow one, full scale at h/2.1 either side of the centre line, nothing for a sample that is
// not a finite number, the flat second trace, and
// clicks on the header band it covers passing through.

#include "ui/editors/OscilloscopeVisualization.h"
#include "model/RackSlot.h"

#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Scope = OscilloscopeVisualization::OscillatorComponent;

/** An oscilloscope module whose samples the test sets, counting what it is asked for. */
class SampleModule : public fixtures::NamedModule
{
public:
    SampleModule()
        : NamedModule ("Oscilloscope", EditorKind::oscilloscope, {})
    {
    }

    bool readSamples (float* destination, int count) override
    {
        counts.push_back (count);
        std::copy_n (samples.begin(), std::min (count, (int) samples.size()), destination);
        return true;
    }

    std::vector<float> samples = std::vector<float> (Scope::traceLength, 0.0f);
    std::vector<int> counts;
};
} // namespace

class OscilloscopeVisualizationTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (25);
        fakes.rack.put (slotIndex (RackSlot::tool), module);
    }

    juce::ReferenceCountedObjectPtr<SampleModule> module { new SampleModule() };
    fixtures::RecordingMainWindow main { style };
};

TEST_F (OscilloscopeVisualizationTest, TheViewFillsATallPanelBelowItsTitleAndTheMiddleOfALowOne)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> scope;
    } cases[] = {
        { 400, 100, { 4, 35, 392, 65 } }, // below the header band and its title
        { 400, 60, { 100, 0, 240, 60 } },
        { 400, 63, { 4, 35, 392, 28 } },  // 2.52 units
        { 400, 62, { 100, 0, 240, 62 } }, // 2.48 units
    };

    for (const auto& c : cases)
    {
        auto editor = fixtures::makeToolDisplay<OscilloscopeVisualization> (context, main, 0, *module);
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->getName(), "Oscilloscope");
        EXPECT_EQ (editor->getScope().getBounds(), c.scope) << c.width << " x " << c.height;
        EXPECT_EQ (editor->getIndexOfChildComponent (&editor->getScope()), 0); // behind the program list
        bool clicks = true, childClicks = true;
        editor->getScope().getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_FALSE (clicks) << "the header band's clicks pass";
    }
}

TEST_F (OscilloscopeVisualizationTest, SamplesAreDrawnOnePixelEachAtFullScaleAroundTheCentreLine)
{
    Scope scope (context);
    scope.setVisible (true);
    scope.setSize (600, 210);

    module->samples[0] = 1.0f;
    module->samples[1] = -1.0f;
    module->samples[2] = 0.0f;
    module->samples[3] = 0.5f;
    module->samples[4] = std::numeric_limits<float>::quiet_NaN(); // not a number: no pixel
    module->samples[5] = std::numeric_limits<float>::infinity();
    scope.tick();
    EXPECT_EQ (module->counts, std::vector<int> { 512 });

    const auto picture = fixtures::snapshot (scope, "oscilloscope-600x210");
    const juce::Colour ground (Scope::groundColour), line (Scope::centreLineColour);
    const juce::Colour first (Scope::firstTraceColour), second (Scope::secondTraceColour);

    EXPECT_TRUE (fixtures::pixelIs (picture, { 44, 205 }, first));  // 1.0, x0 = 44
    EXPECT_TRUE (fixtures::pixelIs (picture, { 45, 5 }, first));    // -1.0
    EXPECT_TRUE (fixtures::pixelIs (picture, { 46, 105 }, second)); // 0: under the flat second trace
    EXPECT_TRUE (fixtures::pixelIs (picture, { 47, 155 }, first));  // 0.5: trunc(50 + 105)
    EXPECT_TRUE (fixtures::pixelIs (picture, { 44, 105 }, second)); // the second trace stays flat
    EXPECT_TRUE (fixtures::pixelIs (picture, { 555, 105 }, second));
    EXPECT_TRUE (fixtures::pixelIs (picture, { 556, 105 }, line)); // past the traces: the centre line
    EXPECT_TRUE (fixtures::pixelIs (picture, { 43, 105 }, line));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 44, 105 }, ground));
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 600, 210 }, first), 3);
}

TEST_F (OscilloscopeVisualizationTest, ANarrowViewShowsTheFirstSamplesFromTheLeftEdge)
{
    Scope scope (context);
    scope.setVisible (true);
    scope.setSize (300, 210);

    module->samples[0] = 1.0f;
    module->samples[299] = 1.0f;
    module->samples[300] = -1.0f; // beyond the view's width: never asked for
    scope.tick();
    EXPECT_EQ (module->counts, std::vector<int> { 300 });

    const auto picture = fixtures::snapshot (scope, "oscilloscope-300-wide");
    const juce::Colour first (Scope::firstTraceColour);
    EXPECT_TRUE (fixtures::pixelIs (picture, { 0, 205 }, first));
    EXPECT_TRUE (fixtures::pixelIs (picture, { 299, 205 }, first));
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 300, 210 }, first), 2);
}

TEST_F (OscilloscopeVisualizationTest, AHiddenViewOrAnEmptySlotReadsNothingAndKeepsItsTraces)
{
    Scope scope (context);
    scope.setSize (600, 210);
    module->samples[0] = 1.0f;
    scope.tick(); // hidden
    EXPECT_TRUE (module->counts.empty());
    EXPECT_EQ (scope.getTrace (0)[0], 0.0f);

    scope.setVisible (true);
    scope.tick();
    EXPECT_EQ (scope.getTrace (0)[0], 1.0f);

    fakes.rack.put (slotIndex (RackSlot::tool), nullptr);
    scope.tick();
    EXPECT_EQ (scope.getTrace (0)[0], 1.0f);
    EXPECT_EQ (module->counts.size(), 1u);
}

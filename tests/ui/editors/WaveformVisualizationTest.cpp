// The waveform strip: empty at first, one bar per frame from the right edge as tall as twice the
// level times the height (0.5 spans it), grey for silent notes and the palette's hue for bright
// ones, the ring shown again left of its 1024 columns, frames' values kept within 0 to 1, and
// the strip's place in a tall and in a low panel.

#include "ui/editors/WaveformVisualization.h"
#include "model/RackSlot.h"

#include "support/UiContextFixture.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const juce::Colour nothing = juce::Colours::transparentBlack;

TarvexFrame frameOf (float inputLevel, std::vector<float> brightnesses = {})
{
    TarvexFrame frame;
    frame.analysis.inputLevel = inputLevel;

    for (const float brightness : brightnesses)
    {
        auto note = TrackedNote::create (1, 40, 100.0f);
        note.brightness = brightness;
        frame.notes.push_back (note);
    }

    return frame;
}
} // namespace

class WaveformVisualizationTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override { style.fillPalette(); }

    std::unique_ptr<WaveformVisualization> makeEditor (int width, int height)
    {
        fakes.rack.put (slotIndex (RackSlot::tool), new fixtures::NamedModule ("Waveform", EditorKind::waveform, {}));
        auto editor = fixtures::makeToolDisplay<WaveformVisualization> (
            context, main, 0, *fakes.rack.getModule (slotIndex (RackSlot::tool)));
        editor->setSize (width, height);
        return editor;
    }

    /** The palette hue at saturation 0.5 v and brightness v / 2.5 + 0.3, as JUCE forms it. */
    juce::Colour expectedBar (float v) const
    {
        const auto base = style.palette[(size_t) WaveDisplay::barPaletteIndex];
        return juce::Colour::fromHSV (base.getHue(), 0.5f * v, v / 2.5f + 0.3f, 1.0f);
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (WaveformVisualizationTest, TheStripSitsBelowTheBandOrInTheMiddleOfALowPanel)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> strip;
    } cases[] = {
        { 400, 300, { 4, 50, 392, 250 } },
        { 400, 63, { 4, 50, 392, 13 } },  // 2.52 units: still below the band
        { 400, 62, { 100, 0, 240, 12 } }, // 2.48 units: (w/4, 0, trunc(0.6w), h - 2u)
        { 333, 60, { 83, 0, 199, 10 } },
    };

    for (const auto& c : cases)
    {
        auto editor = makeEditor (c.width, c.height);
        EXPECT_EQ (editor->getName(), "Waveform");
        EXPECT_EQ (editor->getSlot(), slotIndex (RackSlot::tool));
        EXPECT_EQ (editor->getDisplay().getBounds(), c.strip) << c.width << " x " << c.height;
    }
}

TEST_F (WaveformVisualizationTest, EachFrameAddsABarAtTheRightEdgeTintedByItsBrightestNote)
{
    auto editor = makeEditor (300, 150);
    auto& strip = editor->getDisplay(); // 292 x 100
    const int w = strip.getWidth();
    const int h = strip.getHeight();

    EXPECT_EQ (
        fixtures::countPixelsOtherThan (fixtures::snapshot (strip, "waveform-new"), strip.getLocalBounds(), nothing), 0)
        << "a new strip draws nothing";

    editor->frameReady (frameOf (0.5f));                         // silent: grey, the whole height
    editor->frameReady (frameOf (0.25f, { 0.2f, 1.0f, -3.0f })); // the brightest note: 1
    editor->frameReady (frameOf (2.0f, { -0.5f }));              // above 1: full; negative brightness: 0
    editor->frameReady (frameOf (std::numeric_limits<float>::quiet_NaN(), { std::numeric_limits<float>::infinity() }));

    const auto picture = fixtures::snapshot (strip, "waveform-bars");
    const auto grey = expectedBar (0.0f);
    EXPECT_NEAR (grey.getBrightness(), 0.3f, 0.01f);
    EXPECT_EQ (grey.getSaturation(), 0.0f);

    EXPECT_TRUE (fixtures::areaIs (picture, { w - 4, 0, 1, h }, grey, 1)) << "level 0.5 spans the height";
    EXPECT_TRUE (fixtures::areaIs (picture, { w - 3, h / 4, 1, h / 2 }, expectedBar (1.0f), 1)) << "level 0.25";
    EXPECT_TRUE (fixtures::areaIs (picture, { w - 3, 0, 1, h / 4 - 1 }, nothing));
    EXPECT_TRUE (fixtures::areaIs (picture, { w - 2, 0, 1, h }, grey, 1)) << "level 2 is clipped to 1";
    EXPECT_TRUE (fixtures::areaIs (picture, { w - 1, 0, 1, h }, nothing)) << "a frame that is no number: 0";
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, w - 4, h }, nothing));
}

TEST_F (WaveformVisualizationTest, AStripWiderThanTheRingShowsTheRingAgainFromTheLeft)
{
    WaveDisplay strip (style);
    strip.setSize (WaveDisplay::ringSize + 76, 100);
    strip.push (0.25f, 0.0f);

    const auto picture = fixtures::snapshot (strip, "waveform-wider-than-ring");
    const auto bar = expectedBar (0.0f);
    EXPECT_TRUE (fixtures::areaIs (picture, { strip.getWidth() - 1, 25, 1, 50 }, bar, 1));
    EXPECT_TRUE (fixtures::areaIs (picture, { strip.getWidth() - 1 - WaveDisplay::ringSize, 25, 1, 50 }, bar, 1));
    EXPECT_EQ (fixtures::countPixelsOtherThan (picture, { 0, 0, 74, 100 }, nothing), 0);
    EXPECT_EQ (fixtures::countPixelsOtherThan (picture, { 76, 0, WaveDisplay::ringSize - 1, 100 }, nothing), 0);
}

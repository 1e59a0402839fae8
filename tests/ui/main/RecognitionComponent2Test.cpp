// The tracking section of each edition built directly: its rows on the unit grid, the bass
// edition's single type and its notice, the noise-gate knob and warning, outside changes followed
// without applying them again, the tuning shown and its dialog; and the input meter's colours.

#include "ui/main/RecognitionComponent2.h"

#include "TrackingSectionFixture.h"
#include "engine/ControlDefinition.h"
#include "ui/main/NoiseGateMeterComponent.h"
#include "ui/main/TuningComponent.h"

#include <gtest/gtest.h>

class RecognitionComponent2Test : public fixtures::TrackingSectionFixture
{
protected:
    std::unique_ptr<RecognitionComponent2> make (Edition edition)
    {
        return makeSection<RecognitionComponent2> (edition);
    }
};

TEST_F (RecognitionComponent2Test, TheBassEditionLaysOutTypeAndNoiseGateBelowAGap)
{
    auto section = make (Edition::bass);

    // c 4, f 84: a gap of c + u / 2 stands for the missing tuning row.
    EXPECT_EQ (section->getTypeList().getBounds(), juce::Rectangle<int> (88, 23, 151, 26));
    EXPECT_EQ (section->getTypeLabel().getBounds(), juce::Rectangle<int> (28, 23, 54, 26));
    EXPECT_EQ (section->getNoiseGateLabel().getBounds(), juce::Rectangle<int> (28, 57, 167, 26));
    EXPECT_EQ (section->getKnob().getBounds(), juce::Rectangle<int> (143, 57, 39, 39));
    EXPECT_EQ (section->getMeter().getBounds(), juce::Rectangle<int> (196, 57, 13, 36));
    EXPECT_EQ (section->getTuningList(), nullptr);
    EXPECT_EQ (section->getWarning(), nullptr);
    EXPECT_EQ (section->getNumRows(), 3);

    auto& types = section->getTypeList();
    ASSERT_EQ (types.getNumItems(), 1);
    EXPECT_EQ (types.getItem (0).name, "Monophonic");
    EXPECT_EQ (shown (types), "Monophonic");

    section->listClicked (types);
    EXPECT_EQ (main.infoBoxes, juce::StringArray ("Only Monophonic for Bass"));
    EXPECT_TRUE (main.infoTexts[0].startsWith ("Unlike Corvella, Dunmerro only supports monophonic tracking."))
        << main.infoTexts[0];

    fixtures::snapshot (*section, "tracking-bass");
}

TEST_F (RecognitionComponent2Test, TheGuitarEditionChoosesItsTypeAndShowsItsTuning)
{
    auto section = make (Edition::guitar);
    ASSERT_NE (section->getTuningList(), nullptr);
    EXPECT_EQ (shown (*section->getTuningList()), "E A D G B E");
    EXPECT_EQ (section->getTypeList().getNumItems(), 2);

    section->getTypeList().selectItemWithId (RecognitionComponent2::monophonicId, true);
    EXPECT_EQ (fakes.controls.getInt (Controls::polyphony), 1);
    section->getTypeList().selectItemWithId (RecognitionComponent2::polyphonicId, true);
    EXPECT_EQ (fakes.controls.getInt (Controls::polyphony), RecognitionComponent2::polyphonicVoices);

    section->listClicked (section->getTypeList());
    EXPECT_TRUE (main.infoBoxes.isEmpty());

    section->listClicked (*section->getTuningList());
    EXPECT_EQ (main.dialogTitle, "Set your tuning");
    EXPECT_NE (dynamic_cast<TuningComponent*> (main.dialog.get()), nullptr);

    fakes.player.tuning = Tuning::bassPlayed();
    section->refresh();
    EXPECT_EQ (shown (*section->getTuningList()), "E A D G");
    fixtures::snapshot (*section, "tracking-guitar");
}

TEST_F (RecognitionComponent2Test, TheKnobSetsTheNoiseGateAndTheWarningAboveHalf)
{
    auto section = make (Edition::guitar);
    const struct
    {
        double knob;
        bool warned;
    } cases[] = { { 51.0, true }, { 50.0, false }, { 100.0, true }, { 0.0, false } };

    for (const auto& c : cases)
    {
        section->getKnob().setValue (c.knob, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (fakes.controls.getValue (Controls::noiseGate), (float) (c.knob / 100.0)) << c.knob;
        EXPECT_EQ (section->getWarning()->isVisible(), c.warned) << c.knob;
    }
}

TEST_F (RecognitionComponent2Test, OutsideChangesMoveTheWidgetsWithoutApplyingAgain)
{
    for (const auto edition : { Edition::bass, Edition::guitar })
    {
        fakes.controls.applyValue (Controls::noiseGate, 0.15);
        fakes.controls.applyValue (Controls::polyphony, 1);
        auto section = make (edition);
        fakes.applier.applied.clear();

        fakes.controls.setNormalised (Controls::noiseGate, -1, 0.3f);
        EXPECT_DOUBLE_EQ (section->getKnob().getValue(), 30.0);
        EXPECT_EQ (applied (Controls::noiseGate), 1); // the host's own, not the knob's

        fakes.controls.setNormalised (Controls::polyphony, -1, 1.0f);
        const int expectedId =
            edition == Edition::guitar ? RecognitionComponent2::polyphonicId : RecognitionComponent2::monophonicId;
        const auto& types = section->getTypeList();
        EXPECT_EQ (types.getItem (types.getSelectedIndex()).id, expectedId);
        EXPECT_LE (applied (Controls::polyphony), 1);
    }
}

//==============================================================================
class NoiseGateMeterTest : public fixtures::TrackingSectionFixture
{
protected:
    /** Counts the repaints the meter's base decides on. */
    class CountingMeter : public NoiseGateMeterComponent
    {
    public:
        using NoiseGateMeterComponent::NoiseGateMeterComponent;
        void valuesChanged() override { ++changes; }
        int changes = 0;
    };

    juce::Image updateAndPaint (const juce::String& name)
    {
        meter.update();
        return fixtures::snapshot (meter, name);
    }

    CountingMeter meter { style, fakes.player };
};

TEST_F (NoiseGateMeterTest, ItsBarIsEmptyDimmedPlainOrClipping)
{
    meter.setSize (13, 36);
    const juce::Colour plain = style.palette[(size_t) UiStyle::baseColourIndex];
    EXPECT_EQ (NoiseGateMeterComponent::dimmed (plain), juce::Colour (0xff484848));

    updateAndPaint ("noise-gate-meter-silent");
    EXPECT_TRUE (meter.getBarBounds (0).isEmpty());

    const struct
    {
        float peak;
        int notes;
        juce::Colour bar;
        const char* name;
    } cases[] = {
        { 0.25f, 0, juce::Colour (0xff484848), "noise-gate-meter-no-note" },
        { 0.25f, 1, plain, "noise-gate-meter-note" },
        { 1.0f, 0, juce::Colour (0xffee8434), "noise-gate-meter-full" },
        { 4.0f, 2, juce::Colour (0xffee8434), "noise-gate-meter-over" },
    };

    for (const auto& c : cases)
    {
        fakes.player.inputPeak = c.peak;
        fakes.player.noteCount = c.notes;
        const auto picture = updateAndPaint (c.name);
        const auto bar = meter.getBarBounds (0);
        ASSERT_FALSE (bar.isEmpty()) << c.name;
        EXPECT_TRUE (fixtures::pixelIs (picture, bar.getCentre(), c.bar)) << c.name;
    }
}

TEST_F (NoiseGateMeterTest, ChangesBetweenSilenceAndANoteRepaintAtTheSameLevel)
{
    meter.setSize (13, 36);
    fakes.player.inputPeak = 0.25f;
    updateAndPaint ("noise-gate-meter-repaint");
    const int first = meter.changes;

    meter.update();
    EXPECT_EQ (meter.changes, first); // nothing moved

    const struct
    {
        int notes;
        bool repaints;
    } cases[] = { { 1, true }, { 3, false }, { 0, true }, { 0, false } };

    for (const auto& c : cases)
    {
        fakes.player.noteCount = c.notes;
        const int before = meter.changes;
        updateAndPaint ("noise-gate-meter-repaint");
        EXPECT_EQ (meter.changes, before + (c.repaints ? 1 : 0)) << c.notes;
    }
}

// The instrument, amp and mixer sections built directly: their rows on the unit grid, their gain,
// mix and sync knobs on one scale each whether the user, a refresh or an outside change moves
// them, the knobs' colours; and the three output meters' bars and colours from the display
// snapshot.

#include "ui/main/AmpOutputComponent.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/MasterOutputComponent.h"

#include "TrackingSectionFixture.h"
#include "engine/ControlDefinition.h"
#include "support/AllocationGuard.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/main/AmpMeterComponent.h"
#include "ui/main/InstrumentMeterComponent.h"
#include "ui/main/MixerMeterComponent.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Builds sections on the base fixture's style and context at one fixed unit size, because the
// tests below expect bounds as plain pixel numbers.
class OutputSectionsTest : public fixtures::TrackingSectionFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls SetUp() once, on the most derived class, so the base's part runs only
        // if it is called from here.
        TrackingSectionFixture::SetUp();
        style.setUnitSize (unit);
    }

    /** A mixer 494 wide, as the panel places it across two columns. */
    std::unique_ptr<MasterOutputComponent> makeMixer (bool setupColumn)
    {
        // The flag is set before the mixer gets its bounds, so the layout made for those bounds
        // already follows it. Changing it on a finished mixer is not what these tests exercise.
        main.setSetupColumnVisible (setupColumn);
        auto mixer = std::make_unique<MasterOutputComponent> (main, context);
        mixer->setBounds (0, 0, mixerWidth, 98);
        return mixer;
    }

    // The colour a knob is expected to have: the palette entry darkened by the style's shade, with
    // the amount capped at one half. A shade of 0.3 darkens by 0.3, a shade of 0.8 by 0.5.
    juce::Colour knobColour (int paletteIndex) const
    {
        return style.palette[(size_t) paletteIndex].darker (juce::jmin (style.shade, 0.5f));
    }

    static constexpr int mixerWidth = 494;
};

TEST_F (OutputSectionsTest, TheInstrumentSectionLaysOutItsListsGainAndMeter)
{
    auto section = makeSection<InstrumentOutputComponent>();
    section->setSize (columnWidth, 141); // as tall as the panel makes it

    // The tops are 6, 40 and 70: the first gap is 34 and the second 30, so these rows are written
    // out and not computed with one step as the amp's and the mixer's are.
    const Rect lists[] = { { 88, 6, 151, 26 }, { 88, 40, 151, 26 }, { 88, 70, 151, 26 } };
    const char* labels[] = { "Tool", "Instrument", "FX", "Gain" };
    // The rack slots run on through the three sections without a gap: 4 to 6 here, 7 to 10 in the
    // amp section, 11 to 13 in the mixer.
    const int slots[] = { 4, 5, 6 };

    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ (section->getList (row).getBounds(), lists[row]) << row;
        EXPECT_EQ (section->getList (row).getRackSlot(), slots[row]) << row;
    }

    // One label more than there are lists: the fourth row, index 3, belongs to the gain knob and
    // the meter.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ (section->getLabel (row).getText(), labels[row]) << row;

    EXPECT_EQ (section->getLabel (3).getBounds(), Rect (28, 100, 54, 26));
    EXPECT_EQ (section->getGainKnob().getBounds(), Rect (143, 100, 39, 39));
    EXPECT_EQ (section->getMeter().getBounds(), Rect (196, 100, 13, 36));
    EXPECT_EQ (section->getNumRows(), 4);
    // Palette entry 3 stands for the instrument, 4 for the amp and 5 for the mixer's output, and
    // the output meters tested further down use the same three.
    EXPECT_EQ (section->getGainKnob().findColour (juce::Slider::rotarySliderFillColourId), knobColour (3));

    fixtures::snapshot (*section, "output-instrument");
}

TEST_F (OutputSectionsTest, TheAmpSectionLaysOutFourListsAndItsGainByEdition)
{
    // Both editions have to give the same bounds, slots, labels and colour; the meter's tooltip is
    // the one expectation that depends on the edition.
    for (const auto edition : { Edition::bass, Edition::guitar })
    {
        auto section = makeSection<AmpOutputComponent> (edition);
        section->setSize (columnWidth, 167);

        const char* labels[] = { "Deep FX", "Amp/FX", "Amp/FX", "Cabinet", "Gain" };

        for (int row = 0; row < AmpOutputComponent::numLists; ++row)
        {
            // Rows are 30 apart, with tops at 6, 36, 66 and 96. The gain knob continues the series
            // at 6 + 30 * 4 = 126.
            EXPECT_EQ (section->getList (row).getBounds(), Rect (88, 6 + 30 * row, 151, 26)) << row;
            EXPECT_EQ (section->getList (row).getRackSlot(), 7 + row) << row;
        }

        for (int row = 0; row < 5; ++row)
            EXPECT_EQ (section->getLabel (row).getText(), labels[row]) << row;

        EXPECT_EQ (section->getGainKnob().getBounds(), Rect (143, 126, 39, 39));
        EXPECT_EQ (section->getMeter().getBounds(), Rect (196, 126, 13, 36));
        EXPECT_EQ (section->getMeter().getTooltip(),
                   edition == Edition::bass ? "Output volume of the bass." : "Output volume of the guitar.");
        EXPECT_EQ (section->getGainKnob().findColour (juce::Slider::rotarySliderFillColourId), knobColour (4));

        if (edition == Edition::bass)
            fixtures::snapshot (*section, "output-amp-bass");
    }
}

TEST_F (OutputSectionsTest, TheMixerPlacesItsKnobsByTheSetUpColumnAndItsListsInTheLeftHalf)
{
    for (const bool setup : { false, true })
    {
        auto mixer = makeMixer (setup);
        // With the set-up column shown, the mix label and knob sit 26 further left. The remaining
        // bounds are compared for the hidden column.
        const int mixX = setup ? 247 : 273;

        EXPECT_EQ (mixer->getMixLabel().getBounds(), Rect (mixX, 8, 52, 26)) << setup;
        EXPECT_EQ (mixer->getMixKnob().getBounds(), Rect (mixX, 39, 52, 52)) << setup;

        if (! setup)
        {
            EXPECT_EQ (mixer->getSyncLabel().getBounds(), Rect (340, 8, 39, 26));
            EXPECT_EQ (mixer->getSyncKnob().getBounds(), Rect (335, 44, 39, 39));
            EXPECT_EQ (mixer->getGainLabel().getBounds(), Rect (397, 8, 52, 26));
            EXPECT_EQ (mixer->getGainKnob().getBounds(), Rect (400, 39, 52, 52));
            EXPECT_EQ (mixer->getMeter().getBounds(), Rect (468, 12, 13, 78));

            const char* labels[] = { "Master FX", "Cabinet", "Reverb" };

            for (int row = 0; row < MasterOutputComponent::numLists; ++row)
            {
                EXPECT_EQ (mixer->getList (row).getBounds(), Rect (86, 6 + 30 * row, 152, 26)) << row;
                EXPECT_EQ (mixer->getListLabel (row).getBounds(), Rect (28, 6 + 30 * row, 54, 26)) << row;
                EXPECT_EQ (mixer->getListLabel (row).getText(), labels[row]);
                EXPECT_EQ (mixer->getList (row).getRackSlot(), 11 + row) << row;
            }

            EXPECT_EQ (mixer->getNumRows(), 3);
            // The mix knob carries two colours, the amp's as its outline and the instrument's as
            // its fill.
            EXPECT_EQ (mixer->getMixKnob().findColour (juce::Slider::rotarySliderOutlineColourId), knobColour (4));
            EXPECT_EQ (mixer->getMixKnob().findColour (juce::Slider::rotarySliderFillColourId), knobColour (3));
            EXPECT_EQ (mixer->getGainKnob().findColour (juce::Slider::rotarySliderFillColourId), knobColour (5));
            // The sync knob is expected to have a fully transparent fill, unlike the gain and mix
            // knobs, which take theirs from the palette.
            EXPECT_EQ (mixer->getSyncKnob().findColour (juce::Slider::rotarySliderFillColourId),
                       juce::Colours::transparentBlack);
            fixtures::snapshot (*mixer, "output-mixer");
        }
    }
}

// Each knob shows its control on one scale, whoever moved it: a gain of 2 is the knob's end, so a
// touch after automation never halves the gain.
TEST_F (OutputSectionsTest, EachKnobKeepsOneScaleForTheUserARefreshAndAnOutsideChange)
{
    // The three sections live through the whole test, because the table below holds references to
    // their knobs.
    auto instrument = makeSection<InstrumentOutputComponent>();
    auto amp = makeSection<AmpOutputComponent> (Edition::bass);
    auto mixer = makeMixer (false);

    const struct
    {
        juce::Slider& knob;
        int id;
        double maximum;     // the knob's end
        double endValue;    // the control at the knob's end
        double storedValue; // a value a patch or the host sets
        // The stored value scaled to the knob: storedValue / endValue * maximum. A gain of 1.5
        // shows at 1.5 / 2 * 100 = 75, a mix of 0.25 at 25, and a sync of 7 at 7, since that knob
        // counts in the control's own steps.
        double shownAt;     // where that value shows the knob
    } cases[] = {
        { instrument->getGainKnob(), Controls::instrumentGain, 100.0, 2.0, 1.0, 50.0 },
        { amp->getGainKnob(), Controls::ampGain, 100.0, 2.0, 1.5, 75.0 },
        { mixer->getGainKnob(), Controls::masterGain, 100.0, 2.0, 1.0, 50.0 },
        { mixer->getMixKnob(), Controls::masterMix, 100.0, 1.0, 0.25, 25.0 },
        { mixer->getSyncKnob(), Controls::masterSync, 20.0, 20.0, 7.0, 7.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (c.knob.getMaximum(), c.maximum) << c.id;
        EXPECT_DOUBLE_EQ (c.knob.getInterval(), 1.0) << c.id;

        // The user turns the knob to its end: the control reaches its end.
        c.knob.setValue (c.maximum, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (fakes.controls.getValue (c.id), (float) c.endValue) << c.id;

        // A refresh of a stored value.
        fakes.controls.applyValue (c.id, c.storedValue);
        instrument->refresh();
        amp->refresh();
        mixer->refresh();
        EXPECT_DOUBLE_EQ (c.knob.getValue(), c.shownAt) << c.id;

        // The host sets the control's end: the knob shows its end, applying nothing again.
        fakes.applier.applied.clear();
        fakes.controls.setNormalised (c.id, -1, 1.0f);
        EXPECT_DOUBLE_EQ (c.knob.getValue(), c.maximum) << c.id;
        EXPECT_EQ (applied (c.id), 1) << c.id;

        // A touch after the automation keeps the scale.
        c.knob.setValue (c.maximum - 1.0, juce::sendNotificationSync);
        // One step below the end, for a gain, is 2 * 99 / 100 = 1.98, and for the sync 20 * 19 /
        // 20 = 19. Had the outside change left the knob on another scale, the same position would
        // give another value.
        EXPECT_FLOAT_EQ (fakes.controls.getValue (c.id), (float) (c.endValue * (c.maximum - 1.0) / c.maximum)) << c.id;
    }
}

//==============================================================================
class OutputMeterTest : public fixtures::TrackingSectionFixture
{
protected:
    /** Counts the repaints the meter's base decides on. */
    template <typename Meter>
    class Counting : public Meter
    {
    public:
        using Meter::Meter;
        // Replaces the base's reaction and does not call it, so a decision to repaint is counted
        // and nothing else happens. The reading behind getLevel() still moves without it.
        void valuesChanged() override { ++changes; }
        int changes = 0;
    };

    // The style and the fake player belong to the base fixture, which is constructed before these
    // members, so the references handed over here are valid.
    Counting<InstrumentMeterComponent> instrument { style, fakes.player };
    Counting<AmpMeterComponent> amp { style, fakes.player };
    Counting<MixerMeterComponent> mixer { style, fakes.player };
};

TEST_F (OutputMeterTest, EachMeterShowsItsChannelInItsColourAndClipsAtFullScale)
{
    // The clip colour is a fixed one, outside the palette, and the same for the three meters.
    const juce::Colour clipping (0xffee8434);
    const struct
    {
        CorvMeterComponent& meter;
        // Points into the fake player's levels. The resets below assign to that struct in place,
        // so the pointers stay valid.
        float* level;
        int paletteIndex;
        bool secondBar;
        const char* name;
    } meters[] = {
        { instrument, &fakes.player.levels.instrument, 3, false, "output-meter-instrument" },
        { amp, &fakes.player.levels.amp, 4, false, "output-meter-amp" },
        { mixer, &fakes.player.levels.mix, 5, true, "output-meter-mixer" },
    };

    for (const auto& m : meters)
    {
        m.meter.setSize (13, 78);
        fakes.player.levels = {};

        const struct
        {
            float level;
            // 0.99 has to keep the palette colour and 1.0 has to clip. Neighbouring levels lie
            // about a half apart, far past the repaint threshold, so an update cannot skip one.
            juce::Colour bar;
        } levels[] = { { 0.99f, style.shaded (style.palette[(size_t) m.paletteIndex]) },
                       { 0.5f, style.shaded (style.palette[(size_t) m.paletteIndex]) },
                       { 1.0f, clipping } };

        for (const auto& l : levels)
        {
            *m.level = l.level;
            m.meter.update();
            const auto picture = fixtures::snapshot (m.meter, m.name);
            const auto bar = m.meter.getBarBounds (0);
            // An empty bar has no centre worth sampling, so the test stops here instead of reading
            // a pixel of the background.
            ASSERT_FALSE (bar.isEmpty()) << m.name;
            EXPECT_TRUE (fixtures::pixelIs (picture, bar.getCentre(), l.bar)) << m.name << " " << l.level;
            // The mixer's second bar shows the same level as its first. The two meters with a
            // single bar answer 0 for index 1.
            EXPECT_FLOAT_EQ (m.meter.getLevel (1), m.secondBar ? l.level : 0.0f) << m.name;
        }
    }

    // The other channels' levels never reach a meter.
    fakes.player.levels = { 0.0f, 0.0f, 0.7f };
    // Both meters last showed 1.0 from the loop, so an empty bar proves two things: they took up
    // their own zero, and they left the 0.7 alone.
    instrument.update();
    amp.update();
    EXPECT_TRUE (instrument.getBarBounds (0).isEmpty());
    EXPECT_TRUE (amp.getBarBounds (0).isEmpty());
}

TEST_F (OutputMeterTest, ARepaintNeedsAMovePastTheThresholdAndABusySnapshotKeepsTheReading)
{
    mixer.setSize (13, 78);
    // The distance is measured from the level shown, not from the last one read. 0.54 is 0.04 from
    // 0.50 and changes nothing; 0.56 is 0.02 from that reading but 0.06 from the 0.50 still shown,
    // and counts. While the snapshot is busy, the 0 is not taken up and 0.56 stays; the next free
    // update shows it.
    const struct
    {
        float level;
        bool busy;
        int changes; // after the update
        float shown;
    } steps[] = {
        { 0.50f, false, 1, 0.50f }, { 0.54f, false, 1, 0.50f }, { 0.56f, false, 2, 0.56f },
        { 0.0f, true, 2, 0.56f },   { 0.0f, false, 3, 0.0f },
    };

    for (const auto& step : steps)
    {
        fakes.player.levels.mix = step.level;
        fakes.player.busy = step.busy;
        mixer.update();
        EXPECT_EQ (mixer.changes, step.changes) << step.level;
        EXPECT_FLOAT_EQ (mixer.getLevel (0), step.shown) << step.level;
    }
}

TEST_F (OutputMeterTest, AnUpdateReadsTheSnapshotOnceAndAllocatesNothing)
{
    mixer.setSize (13, 78);
    mixer.update();
    // The first update is left out of the measurement, and the reads are compared as a difference,
    // so it does not matter how many came before.
    const int reads = fakes.player.levelReads;

    // 0.8 is far past the threshold, so the guarded update goes through the path of a changed
    // reading and not just through the comparison.
    fakes.player.levels.mix = 0.8f;
    EXPECT_NO_ALLOCATION (mixer.update());
    // One read has to serve both of the mixer's bars.
    EXPECT_EQ (fakes.player.levelReads, reads + 1);
}
} // namespace

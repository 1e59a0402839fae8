// "Duzu Razedava ZA": its parameters, texts and programs, how it turns a frame's notes into the
// partials and gains of the equaliser, the panel it lays out, and that each effect keeps its own
// settings and its own smoothing pointer (a second effect, a slot change or the catalogue's
// temporary instance never resets or writes into another).

#include "effects/native/DeepEQEffect.h"
#include "effects/native/PanelRecords.h"
#include "model/TarvexFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Ptr = juce::ReferenceCountedObjectPtr<DeepEQEffect>;

Ptr makeEffect()
{
    // The raw pointer converts to Ptr, which holds the reference; the effect is destroyed when its
    // last Ptr goes.
    return new DeepEQEffect (ScriptedEffect::bassInstrumentMode);
}

/** "ProcessFrame" then "ProcessEq" on the module, for notes (frequency, eight amplitudes). */
struct Partials
{
    // Zeroed at the start, so an entry that processEq() does not write reads 0. The tests count
    // the frequencies above 0 to learn how many positions were named.
    std::array<float, 128> frequencies {}, gains {};
};

// Splits the notes into the parallel arrays processFrame() takes, one entry per note, then reads
// back what processEq() makes of that frame. The module keeps the frame between the two calls, so
// their order matters.
Partials partialsOf (DeepEQModule& module, const std::vector<std::pair<float, std::array<float, 8>>>& notes)
{
    // Every note gets pitch 40 and age 0 whatever its frequency, so the tests vary only
    // frequencies and amplitudes.
    std::vector<signed char> pitches (notes.size(), 40);
    std::vector<float> ages (notes.size(), 0.0f), frequencies;
    std::vector<const float*> harmonics;

    // Bound by reference on purpose: harmonics stores pointers into the caller's amplitude arrays,
    // and with a copy per turn they would dangle by the time processFrame() reads them.
    for (const auto& [frequency, amplitudes] : notes)
    {
        frequencies.push_back (frequency);
        harmonics.push_back (amplitudes.data());
    }

    module.processFrame ((int) notes.size(), pitches.data(), ages.data(), frequencies.data(), harmonics.data());

    Partials result;
    module.processEq (result.frequencies.data(), result.gains.data());
    return result;
}

// The nearest semitone position, 12 to the octave. For 110 Hz: 110 / 6.875 = 16, four octaves, so
// 48 - 3 = 45; for 220 Hz it is 57. Adding 0.5 before the floor rounds to the nearest whole
// number.
int positionOf (float frequency)
{
    return (int) std::floor (12.0 * std::log2 (frequency / 6.875) - 3.0 + 0.5);
}
} // namespace

TEST (DeepEQEffect, IsTheBuiltInEqualiserWithThirteenParametersAndFourPrograms)
{
    const auto effect = makeEffect();
    EXPECT_EQ (effect->getName(), "Duzu Razedava ZA");
    EXPECT_EQ (effect->getTypeName(), "");
    EXPECT_EQ (effect->getEditorKind(), EditorKind::scriptedEffect);
    EXPECT_EQ (effect->getModulePath(), "");
    EXPECT_EQ (effect->getCurrentProgramName(), "Natural");

    // The order is the parameter index used throughout these tests: 0 is "Q", 1 to 10 are the
    // harmonics, 11 is "Attack" and 12 is "Release".
    const juce::StringArray names { "Q",
                                    "1. Fundamental",
                                    "2. Octave",
                                    "3. Fifth",
                                    "4. Octave",
                                    "5. Third",
                                    "6th harmonic",
                                    "7th harmonic",
                                    "8th harmonic",
                                    "9th harmonic",
                                    "10th harmonic",
                                    "Attack",
                                    "Release" };
    juce::StringArray shown;
    effect->getParameterNames (shown);
    EXPECT_EQ (shown, names);

    juce::StringArray programs;
    effect->getProgramNames (programs);
    EXPECT_EQ (programs, (juce::StringArray { "Natural", "Harmonic", "Feedback", "Pluck" }));
    EXPECT_EQ (effect->getEditorWidth (0), 32);

    juce::PluginDescription d;
    effect->fillPluginDescription (d);
    EXPECT_EQ (d.pluginFormatName, "EQX");
    EXPECT_EQ (d.category, "EQX");
    EXPECT_EQ (d.fileOrIdentifier, "Duzu Razedava ZA");
    EXPECT_EQ (d.name, "Duzu Razedava ZA");
}

TEST (DeepEQEffect, ParameterValuesAndTextsFollowTheirSettings)
{
    struct Case
    {
        int parameter;
        double set;
        double value;
        juce::String text;
    };

    // A gain runs linearly from -24 to 24 dB, so 0.75 gives -24 + 48 * 0.75 = 12 dB. The text has
    // whole decibels only: 0.51 is 0.48 dB and reads "0 dB". The attack's text runs from 20 to
    // 1000 ms, so 0.5 reads 20 + 980 * 0.5 = 510 ms.
    const Case cases[] = {
        { 1, 0.0, 0.0, "-24 dB" }, { 1, 1.0, 1.0, "24 dB" },  { 3, 0.5, 0.5, "0 dB" },     { 10, 0.75, 0.75, "12 dB" },
        { 2, 0.51, 0.51, "0 dB" }, { 11, 0.0, 0.0, "20 ms" }, { 11, 1.0, 1.0, "1000 ms" }, { 11, 0.5, 0.5, "510 ms" },
        { 0, 0.7, 0.0, "0" },  // "Q" shows 0 and ignores changes
        { 12, 0.7, 0.0, "0" }, // as does "Release"
    };

    for (const auto& c : cases)
    {
        const auto effect = makeEffect();
        effect->setParameter (c.parameter, c.set);
        EXPECT_NEAR (effect->getParameter (c.parameter), c.value, 1.0e-6) << c.parameter << " = " << c.set;
        EXPECT_EQ (effect->getParameterText (c.parameter), c.text) << c.parameter << " = " << c.set;
    }
}

TEST (DeepEQEffect, ProgramsSetTheGainsTheAttackAndTheHostsSmoothing)
{
    struct Case
    {
        int program;
        std::array<float, 8> gainsDb;
        float attack;
        int smoothing; // after the program, once prepared with the default attack (334)
    };

    // The smoothing is the attack times 1000 (0.33 gives 330, 0 gives 0), unlike the attack's
    // text, which starts at 20 ms. The gains are compared exactly, and the long literal lies a few
    // float steps above 7.68, so 7.68f in its place would fail.
    const Case cases[] = {
        { DeepEQModule::natural, { 0, 0, 0, 0, 0, 0, 0, 0 }, 0.334f, 334 },
        { DeepEQModule::harmonic, { 12, 12, 7.680001258850098f, 0, -12, -12, -12, 0 }, 0.33f, 330 },
        { DeepEQModule::feedback, { 24, 0, 24, 0, 0, 0, 0, 0 }, 0.4f, 400 },
        { DeepEQModule::pluck, { -24, -24, -24, -24, -24, -24, -24, -24 }, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        const auto effect = makeEffect();
        effect->setParameter (9, 1.0); // harmonic 9: every program resets it to 0 dB
        effect->prepare (48000, 512);
        effect->setCurrentProgram (c.program);

        auto& module = effect->getDeepEQModule();
        for (int h = 1; h <= 8; ++h)
            EXPECT_EQ (module.getGainDb (h), c.gainsDb[(size_t) h - 1])
                << "program " << c.program << ", harmonic " << h;
        EXPECT_EQ (module.getGainDb (9), 0.0f);
        EXPECT_EQ (module.getAttack(), c.attack);
        EXPECT_EQ (effect->getSmoothingSetting(), c.smoothing) << "program " << c.program;
        EXPECT_EQ (effect->getCurrentProgramName(), effect->getProgramName (c.program));
    }
}

TEST (DeepEQEffect, PrepareAndTheAttackWriteTheSmoothingOfTheirOwnEffect)
{
    const auto effect = makeEffect();
    EXPECT_EQ (effect->getSmoothingSetting(), 10); // until "Prepare"

    effect->setParameter (DeepEQModule::attackParameter, 0.25); // no host value known yet
    EXPECT_EQ (effect->getSmoothingSetting(), 10);

    // The attack set before is not lost: "Prepare" writes it out, 0.25 as 250. After that a change
    // of the attack reaches the smoothing at once.
    effect->prepare (44100, 512);
    EXPECT_EQ (effect->getSmoothingSetting(), 250);

    effect->setParameter (DeepEQModule::attackParameter, 0.6);
    EXPECT_EQ (effect->getSmoothingSetting(), 600);
}

TEST (DeepEQEffect, EachEffectKeepsItsOwnSettingsWhenOthersAreMadePreparedOrDestroyed)
{
    const auto first = makeEffect();
    first->prepare (48000, 512);
    // "Pluck" gives -24 dB and a smoothing of 0, which differ both from a new effect's values and
    // from those the second effect gets (24 dB and 900), so a setting leaking across would show
    // below.
    first->setCurrentProgram (DeepEQModule::pluck);

    {
        // A second effect (another slot, or the catalogue's temporary instance) is made, prepared,
        // changed and destroyed.
        auto second = makeEffect();
        second->prepare (48000, 512);
        second->setParameter (DeepEQModule::attackParameter, 0.9);
        second->setParameter (1, 1.0);
        EXPECT_EQ (second->getSmoothingSetting(), 900);
    }

    EXPECT_EQ (first->getDeepEQModule().getGainDb (1), -24.0f);
    EXPECT_EQ (first->getSmoothingSetting(), 0);

    // The first effect's attack now writes into its own effect, not into the destroyed one.
    first->setParameter (DeepEQModule::attackParameter, 0.3);
    EXPECT_EQ (first->getSmoothingSetting(), 300);
}

TEST (DeepEQEffect, EachHarmonicOfEachNoteNamesItsSemitonePositionWithItsGain)
{
    const auto effect = makeEffect();
    effect->prepare (48000, 512); // the harmonics count (8) comes with "Prepare"
    effect->setCurrentProgram (DeepEQModule::harmonic);
    auto& module = effect->getDeepEQModule();

    const float e1 = 41.2034f;
    const auto partials = partialsOf (module, { { e1, { 1, 1, 1, 1, 1, 1, 1, 1 } } });

    for (int h = 1; h <= 8; ++h)
    {
        // For this note the eight positions are 28, 40, 47, 52, 56, 59, 62 and 64. They are all
        // different, so no harmonic hides another and the count below must be exactly 8.
        const int m = positionOf (h * e1);
        EXPECT_EQ (partials.frequencies[(size_t) m], h * e1) << "harmonic " << h;
        // Dividing by 40 gives the square root of the usual amplitude factor 10^(dB / 20): 12 dB
        // becomes about 2.0 and -12 dB about 0.5.
        EXPECT_FLOAT_EQ (partials.gains[(size_t) m], std::pow (10.0f, module.getGainDb (h) / 40.0f))
            << "harmonic " << h;
    }

    int named = 0;
    for (const float f : partials.frequencies)
        named += f > 0.0f ? 1 : 0;
    EXPECT_EQ (named, 8);
}

TEST (DeepEQEffect, TheStrongestHarmonicDecidesAPositionAndPositionsAbove127AreSkipped)
{
    const auto effect = makeEffect();
    effect->prepare (48000, 512);
    effect->setCurrentProgram (DeepEQModule::feedback); // harmonic 1 +24 dB, harmonic 2 0 dB
    auto& module = effect->getDeepEQModule();

    // A2 (110 Hz): its harmonic 2 is at the position of A3 (220 Hz), harmonic 1 of the second note.
    const auto stronger =
        partialsOf (module, { { 110.0f, { 1, 0.9f, 0, 0, 0, 0, 0, 0 } }, { 220.0f, { 0.5f, 0, 0, 0, 0, 0, 0, 0 } } });
    // Both candidates have the frequency 220 Hz, so only the gain tells which one won: harmonic 2
    // at 0 dB gives 1, harmonic 1 at +24 dB would give 10^0.6, about 3.98.
    EXPECT_EQ (stronger.frequencies[57], 220.0f);
    EXPECT_FLOAT_EQ (stronger.gains[57], 1.0f); // harmonic 2 of the first note (0 dB)

    const auto equal =
        partialsOf (module, { { 110.0f, { 1, 0.5f, 0, 0, 0, 0, 0, 0 } }, { 220.0f, { 0.5f, 0, 0, 0, 0, 0, 0, 0 } } });
    EXPECT_FLOAT_EQ (equal.gains[57], 1.0f); // an equal amplitude later does not replace it

    // Harmonics of a very high note fall above position 127 and are left out.
    const auto high = partialsOf (module, { { 8000.0f, { 1, 1, 1, 1, 1, 1, 1, 1 } } });
    int named = 0;
    for (const float f : high.frequencies)
        named += f > 0.0f ? 1 : 0;
    EXPECT_EQ (named, 1); // 8 kHz at position 119; 16 kHz (131) and above are left out
}

TEST (DeepEQEffect, TheEditorRecordsReadIntoTheEditorsCommandList)
{
    const auto effect = makeEffect();
    CustomEditorCommands commands;
    ASSERT_TRUE (effect->createCustomEditor (0, &commands));

    const auto widgets = PanelRecords::readLayout (reinterpret_cast<const uint8_t*> (commands.bytes), commands.length);
    // The record order is part of the check: sliders at 0 to 7, the heading at 8, number and
    // interval pairs at 9 to 24, the knob at 25. ASSERT, because the indexing below needs all 26.
    ASSERT_EQ (widgets.size(), 8u + 1u + 16u + 1u);

    // A table rather than a formula, since the spacing is uneven: steps of 3, but 4 between the
    // fourth and fifth sliders.
    const int sliderX[] = { 7, 10, 13, 16, 20, 23, 26, 29 };
    for (int h = 0; h < 8; ++h)
    {
        const auto& slider = widgets[(size_t) h];
        EXPECT_EQ (slider.kind, PanelWidget::Kind::slider);
        // The index is the parameter the slider moves; parameter 0 is "Q", so harmonic h + 1 has
        // index h + 1.
        EXPECT_EQ (slider.index, h + 1);
        EXPECT_EQ (slider.meterIndex, 0);
        EXPECT_EQ (std::make_tuple (slider.x, slider.y, slider.width, slider.height),
                   std::make_tuple (sliderX[h], 6, 2, 11));
    }

    EXPECT_EQ (widgets[8].kind, PanelWidget::Kind::label);
    EXPECT_EQ (widgets[8].text, "----------- S T R I N G    H A R M O N I C S ----------");
    EXPECT_EQ (std::make_tuple (widgets[8].x, widgets[8].y, widgets[8].width, widgets[8].height),
               std::make_tuple (8, 2, 28, 2));

    const char* intervals[] = { "root", "oct", "5th", "oct", "3rd", "5th", "b7th", "oct" };
    for (int h = 0; h < 8; ++h)
    {
        const auto& number = widgets[(size_t) (9 + 2 * h)];
        const auto& interval = widgets[(size_t) (10 + 2 * h)];
        EXPECT_EQ (number.text, juce::String (h + 1));
        EXPECT_EQ (std::make_tuple (number.x, number.y, number.width), std::make_tuple (sliderX[h] + 1, 4, 10));
        EXPECT_EQ (interval.text, intervals[h]);
        EXPECT_EQ (std::make_tuple (interval.x, interval.y, interval.height), std::make_tuple (sliderX[h], 17, 2));
    }

    const auto& knob = widgets.back();
    EXPECT_EQ (knob.kind, PanelWidget::Kind::knob);
    EXPECT_EQ (knob.index, DeepEQModule::attackParameter);
    // The knob covers columns 0 to 6 and so ends just where the first slider starts, at 7.
    EXPECT_EQ (std::make_tuple (knob.x, knob.y, knob.width, knob.height), std::make_tuple (0, 7, 7, 7));

    CustomEditorCommands second;
    // Editor 1 succeeds but leaves the list empty, so the result alone does not say that there is
    // something to show; the length does.
    ASSERT_TRUE (effect->createCustomEditor (1, &second));
    EXPECT_EQ (second.length, 0);
    EXPECT_FALSE (effect->paintCustomEditor (0, &second)); // the module draws nothing
}

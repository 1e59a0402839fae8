// "Varu Dorezizoz": a plucked note decays slower with a long-sustain program than with a short
// one, the crossover sits at 40 Hz in the bass edition and 80 Hz otherwise, the meters report,
// texts, programs and the panel are the module's, a note that starts silent stays finite, and
// each effect keeps its own settings (destroying one leaves another running).

#include "effects/native/DeepSustainerEffect.h"
#include "effects/native/PanelRecords.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using SustainerPtr = juce::ReferenceCountedObjectPtr<DeepSustainerEffect>;
// The helpers turn seconds into sample indices with this rate, so signal lengths and measuring
// windows agree only while they all use it. At 48000, a 2.0 s signal has 96000 samples.
constexpr int rate = 48000;
constexpr int block = 512;

// Indices for setCurrentProgram. selectPreset is a real index too, but choosing it leaves the
// parameters as they are, which the programs test relies on.
enum Program
{
    selectPreset = 0,
    flat = 1,
    oddDynamicShort = 2,
    evenCompressedLong = 3
};

// Returns an effect that is already prepared for 48000 Hz and 512-sample blocks, so a test can
// play through it at once. The returned pointer keeps it alive.
SustainerPtr makeSustainer (uint8_t mode = ScriptedEffect::bassInstrumentMode)
{
    SustainerPtr effect = new DeepSustainerEffect (mode);
    effect->prepare (rate, block);
    return effect;
}

/** A plucked E1: eight harmonics decaying with a 0.3 s time constant, after a short noise burst. */
std::vector<float> pluck (double seconds, int pitch = 28)
{
    const double f0 = TrackedNote::pitchToFrequency (pitch);
    // The fixed seed makes each call with the same arguments give the same burst, so two programs
    // can be compared on identical input.
    juce::Random random (7);
    std::vector<float> samples ((size_t) (seconds * rate));

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = (double) i / rate;
        // The burst covers t below 0.005 s, which is the first 240 samples, and stays within 0.3
        // either way. After that only the harmonics sound.
        double x = t < 0.005 ? 0.3 * (2.0 * random.nextDouble() - 1.0) : 0.0;
        for (int h = 1; h <= 8; ++h)
            x += 0.4 / h * std::exp (-t / 0.3) * std::sin (2.0 * juce::MathConstants<double>::pi * h * f0 * t);
        samples[i] = (float) x;
    }

    return samples;
}

/** Plays the signal through the effect with the note held throughout; returns channel 0. */
std::vector<float> play (DeepSustainerEffect& effect, const std::vector<float>& input, int pitch = 28)
{
    TarvexFrame frame;
    // The duration is in milliseconds: 1000 * 512 / 48000 is about 10.67. Starting with a float
    // keeps the division from being done in integers.
    frame.frameDuration = 1000.0f * block / rate;
    frame.notes.push_back (TrackedNote::create (1, pitch, 80.0f));

    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, block);

    // Only whole blocks are played, and the rest of the output stays zero. For 2.0 s that is 187
    // blocks or 95744 samples, leaving 256 zeros at the end, so a measuring window has to stop
    // before them.
    for (size_t start = 0; start + block <= input.size(); start += block)
    {
        buffer.copyFrom (0, 0, input.data() + start, block);
        buffer.copyFrom (1, 0, input.data() + start, block);
        // The effect works in place: the buffer holds its output after this call, which is why
        // both channels are filled again from the input on each pass.
        effect.process (buffer, &frame);
        std::copy_n (buffer.getReadPointer (0), block, output.begin() + (long) start);
        // The note keeps its pitch and a level of 80 however far the input has decayed, so the
        // frame never tells the effect that the note is fading or over.
        frame.notes[0].updateLevel ((float) pitch, 80.0f);
    }

    return output;
}

// Root mean square over the half-open range from "from" to "to", in seconds. The range must lie
// inside the samples and must not be empty, because the sum is divided by its length. From 1.4 to
// 1.8 s it covers about 19200 samples.
double rms (const std::vector<float>& samples, double from, double to)
{
    double sum = 0.0;
    const auto a = (size_t) (from * rate), b = (size_t) (to * rate);
    for (size_t i = a; i < b; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (double) (b - a));
}
} // namespace

// Pins the names and counts that other code or saved settings may look up. The current program is
// read before one is set, so it also shows that a new effect starts on entry 0.
TEST (DeepSustainerEffect, IsTheBuiltInVoiceEffectWithFifteenParametersAndSixteenPrograms)
{
    const auto effect = makeSustainer();
    EXPECT_EQ (effect->getName(), "Varu Dorezizoz");
    EXPECT_EQ (effect->getEditorKind(), EditorKind::scriptedEffect);
    EXPECT_EQ (effect->getNumParameters(), 15);
    EXPECT_EQ (effect->getParameterName (0), "Sustain");
    EXPECT_EQ (effect->getParameterName (14), "Noisegate");
    EXPECT_EQ (effect->getNumPrograms(), 16);
    EXPECT_EQ (effect->getCurrentProgramName(), "-- Select preset --");
    EXPECT_EQ (effect->getProgramName (15), "rock organ/guitar");

    juce::PluginDescription description;
    effect->fillPluginDescription (description);
    EXPECT_EQ (description.pluginFormatName, "NHX");
    EXPECT_EQ (description.category, "NHX");
    EXPECT_EQ (description.fileOrIdentifier, "Varu Dorezizoz");

    // The module set the voices' times.
    EXPECT_EQ (effect->getVoiceSettings().attackMs, DeepSustainerModule::voiceAttackMs);
    EXPECT_EQ (effect->getVoiceSettings().releaseMs, DeepSustainerModule::voiceReleaseMs);
}

TEST (DeepSustainerEffect, ParameterTextsShowTheModulesNumbersAndUnits)
{
    struct Case
    {
        int parameter;
        double value;
        const char* text;
    };

    // The first parameter is centred on 0.5: 0.2 lies 0.3 below it and reads 60% shorter, 0.8 lies
    // 0.3 above and reads 60% longer. The third has the same kind of centre, and exactly 0.5
    // counts as the compress side with 0%.
    const Case cases[] = {
        { 0, 0.2, "60% shorter" }, { 0, 0.8, "60% longer" },  { 1, 0.8, "80% sustain" }, { 1, 0.3, "70% pluck" },
        { 2, 0.3, "40% expand" },  { 2, 0.5, "0% compress" }, { 3, 0.25, "25%" },        { 4, 1.0, "12800Hz" },
        { 4, 0.0, "50Hz" },        { 7, 0.5, "50%" },         { 13, 0.5, "-40 dB" },     { 14, 0.5, "-50dB" },
        { 14, 1.0, "0dB" },
    };

    const auto effect = makeSustainer();

    for (const auto& c : cases)
    {
        // One effect serves the whole table. Each case sets its own parameter just before reading
        // the text, so the order of the rows does not matter.
        effect->setParameter (c.parameter, c.value);
        EXPECT_EQ (effect->getParameterText (c.parameter), c.text) << c.parameter << " at " << c.value;
    }
}

TEST (DeepSustainerEffect, ProgramsSetEveryParameterAndTheFirstLeavesThem)
{
    const auto effect = makeSustainer();
    effect->setCurrentProgram (evenCompressedLong);
    EXPECT_DOUBLE_EQ (effect->getParameter (0), 0.8);
    EXPECT_DOUBLE_EQ (effect->getParameter (7), 0.0); // harmonic 3
    EXPECT_EQ (effect->getCurrentProgramName(), "Even compressed long");

    // Moves the first parameter away from the program's 0.8, so a program 0 that wrote values
    // would show. The 0.8 expected for parameter 2 is what the earlier program left there.
    effect->setParameter (0, 0.1);
    effect->setCurrentProgram (selectPreset);
    EXPECT_DOUBLE_EQ (effect->getParameter (0), 0.1);
    EXPECT_DOUBLE_EQ (effect->getParameter (2), 0.8);
}

TEST (DeepSustainerEffect, ALongSustainProgramDecaysMeasurablySlowerThanAShortOne)
{
    const auto input = pluck (2.0);
    double decay[2] {};
    const Program programs[2] = { oddDynamicShort, evenCompressedLong };

    for (int i = 0; i < 2; ++i)
    {
        // A new effect for each program, so that no voice or filter state from the short run
        // reaches the long one.
        const auto effect = makeSustainer();
        effect->setCurrentProgram (programs[i]);
        const auto output = play (*effect, input);

        for (float x : output)
            ASSERT_TRUE (std::isfinite (x));

        // Late level against early level of the same note.
        decay[i] = rms (output, 1.4, 1.8) / rms (output, 0.2, 0.4);
    }

    // The comparison is between two ratios, which cancels a difference in overall loudness between
    // the programs. The input's own tone falls by a factor of e^-4, to about 1.8%, between 0.2 s
    // and 1.4 s, so the late window measures what the effect adds.
    EXPECT_GT (decay[1], 2.0 * decay[0]) << "short " << decay[0] << ", long " << decay[1];
}

TEST (DeepSustainerEffect, TheCrossoverSitsAtFortyHertzInTheBassEditionAndEightyOtherwise)
{
    // The temporary pointer lives until the end of the full expression, so the module and its DSP
    // object are still there when the frequency is read.
    EXPECT_EQ (
        makeSustainer (ScriptedEffect::bassInstrumentMode)->getSustainerModule().getDsp().getCrossoverFrequency(),
        40.0);
    EXPECT_EQ (
        makeSustainer (ScriptedEffect::guitarInstrumentMode)->getSustainerModule().getDsp().getCrossoverFrequency(),
        80.0);

    // Heard: with only the sub band sounding (attack 1 leaves no transient weight), a 60 Hz tone
    // with no note lies above the bass edition's crossover and below the guitar edition's.
    std::vector<float> tone ((size_t) rate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * (double) i / rate);

    double level[2] {};
    const uint8_t modes[2] = { ScriptedEffect::bassInstrumentMode, ScriptedEffect::guitarInstrumentMode };

    for (int i = 0; i < 2; ++i)
    {
        const auto effect = makeSustainer (modes[i]);
        effect->setParameter (DeepSustainerModule::attack, 1.0);
        effect->setParameter (DeepSustainerModule::subs, 1.0);
        effect->setParameter (DeepSustainerModule::noisegate, 0.0);
        juce::AudioBuffer<float> buffer (2, block);
        // The frame stays without notes, so no voice is started and the tone can only come through
        // the path that needs no note.
        TarvexFrame frame;
        std::vector<float> output (tone.size());

        for (size_t start = 0; start + block <= tone.size(); start += block)
        {
            buffer.copyFrom (0, 0, tone.data() + start, block);
            effect->process (buffer, &frame);
            std::copy_n (buffer.getReadPointer (0), block, output.begin() + (long) start);
        }

        // The first half second is left out so that the start of the tone does not count. The
        // window ends near sample 43200, well before the last whole block ends at 47616.
        level[i] = rms (output, 0.5, 0.9);
    }

    // 60 Hz passes the guitar edition's sub band, which reaches up to 80 Hz, and is damped by the
    // bass edition's, which ends at 40 Hz. Equal crossovers would make the two levels equal.
    EXPECT_GT (level[1], 3.0 * level[0]) << "bass " << level[0] << ", guitar " << level[1];
}

TEST (DeepSustainerEffect, TheMetersReportTheLevels)
{
    const auto effect = makeSustainer();
    EXPECT_EQ (effect->getParameter (DeepSustainerModule::totalLevelIndex), 0.0);
    // The output is dropped: this call is here only to feed the meters. They must read zero before
    // it and more than zero after it.
    play (*effect, pluck (0.5));

    EXPECT_GT (effect->getParameter (DeepSustainerModule::totalLevelIndex), 0.0);
    EXPECT_GT (effect->getParameter (DeepSustainerModule::firstHarmonicLevelIndex), 0.0);

    for (int index = 98; index < 108; ++index)
        EXPECT_LE (effect->getParameter (index), DeepSustainerModule::maxMeterLevel);
}

TEST (DeepSustainerEffect, ANoteThatStartsSilentStaysFinite)
{
    const auto effect = makeSustainer();
    // Half a second of zeros, with the pluck copied over its second half. The note is in the frame
    // from the first block, so the first 23 blocks give the effect a held note with no signal at
    // all, where a level used as a divisor would be zero.
    std::vector<float> input ((size_t) rate / 2, 0.0f);
    const auto later = pluck (0.25);
    std::copy (later.begin(), later.end(), input.begin() + (long) (input.size() - later.size()));

    // The same effect runs through all three programs, so the second and third passes also cover
    // silence that follows a sounding note.
    for (const auto program : { flat, evenCompressedLong, oddDynamicShort })
    {
        effect->setCurrentProgram (program);
        for (float x : play (*effect, input))
            ASSERT_TRUE (std::isfinite (x)) << program;
    }
}

TEST (DeepSustainerEffect, EachEffectKeepsItsOwnSettingsAndOutlivesAnother)
{
    auto first = makeSustainer();
    const auto second = makeSustainer();
    first->setCurrentProgram (evenCompressedLong);
    second->setCurrentProgram (oddDynamicShort);

    // The catalogue's temporary instance runs "Construct" on its own module only.
    SustainerPtr temporary = new DeepSustainerEffect (ScriptedEffect::bassInstrumentMode);
    temporary = nullptr;
    EXPECT_DOUBLE_EQ (first->getParameter (0), 0.8);
    EXPECT_DOUBLE_EQ (second->getParameter (0), 0.2);

    // This was the only pointer to the first effect, so it is destroyed here, before the second
    // one is prepared and played.
    first = nullptr;
    second->prepare (44100, block); // writes only into its own effect
    EXPECT_EQ (second->getVoiceSettings().releaseMs, DeepSustainerModule::voiceReleaseMs);

    // The signal is still made for 48000 Hz although the effect now runs at 44100 Hz. That only
    // shifts what is heard, and the check is merely for finite samples.
    for (float x : play (*second, pluck (0.3)))
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_DOUBLE_EQ (second->getParameter (0), 0.2);
}

TEST (DeepSustainerEffect, ThePanelHasSevenKnobsAndEightHarmonicSlidersWithMeters)
{
    const auto effect = makeSustainer();
    EXPECT_EQ (effect->getEditorWidth (0), 60);

    CustomEditorCommands commands;
    ASSERT_TRUE (effect->createCustomEditor (0, &commands));
    PanelBuffer buffer {};
    // Copies the commands into the buffer type that readLayout takes. The length has to be copied
    // along with the bytes, since it tells the reader where the records end.
    std::memcpy (buffer.bytes, commands.bytes, (size_t) commands.length);
    buffer.length = commands.length;
    const auto widgets = PanelRecords::readLayout (buffer);

    int knobs = 0, sliders = 0, labels = 0;
    for (const auto& w : widgets)
    {
        if (w.kind == PanelWidget::Kind::knob)
            ++knobs;
        if (w.kind == PanelWidget::Kind::label)
            ++labels;
        if (w.kind == PanelWidget::Kind::slider)
        {
            // The slider count doubles as the expected offset, so the sliders must come in
            // harmonic order: the third one found must have parameter firstHarmonic + 2 and the
            // meter at the same offset.
            EXPECT_EQ (w.meterIndex, DeepSustainerModule::firstHarmonicLevelIndex + sliders);
            EXPECT_EQ (w.index, DeepSustainerModule::firstHarmonic + sliders);
            ++sliders;
        }
    }

    EXPECT_EQ (knobs, 7);
    EXPECT_EQ (sliders, 8);
    EXPECT_EQ (labels, 18);

    // An editor number without a panel is not an error: the call still succeeds and reports zero
    // bytes.
    ASSERT_TRUE (effect->createCustomEditor (1, &commands));
    EXPECT_EQ (commands.length, 0);
}

TEST (DeepSustainerEffect, ThirtyTwoNotesRenderWithoutAllocating)
{
    const auto effect = makeSustainer();
    TarvexFrame frame;
    frame.frameDuration = 10.0f;
    for (int p = 0; p < 32; ++p)
        frame.notes.push_back (TrackedNote::create (1, 28 + p, 80.0f));

    juce::AudioBuffer<float> buffer (2, block);
    const auto input = pluck ((double) block / rate);
    buffer.copyFrom (0, 0, input.data(), block);

    // The frame and the buffers are filled beforehand, so only the effect's own work is watched.
    // The first call has to start 32 voices and the second carries them on, and neither may touch
    // the heap.
    EXPECT_NO_HEAP_TRAFFIC (effect->process (buffer, &frame));
    EXPECT_NO_HEAP_TRAFFIC (effect->process (buffer, &frame));
    EXPECT_EQ (effect->getNumVoices(), 32);
}

// The voice filters: what setup stores, the state-variable kinds' response at their frequency,
// the ladder's cutoff and resonance limits, gain ramps from silence, clippers and the circuit,
// the sampler's sound choice, pitch and read heads, envelopes held, looping and released, and
// the mixer's inputs.

#include "instruments/samples/MonoSound.h"
#include "instruments/samples/StereoSound.h"
#include "instruments/voices/GuitarSourceTarvexFilter.h"
#include "instruments/voices/MixerTarvexFilter.h"
#include "instruments/voices/SamplerTarvexFilter.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Signals are generated on the filters' own time base, so a frequency given to sine() and one
// given to setup() mean the same thing.
constexpr double rate = TarvexFilter::timeBase;

// Each channel gets the same full-scale sine starting at phase 0, so sample 0 is 0 and the RMS
// over whole cycles is sqrt (0.5).
juce::AudioBuffer<float> sine (double hz, int samples, int channels = 2)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return audio;
}

// With a constant input of 1, an output sample reads directly as the gain or envelope level
// applied at that moment.
juce::AudioBuffer<float> ones (int samples, int channels = 2)
{
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (audio.getWritePointer (c), 1.0f, samples);
    return audio;
}

// Root mean square over the half-open range from `from` to `to`; `to` must be greater than `from`,
// since the sum is divided by their difference.
double rms (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
    return std::sqrt (sum / (to - from));
}

/** A bank with one mono sound recorded at key 69 answering every key, whose samples are a ramp. */
SampleBank::Ptr rampBank (int length, int loopEnd)
{
    SampleBank::Ptr bank (new SampleBank());
    MonoSound::Ptr sound (new MonoSound());
    std::vector<int16_t> samples ((size_t) length);
    // Wrapping at 30000 keeps the ramp inside int16_t, whose top is 32767. In a sound of 262144
    // samples the ramp starts again at sample 30000, 60000 and so on.
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = (int16_t) (i % 30000);
    sound->setSamples (std::move (samples));
    sound->rootKey = 69;
    sound->lowKey = 0;
    sound->highKey = 127;
    // Callers pass 0 for a sound that plays once and the full length for one that loops as a
    // whole.
    sound->loopEnd = loopEnd;
    // The local pointer ends with this function, so from here on the bank's own reference keeps
    // the sound alive.
    bank->sounds.push_back (sound.get());
    return bank;
}
} // namespace

TEST (TarvexFilter, SetupStoresCappedFrequencyAndDecibelGainsAsFactors)
{
    TarvexFilterContext context;
    TarvexFilter filter (&context);

    // Plain conversion of -100 dB would give 0.00001, so the exact zero expected below means that
    // this level counts as silence. The frequency of 30000 is stored as 20000.
    filter.setup (VoiceFilterType::gainDecibels, nullptr, 30000.0f, 1.0f, -100.0f);
    EXPECT_EQ (filter.getGain(), 0.0f);
    EXPECT_EQ (filter.getFrequency(), 20000.0f);

    // 10^(-6 / 20) = 0.501187.
    filter.setup (VoiceFilterType::gainDecibels, nullptr, 1000.0f, 1.0f, -6.0f);
    EXPECT_NEAR (filter.getGain(), 0.501187f, 1e-6);

    filter.setup (VoiceFilterType::gainFactor, nullptr, 1000.0f, 1.0f, -6.0f);
    EXPECT_EQ (filter.getGain(), -6.0f) << "only the decibel ramp converts";
}

TEST (TarvexFilter, StateVariableKindsAnswerAtTheirFrequencyAsDesigned)
{
    // A 1 kHz sine through each kind designed at 1 kHz with Q = 1/sqrt 2; the coefficients are
    // prewarped, so the gain at the design frequency is exact at 44.1 kHz.
    struct Case
    {
        int type;
        float gainDecibels;
        // A linear ratio, not decibels: 12 dB is 10^(12 / 20) = 3.98107, and the 6 dB a shelf
        // reaches at its corner is 1.99526, or roughly 2.
        double expectedGain;
    };
    const double q = 1.0 / std::sqrt (2.0);
    const Case cases[] = {
        { VoiceFilterType::lowPass, 0.0f, q },         // |H| = Q at the corner
        { VoiceFilterType::bandPass, 0.0f, q },        // the unnormalised band output peaks at Q
        { VoiceFilterType::highPass, 0.0f, q },        //
        { VoiceFilterType::notch, 0.0f, 0.0 },         //
        { VoiceFilterType::bell, 12.0f, 3.98107 },     // +12 dB at the centre
        { VoiceFilterType::lowShelf, 12.0f, 2.0 },     // half the shelf's decibels at the corner
        { VoiceFilterType::highShelf, 12.0f, 1.99526 } //
    };

    for (const auto& c : cases)
    {
        // A new context and filter for each case, so that no filter memory leaks from one kind
        // into the next.
        TarvexFilterContext context;
        TarvexFilter filter (&context);
        filter.setup (c.type, nullptr, 1000.0f, (float) q, c.gainDecibels);

        auto audio = sine (1000.0, 44100);
        ASSERT_TRUE (filter.processWave (0, 0, audio, 0.0f, 0.0f));

        // The first half second is skipped to let the filter settle. The remaining 22050 samples
        // hold exactly 500 cycles of 1 kHz, so dividing by sqrt (0.5), the RMS of the unfiltered
        // sine, gives the gain.
        const double gain = rms (audio, 0, 22050, 44100) / std::sqrt (0.5);
        // The tolerance is 2 percent for gains above 1 and a flat 0.02 below. The notch needs the
        // flat part, because a tolerance relative to its expected 0 would be 0 too.
        EXPECT_NEAR (gain, c.expectedGain, 0.02 * std::max (1.0, c.expectedGain)) << "type " << c.type;
        EXPECT_EQ (filter.getPosition(), 44100);
    }
}

TEST (TarvexFilter, LadderTakesResonanceAsQualityOver11_5CappedAt0_9)
{
    // 3 / 11.5 = 0.261 and 10 / 11.5 = 0.870 stay under the cap, while 20 / 11.5 = 1.74 is cut to
    // 0.9 and a negative quality becomes 0. Cutoffs are held between 20 and 16000 Hz.
    EXPECT_NEAR (TarvexFilter::ladderResonanceFor (3.0f), 3.0f / 11.5f, 1e-7);
    EXPECT_NEAR (TarvexFilter::ladderResonanceFor (10.0f), 10.0f / 11.5f, 1e-7); // the pad's Resonance 1
    EXPECT_EQ (TarvexFilter::ladderResonanceFor (20.0f), 0.9f);
    EXPECT_EQ (TarvexFilter::ladderResonanceFor (-5.0f), 0.0f);
    EXPECT_EQ (TarvexFilter::ladderCutoffFor (5.0f), 20.0f);
    EXPECT_EQ (TarvexFilter::ladderCutoffFor (19000.0f), 16000.0f);

    // A quality far beyond the cap rings no more than the capped ladder, sample for sample, and
    // the voice filter runs at 44.1 kHz whatever the context's rate.
    TarvexFilterContext context;
    context.setSampleRate (96000);
    TarvexFilter filter (&context);
    // Both values lie outside the ladder's limits: the frequency ends up at 16000 and the quality
    // at a resonance of 0.9, which are the numbers the reference is given below.
    filter.setup (VoiceFilterType::ladder, nullptr, 30000.0f, 1000.0f, 1.0f);

    auto audio = sine (300.0, 4096);
    // Copied before processing, because processWave overwrites its buffer and the reference needs
    // the same input.
    auto expected = audio;
    filter.processWave (0, 0, audio, 0.0f, 0.0f);

    // Built for 44100 although the context says 96000; a voice filter that followed the context
    // would produce different samples.
    LadderFilter reference (44100.0);
    for (int i = 0; i < expected.getNumSamples(); ++i)
        expected.setSample (0, i, reference.processSample (expected.getSample (0, i), 16000.0f, 0.9f));

    // Exact comparison works because both sides should do the same arithmetic on the same input.
    // Any extra gain ramp on the ladder's output would show up here as well.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ (audio.getSample (0, i), expected.getSample (0, i)) << i;
    EXPECT_TRUE (std::isfinite (audio.getMagnitude (0, audio.getNumSamples())));
}

TEST (TarvexFilter, ANewGainFilterRampsFromSilenceOverItsFirstBlock)
{
    TarvexFilterContext context;
    TarvexFilter filter (&context);
    // The ramp rises by 1/100 per sample over the 100-sample block: sample 50 gets 0.5 and sample
    // 99 gets 0.99. The full gain is first reached at the start of the next block.
    filter.setup (VoiceFilterType::gainFactor, nullptr, 0.0f, 0.0f, 1.0f);

    auto audio = ones (100);
    filter.processWave (0, 0, audio, 0.0f, 0.0f);

    EXPECT_EQ (audio.getSample (0, 0), 0.0f);
    EXPECT_NEAR (audio.getSample (0, 50), 0.5f, 1e-6);
    EXPECT_NEAR (audio.getSample (1, 99), 0.99f, 1e-6);
    // The end of a block stores its target as the start of the next ramp, so an unchanged gain
    // then ramps from 1 to 1.
    EXPECT_EQ (filter.getPreviousGain(), 1.0f);

    auto second = ones (10);
    filter.processWave (100, 0, second, 0.0f, 0.0f);
    EXPECT_EQ (second.getSample (0, 0), 1.0f) << "the next block holds the gain";
}

TEST (TarvexFilter, ClippersAndTheCircuitShapeEachSample)
{
    TarvexFilterContext context;
    {
        TarvexFilter hard (&context);
        hard.setup (VoiceFilterType::hardClip, nullptr, 0.0f, 0.0f, 4.0f);
        // One full cycle of 100 Hz, so the sine reaches its peaks and the gain of 4 drives them
        // into the clip at 1.
        auto audio = sine (100.0, 441);
        hard.processWave (0, 0, audio, 0.0f, 0.0f);
        EXPECT_EQ (audio.getMagnitude (0, 441), 1.0f);
        // Sample 1 is about 0.0142, or 0.057 after the gain, far below the clip level and
        // therefore merely multiplied. It also shows that a clipper has its full gain from the
        // start, without a ramp from silence.
        EXPECT_NEAR (audio.getSample (0, 1), 4.0f * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 / rate),
                     1e-5);
    }
    {
        TarvexFilter soft (&context);
        soft.setup (VoiceFilterType::softClip, nullptr, 0.0f, 0.0f, 2.0f);
        auto audio = ones (4);
        soft.processWave (0, 0, audio, 0.0f, 0.0f);
        EXPECT_NEAR (audio.getSample (0, 3), std::tanh (2.0f), 1e-6);
    }
    {
        TarvexFilter circuit (&context);
        circuit.setup (VoiceFilterType::circuit, nullptr, 0.0f, 0.0f, 1.0f);
        auto audio = sine (200.0, 4410);
        circuit.processWave (0, 0, audio, 0.0f, 0.0f);
        // The circuit has no closed formula to compare with here, so the test just bounds its
        // peak: audible, finite and not running away.
        const auto peak = audio.getMagnitude (0, 4410);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 10.0f);
    }
}

TEST (TarvexFilter, ChainsStopAtAFilterWithoutProcessing)
{
    TarvexFilterContext context;
    TarvexFilter none (&context), gain (&context);
    none.setup (VoiceFilterType::none, nullptr, 0.0f, 0.0f, 1.0f);
    // The gain filter pulls its audio from `none` first, and a false from there ends the chain
    // before the gain is applied. Had it been applied, the ramp to 2 over eight samples would
    // leave 1.75 in sample 7.
    gain.setup (VoiceFilterType::gainFactor, &none, 0.0f, 0.0f, 2.0f);

    auto audio = ones (8);
    EXPECT_FALSE (gain.processWave (0, 0, audio, 0.0f, 0.0f));
    EXPECT_EQ (audio.getSample (0, 7), 1.0f) << "left as the failing input left it";

    // process() chooses by the type of what it is handed: a spectrum is accepted by the very chain
    // that has just refused a wave.
    TarvexSpectrum spectrum;
    EXPECT_TRUE (gain.process (0, 0, &spectrum, 0.0f, 0.0f));

    // A kind of audio that is neither a wave buffer nor a spectrum, which process() has to refuse.
    struct OtherAudio : TarvexAudio
    {
    } other;
    EXPECT_FALSE (gain.process (0, 0, &other, 0.0f, 0.0f));
}

TEST (SamplerTarvexFilter, TakesTheKeyNearestItsFrequency)
{
    // Counting 12 keys per octave from 440 Hz at key 69, 452 Hz lies at 69.47 and rounds down, 454
    // Hz lies at 69.54 and rounds up. 0.5 Hz would be far below key 0 and is held there.
    EXPECT_EQ (SamplerTarvexFilter::keyForFrequency (0.5f), 0);
    EXPECT_EQ (SamplerTarvexFilter::keyForFrequency (440.0f), 69);
    EXPECT_EQ (SamplerTarvexFilter::keyForFrequency (452.0f), 69);
    EXPECT_EQ (SamplerTarvexFilter::keyForFrequency (454.0f), 70);
}

TEST (SamplerTarvexFilter, PitchFollowsTheContextsRate)
{
    TarvexFilterContext context;
    context.setSampleBank (0, rampBank (1000, 0));
    context.setSampleRate (48000);

    SamplerTarvexFilter sampler (&context);
    sampler.setup (VoiceFilterType::sampler, 0, 880.0f, 0.0f, 1.0f);

    juce::AudioBuffer<float> audio (2, 16);
    audio.clear();
    ASSERT_TRUE (sampler.processWave (0, 0, audio, 0.0f, 0.0f));
    ASSERT_NE (sampler.getSound(), nullptr);
    // 880 Hz is an octave above the sound's key, which doubles the step, and the 48 kHz context
    // shrinks it by 44100 / 48000: 2 * 0.91875 = 1.8375 source samples per output sample.
    EXPECT_NEAR (sampler.getIncrement(), 880.0 * 44100.0 / (48000.0 * 440.0), 1e-9);
    EXPECT_EQ (sampler.getReadPosition (0), sampler.getReadPosition (1)) << "a sound that does not loop starts at 0";
    // After 16 output samples the head stands at 29.4, well inside the 1000 samples, so the end of
    // the sound plays no part.
    EXPECT_NEAR (sampler.getReadPosition (0), 16 * sampler.getIncrement(), 1e-9);
}

TEST (SamplerTarvexFilter, ASoundLoopingAsAWholeStartsItsReadHeadsApart)
{
    TarvexFilterContext context;
    context.setSampleBank (0, rampBank (262144, 262144));

    // Counts the attempts whose two heads differ. Three of four are enough, so a single
    // coincidence does not fail the test.
    int apart = 0;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        // A new sampler per attempt, so that the start positions are chosen again each time.
        SamplerTarvexFilter sampler (&context);
        sampler.setup (VoiceFilterType::sampler, 0, 440.0f, 0.0f, 1.0f);
        juce::AudioBuffer<float> audio (2, 1);
        sampler.processWave (0, 0, audio, 0.0f, 0.0f);
        // The heads have already moved on by one output sample, hence a limit one above the loop
        // end of 262144.
        EXPECT_LT (sampler.getReadPosition (0), 262145.0);
        apart += sampler.getReadPosition (0) != sampler.getReadPosition (1) ? 1 : 0;
    }
    EXPECT_GE (apart, 3);
}

TEST (SamplerTarvexFilter, SoundsThatDoNotLoopFallSilentAtTheirEnd)
{
    TarvexFilterContext context;

    // Mono: the sound ends after 100 samples; nothing past its end may be read.
    context.setSampleBank (0, rampBank (100, 0));
    SamplerTarvexFilter mono (&context);
    mono.setup (VoiceFilterType::sampler, 0, 440.0f, 0.0f, 1.0f);
    juce::AudioBuffer<float> audio (2, 300);
    audio.clear();
    mono.processWave (0, 0, audio, 0.0f, 0.0f);
    // The arguments of getMagnitude are a start and a count: this looks at samples 10 to 89, the
    // next line at 100 to 299, leaving out the last few before the end.
    EXPECT_GT (audio.getMagnitude (0, 10, 80), 0.0f);
    EXPECT_EQ (audio.getMagnitude (0, 100, 200), 0.0f);

    // Stereo: silence once a read position passes numSamples - 1.
    SampleBank::Ptr bank (new SampleBank());
    StereoSound::Ptr stereo (new StereoSound());
    auto samples = std::make_unique<juce::AudioBuffer<float>> (2, 50);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (samples->getWritePointer (c), 0.5f, 50);
    stereo->setBuffer (std::move (samples));
    // This sound answers a single key, so the player's 440 Hz, which is key 69, has to match it
    // exactly.
    stereo->rootKey = stereo->lowKey = stereo->highKey = 69;
    bank->sounds.push_back (stereo.get());
    context.setSampleBank (1, bank);

    SamplerTarvexFilter player (&context);
    player.setup (VoiceFilterType::sampler, 1, 440.0f, 0.0f, 1.0f);
    juce::AudioBuffer<float> out (2, 100);
    player.processWave (0, 0, out, 0.0f, 0.0f);
    EXPECT_GT (out.getSample (1, 40), 0.0f);
    // Covers output samples 49 to 99. At one source sample per output sample, 49 is numSamples - 1
    // of the 50-sample sound.
    EXPECT_EQ (out.getMagnitude (0, 49, 51), 0.0f);
}

TEST (SamplerTarvexFilter, WithoutABankOrSoundTheBufferIsLeftAlone)
{
    TarvexFilterContext context;
    SamplerTarvexFilter sampler (&context);
    sampler.setup (VoiceFilterType::sampler, 7, 440.0f, 0.0f, 1.0f);

    auto audio = ones (32);
    // A missing bank is not a failure: the call returns true, so filters that use the sampler as
    // their input carry on.
    EXPECT_TRUE (sampler.processWave (0, 0, audio, 0.0f, 0.0f));
    EXPECT_EQ (audio.getSample (1, 31), 1.0f);
}

TEST (EnvelopedTarvexFilter, AReleasedVoiceFadesFromTheSustainLevelOverTheReleaseTime)
{
    TarvexFilterContext context;
    GuitarSourceTarvexFilter source (&context);
    // Quality 0 selects envelope 0, which this context leaves at its default, with a sustain level
    // of 0.3 and a release of 0.1 s.
    source.setup (VoiceFilterType::guitarSource, nullptr, 0.0f, 0.0f, 1.0f);

    // Held for two seconds: past the attack and decay, at the sustain level.
    auto held = ones (88200);
    source.processWave (0, 0, held, 0.0f, 0.0f);
    EXPECT_NEAR (held.getSample (0, 88199), 0.3f, 1e-4);

    auto released = ones (5000);
    // The second argument is the position at which the key was released; 0, as in the call above,
    // means it is still held. Here the release starts with the block's first sample.
    source.processWave (88200, 88200, released, 0.0f, 0.0f);
    // The fade starts from the level reached at the release and falls in a straight line: 0.3 at
    // sample 0, 0.15 halfway at 2205 and 0 at 4410.
    EXPECT_NEAR (source.getReleaseLevel(), 0.3f, 1e-6);
    EXPECT_NEAR (released.getSample (0, 0), 0.3f, 1e-5);
    EXPECT_NEAR (released.getSample (0, 2205), 0.15f, 1e-4);
    EXPECT_NEAR (released.getSample (0, 4410), 0.0f, 1e-7) << "0.1 s = 4410 samples";
    EXPECT_EQ (released.getMagnitude (0, 4411, 589), 0.0f);
}

TEST (EnvelopedTarvexFilter, ALoopingEnvelopeRepeatsEvery44100Samples)
{
    TarvexFilterContext context;
    // Starts empty, so the loop consists of just the eight points added below: 8 * 0.125 s = 1 s,
    // or 44100 samples.
    auto shape = BreakpointEnvelope::withoutPoints();
    shape.loop = true;
    for (const auto level : { 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f })
        shape.addPoint (0.125f, level);
    // The envelope must be in the context before setup, which fetches it; the assertion right
    // after setup checks that its eight points arrived.
    context.setEnvelope (3, shape);

    GuitarSourceTarvexFilter source (&context);
    source.setup (VoiceFilterType::guitarSource, nullptr, 0.0f, 3.0f, 1.0f); // quality names the envelope
    ASSERT_EQ (source.getEnvelope().points.size(), 8u);

    // A one-sample block first takes the gain ramp's fade-in out of the way; sample j of the
    // second block is then the envelope at position j + 1.
    auto first = ones (1);
    source.processWave (0, 0, first, 0.0f, 0.0f);
    auto audio = ones (3 * 44100);
    // The release position stays 0, so the envelope keeps looping through all three seconds.
    source.processWave (1, 0, audio, 0.0f, 0.0f);

    for (const int position : { 100, 5512, 11025, 30000, 40000 })
    {
        // Compares the second and third pass of the loop at the same place. Position 5512, for
        // instance, is read at index 49611 and again at 93711, the -1 making up for the sample
        // used by the first block.
        const auto once = audio.getSample (0, position + 44100 - 1);
        EXPECT_NEAR (once, audio.getSample (0, position + 2 * 44100 - 1), 1e-3) << position;
        EXPECT_NEAR (once, shape.heldLevelAt (position / rate), 1e-3) << position;
    }
}

TEST (MixerTarvexFilter, SumsItsInputsUpToTheFirstEmptyOne)
{
    TarvexFilterContext context;
    TarvexFilter twice (&context), thrice (&context), never (&context);
    // Clippers serve as inputs because they apply their gain from the first sample, so sample 0
    // already shows the full sum.
    twice.setup (VoiceFilterType::hardClip, nullptr, 0.0f, 0.0f, 0.2f);
    thrice.setup (VoiceFilterType::hardClip, nullptr, 0.0f, 0.0f, 0.3f);
    never.setup (VoiceFilterType::hardClip, nullptr, 0.0f, 0.0f, 100.0f);

    MixerTarvexFilter mixer (&context);
    mixer.setInput (0, &twice);
    mixer.setInput (1, &thrice);
    mixer.setInput (3, &never); // after the empty third input: never reached

    auto audio = ones (3000);
    EXPECT_TRUE (mixer.processWave (0, 0, audio, 0.0f, 0.0f));
    // Each input works on the original ones, giving 0.2 + 0.3 = 0.5; feeding one into the other
    // would give 0.06.
    EXPECT_NEAR (audio.getSample (0, 0), 0.5f, 1e-6);
    EXPECT_NEAR (audio.getSample (1, 2999), 0.5f, 1e-6);
    // An untouched position proves that the fourth input was not run at all, rather than run and
    // left out of the sum.
    EXPECT_EQ (never.getPosition(), 0);
}

TEST (MixerTarvexFilter, AFailingFirstInputLeavesTheBufferCleared)
{
    TarvexFilterContext context;
    // Left without a setup call, and in that state its processWave returns false.
    TarvexFilter failing (&context);
    MixerTarvexFilter mixer (&context);
    mixer.setInput (0, &failing);

    auto audio = ones (64);
    EXPECT_FALSE (mixer.processWave (0, 0, audio, 0.0f, 0.0f));
    // The ones are gone even though the call failed, so a caller that ignores the result plays
    // silence instead of the old contents.
    EXPECT_EQ (audio.getMagnitude (0, 64), 0.0f);
}

TEST (VoiceFilters, ProcessAnyBlockLengthWithoutAllocating)
{
    TarvexFilterContext context;
    context.setSampleBank (0, rampBank (262144, 262144));

    // The filters are built once, outside the measured part, and keep their state from block to
    // block. Audio runs from the sampler through bell, ladder and circuit into the mixer.
    SamplerTarvexFilter sampler (&context);
    TarvexFilter svf (&context), ladder (&context), circuit (&context);
    MixerTarvexFilter mixer (&context);
    mixer.setInput (0, &circuit);

    int position = 0;
    // The lengths straddle 2048 and include a single sample. 5000 comes after shorter blocks, so a
    // work buffer grown on demand would be caught allocating.
    for (const int length : { 512, 1, 2047, 2048, 2049, 5000, 64 })
    {
        SCOPED_TRACE (length);
        // Allocated before the measured part, whose heap traffic must come from the filters alone.
        juce::AudioBuffer<float> audio (2, length);
        audio.clear();

        // Setup is measured together with processing, since both have to run without touching the
        // heap. The last block, 64 samples at position 11657, passes its own position as the
        // release, so the release path is covered too.
        EXPECT_NO_HEAP_TRAFFIC ({
            sampler.setup (VoiceFilterType::sampler, 0, 440.0f, 0.0f, 1.0f);
            svf.setup (VoiceFilterType::bell, &sampler, 800.0f, 2.0f, 6.0f);
            ladder.setup (VoiceFilterType::ladder, &svf, 2000.0f, 5.0f, 1.0f);
            circuit.setup (VoiceFilterType::circuit, &ladder, 0.0f, 0.0f, 0.5f);
            mixer.processWave (position, length == 64 ? position : 0, audio, 69.0f, 100.0f);
        });
        EXPECT_TRUE (std::isfinite (audio.getMagnitude (0, length)));
        position += length;
    }
}

// What every recogniser shares: the sample-rate families and the analysis sizes they give, the
// spectrum holders built from them, the tuning records, the per-pitch weight ramp and the base
// behaviour of the recogniser interface.

#include "recognition/RecognitionProcessor.h"
#include "model/Tuning.h"
#include "recognition/GuitarSpectrumProcessor.h"
#include "recognition/SampleRateFamily.h"

#include "analysis/WindowFunctions.h"

#include <gtest/gtest.h>

namespace
{
using Family = SampleRateFamily;

//==============================================================================
TEST (SampleRateFamily, RatesNearTheBaseRatesAndTheirMultiplesBelongToAFamily)
{
    struct Case
    {
        int rate;
        int baseRate;
        int multiple;
    };
    // The 200 Hz tolerance is inclusive and does not grow with the multiple: 88400 is 200 above 2
    // x 44100, and 191800 is 200 below 4 x 48000.
    const Case cases[] = {
        { 44100, 44100, 1 }, { 88200, 44100, 2 }, { 176400, 44100, 4 }, { 44300, 44100, 1 },
        { 43900, 44100, 1 }, // 200 Hz away: still in
        { 48000, 48000, 1 }, { 47900, 48000, 1 }, { 96000, 48000, 2 },  { 192000, 48000, 4 },
        { 48200, 48000, 1 }, { 88400, 44100, 2 }, { 191800, 48000, 4 },
    };

    for (const auto& c : cases)
    {
        const auto family = Family::forRate (c.rate);
        EXPECT_TRUE (family.isValid()) << c.rate;
        EXPECT_EQ (family.baseRate, c.baseRate) << c.rate;
        EXPECT_EQ (family.multiple, c.multiple) << c.rate;
    }
}

TEST (SampleRateFamily, OtherRatesBelongToNone)
{
    // The first four rates are 1 Hz past the tolerance on either side of each base rate. 132300
    // and 144000 are three times a base rate and 22050 is half of one, so being a simple ratio is
    // not enough. Zero and negative rates must come back invalid as well.
    for (const int rate : { 44301, 43899, 48201, 47799, 32000, 22050, 64000, 132300, 144000, 0, -44100 })
        EXPECT_FALSE (Family::forRate (rate).isValid()) << rate;
}

TEST (SampleRateFamily, WindowsStretchInThe48kFamilyWhileHopsAndTransformsOnlyScale)
{
    struct Case
    {
        int rate;
        int window;
        // Despite its name, this is the length expected at the row's own rate, after stretching
        // and scaling.
        int windowAtBase;
        // This is the argument given to transformLength(); the next field is the length it must
        // return.
        int transformAtBase;
        int transform;
        int hop;
    };
    // The fraction is dropped only after the whole scaling: the mono window is 1253 at 48000 but
    // 5015 at 192000, not 4 x 1253 = 5012. Transforms and hops follow the multiple alone, so a hop
    // is 256 samples at both base rates, 512 at twice and 1024 at four times the rate.
    const Case cases[] = {
        { 44100, Family::bassShortWindow, 2304, Family::bassTransform, 16384, 256 },
        { 88200, Family::bassLongWindow, 8192, Family::bassTransform, 32768, 512 },
        { 96000, Family::bassShortWindow, 5015, Family::bassTransform, 32768, 512 },
        { 96000, Family::bassLongWindow, 8916, Family::bassTransform, 32768, 512 },
        { 48000, Family::guitarWindow, 2229, Family::guitarTransform, 8192, 256 },
        { 48000, Family::guitarSingleVoiceWindow, 1114, Family::guitarTransform, 8192, 256 },
        { 48000, Family::guitarMonoWindow, 1253, Family::guitarMonoTransform, 8192, 256 },
        { 192000, Family::guitarMonoWindow, 5015, Family::guitarMonoTransform, 32768, 1024 },
    };

    for (const auto& c : cases)
    {
        const auto family = Family::forRate (c.rate);
        EXPECT_EQ (family.windowLength (c.window), c.windowAtBase) << c.rate << " window " << c.window;
        EXPECT_EQ (family.transformLength (c.transformAtBase), c.transform) << c.rate;
        EXPECT_EQ (family.hopSize(), c.hop) << c.rate;
    }
}

//==============================================================================
TEST (GuitarSpectrumProcessor, IsBuiltForTheFamilyOfTheRate)
{
    struct Case
    {
        int rate;
        int window;
        int transform;
        int expectedWindow;
        int expectedTransform;
        int expectedHop;
    };
    // The 47900 row expects 1253, the same window that 48000 gives, so the sizes come from the
    // family's nominal rate and not from the rate passed in.
    const Case cases[] = {
        { 44100, Family::bassShortWindow, Family::bassTransform, 2304, 16384, 256 },
        { 96000, Family::bassShortWindow, Family::bassTransform, 5015, 32768, 512 },
        { 96000, Family::bassLongWindow, Family::bassTransform, 8916, 32768, 512 },
        { 47900, Family::guitarMonoWindow, Family::guitarMonoTransform, 1253, 8192, 256 },
    };

    for (const auto& c : cases)
    {
        const auto holder = GuitarSpectrumProcessor::forSampleRate (c.rate, c.window, c.transform);
        // These two checks are fatal because the lines below dereference the holder and its stft.
        ASSERT_NE (holder, nullptr) << c.rate;
        ASSERT_NE (holder->stft, nullptr);
        EXPECT_EQ (holder->stft->getWindowLength(), c.expectedWindow) << c.rate;
        EXPECT_EQ (holder->stft->getTransformLength(), c.expectedTransform) << c.rate;
        EXPECT_EQ (holder->stft->getWindowKind(), (int32_t) WindowKind::welch);
        EXPECT_EQ (holder->fftSize, c.expectedTransform);
        EXPECT_EQ (holder->hopSize, c.expectedHop);
        // A new holder starts with no samples counted towards a hop and an all-zero envelope. The
        // zero envelope is the state in which measureEnvelopeChange() has nothing to compare with.
        EXPECT_EQ (holder->samplesSinceHop, 0);
        for (const float e : holder->previousEnvelope)
            ASSERT_EQ (e, 0.0f);
    }
}

// An unsupported rate is reported by a null pointer rather than an exception, so a caller has to
// test the result before using it.
TEST (GuitarSpectrumProcessor, ARateOutsideBothFamiliesGivesNoHolderAndSoNoFrames)
{
    for (const int rate : { 32000, 44301, 0 })
        EXPECT_EQ (GuitarSpectrumProcessor::forSampleRate (rate, Family::bassShortWindow, Family::bassTransform),
                   nullptr)
            << rate;
}

TEST (GuitarSpectrumProcessor, BinWidthFollowsTheTransformLength)
{
    const auto guitar = GuitarSpectrumProcessor::forSampleRate (44100, Family::guitarWindow, Family::guitarTransform);
    const auto bass = GuitarSpectrumProcessor::forSampleRate (48000, Family::bassLongWindow, Family::bassTransform);
    // The width is the rate divided by the transform length: 44100 / 8192 is about 5.383301 Hz,
    // and 48000 / 16384 is 2.9296875 Hz. The first tolerance is wider because its expected value
    // is rounded to six decimals.
    EXPECT_NEAR (guitar->getBinWidthHz (44100), 5.383301, 1.0e-6);
    EXPECT_NEAR (bass->getBinWidthHz (48000), 5.859375 / 2.0, 1.0e-9);
}

TEST (GuitarSpectrumProcessor, RejectsSizesItCannotAnalyse)
{
    // The arguments are window, transform and hop, in that order. Each line spoils one condition:
    // an empty window, a hop of zero, then a window longer than the transform.
    EXPECT_THROW (GuitarSpectrumProcessor (0, 8192, 256), std::invalid_argument);
    EXPECT_THROW (GuitarSpectrumProcessor (2048, 8192, 0), std::invalid_argument);
    EXPECT_THROW (GuitarSpectrumProcessor (9000, 8192, 256), std::invalid_argument); // window beyond the transform
}

TEST (GuitarSpectrumProcessor, EnvelopeChangeComparesTheShapeOfSuccessiveSpectra)
{
    using Spectrum = std::array<float, GuitarSpectrumProcessor::numBins>;
    // Builds a spectrum that is zero except at the given bins, so that shape and level can be
    // varied separately.
    const auto peaksAt = [] (std::initializer_list<int> bins, float level) {
        Spectrum s {};
        for (const int b : bins)
            s[(size_t) b] = level;
        return s;
    };

    // One holder serves the whole test, because each measurement replaces the envelope that the
    // next one is compared with.
    GuitarSpectrumProcessor holder (2048, 8192, 256);
    const auto first = peaksAt ({ 100, 300 }, 1.0f);
    EXPECT_EQ (holder.measureEnvelopeChange (first.data()), 0.0f) << "nothing to compare with yet";

    struct Case
    {
        const char* what;
        Spectrum spectrum;
        bool changed;
    };
    // Each row is compared with the row before it, and the first with the call above, so the rows
    // cannot be reordered. The third keeps the level of the second, leaving the moved bins as the
    // only cause of a change; the last is measured against the peaks at 600 and 900.
    const Case cases[] = {
        { "the same peaks", first, false },
        { "the same peaks, louder", peaksAt ({ 100, 300 }, 4.0f), false },
        { "other peaks", peaksAt ({ 600, 900 }, 4.0f), true },
        { "back to the first peaks", first, true },
    };

    for (const auto& c : cases)
    {
        const float change = holder.measureEnvelopeChange (c.spectrum.data());
        EXPECT_GE (change, 0.0f) << c.what;
        EXPECT_LE (change, 1.0f) << c.what;
        if (c.changed)
            EXPECT_GT (change, 0.5f) << c.what;
        else
            EXPECT_NEAR (change, 0.0f, 1.0e-6f) << c.what;
    }

    // Silence has to overwrite the stored envelope as well as return 0. Otherwise the next sound
    // would be compared with the peaks from before the pause.
    const Spectrum silence {};
    EXPECT_EQ (holder.measureEnvelopeChange (silence.data()), 0.0f) << "an empty envelope has no shape";
    EXPECT_EQ (holder.previousEnvelope, silence) << "the empty envelope is kept for the next frame";
}

//==============================================================================
TEST (Tuning, RecordsOfTheFactory)
{
    const auto guitar = Tuning::guitar();
    EXPECT_EQ (guitar.stringCount, 6);
    // The array has seven entries whatever the string count, so its size does not give the number
    // of strings.
    EXPECT_EQ (guitar.pitches, (std::array<uint8_t, 7> { 40, 45, 50, 55, 59, 64, 69 }));
    EXPECT_EQ (guitar.capo, 0);

    const auto played = Tuning::bassPlayed();
    EXPECT_EQ (played.stringCount, 4);
    EXPECT_EQ (played.pitches, (std::array<uint8_t, 7> { 28, 33, 38, 43, 47, 52, 57 }));

    // The analysis pitches lie an octave above the played ones, 28 + 12 = 40 up to 57 + 12 = 69.
    // They equal the guitar's, so the two records differ in string count and comparing pitches
    // alone would not separate them.
    const auto analysis = Tuning::bassAnalysis();
    EXPECT_EQ (analysis.stringCount, 4);
    EXPECT_EQ (analysis.pitches, guitar.pitches);
    EXPECT_FALSE (analysis == guitar);
}

//==============================================================================
TEST (NoteWeights, RampFromPoint7AtPitch40ToOneAtPitch87)
{
    struct Case
    {
        int pitch;
        float weight;
    };
    // The weight is flat up to pitch 40, rises by 0.3 over the next 47 semitones and stays at 1
    // from 87. Pitch 57 is 17 steps up the ramp: 0.7 + 0.3 x 17 / 47, about 0.8085.
    for (const auto c :
         { Case { 0, 0.7f }, Case { 39, 0.7f }, Case { 40, 0.7f }, Case { 57, 0.7f + 0.3f * 17.0f / 47.0f },
           Case { 86, 0.7f + 0.3f * 46.0f / 47.0f }, Case { 87, 1.0f }, Case { 91, 1.0f }, Case { 127, 1.0f } })
        EXPECT_FLOAT_EQ (RecognitionProcessor::defaultNoteWeight (c.pitch), c.weight) << c.pitch;

    const auto table = RecognitionProcessor::makeDefaultNoteWeights();
    for (int p = 0; p < RecognitionProcessor::numMidiPitches; ++p)
        ASSERT_EQ (table[(size_t) p], RecognitionProcessor::defaultNoteWeight (p));
}

TEST (NoteWeights, SalienceWeightIsTheRampWithoutItsCap)
{
    // The same line continues past both ends of the ramp. Pitch 28 is 12 steps below 40, giving
    // 0.7 - 0.3 x 12 / 47 = 0.6234, and pitch 91 is 51 steps above it, giving 1.0255.
    EXPECT_NEAR (RecognitionProcessor::salienceWeight (28), 0.6234f, 1.0e-4f);
    EXPECT_FLOAT_EQ (RecognitionProcessor::salienceWeight (40), 0.7f);
    EXPECT_NEAR (RecognitionProcessor::salienceWeight (91), 1.0255f, 1.0e-4f);
}

//==============================================================================
struct SilentRecogniser : RecognitionProcessor
{
    // Only these five members are overridden, so the bend and harmonic capture calls in the test
    // below reach the base class.
    bool process (const float*, int, int, TarvexFrame&) override { return false; }
    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }
};

TEST (RecognitionProcessor, BaseStoresBendSettingsAndCapturesNothing)
{
    RecognitionProcessor::Ptr recogniser (new SilentRecogniser);
    EXPECT_EQ (recogniser->getReferenceCount(), 1);
    EXPECT_FALSE (recogniser->pitchBendsOn);
    EXPECT_EQ (recogniser->pitchBendRange, 0);

    recogniser->setPitchBendMode (true, 12);
    EXPECT_TRUE (recogniser->pitchBendsOn);
    EXPECT_EQ (recogniser->pitchBendRange, 12);

    // The base refuses to start a capture, so it never reports one as done and its result stays
    // empty.
    EXPECT_FALSE (recogniser->startHarmonicCapture (40));
    EXPECT_FALSE (recogniser->isHarmonicCaptureDone());
    EXPECT_TRUE (recogniser->getHarmonicCapture().empty());

    SilentRecogniser other;
    // Comparing addresses shows that both recognisers return one shared empty capture rather than
    // a member of their own.
    EXPECT_EQ (&other.getHarmonicCapture(), &recogniser->getHarmonicCapture());
}
} // namespace

// Every recogniser through the lifecycle they share, at every sample rate the program supports and
// at several block lengths: built, prepared through the RecognitionProcessor interface, fed a line
// of plucked notes as the player feeds it (in pieces that end where a frame is due), and reset and
// fed again. process() allocates nothing, and what it writes stays finite and sane: notes inside
// the pitch-set range at the pitches played, finite histories, harmonics and analysis values, and
// meters that are finite and not negative. The test binary runs under the sanitizers.

#include "recognition/BassRecognitionProcessor7.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "recognition/SampleRateFamily.h"

#include "model/PitchSet.h"
#include "support/AllocationGuard.h"
#include "support/PluckedString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
using fixtures::PluckedLine;
using fixtures::samplesOf;

constexpr int supportedRates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };
constexpr int blockSizes[] = { 1, 333, 2047 }; // one sample, an odd length, the player's longest
constexpr double noteSeconds = 0.2;
constexpr double firstOnsetSeconds = 0.05;

struct Recogniser
{
    const char* name;
    std::function<RecognitionProcessor::Ptr()> make; // built, not yet prepared
    std::vector<double> line;                        // the pitches played, one after the other
};

const std::vector<Recogniser>& everyRecogniser()
{
    static const std::vector<Recogniser> recognisers {
        { "bass", [] { return RecognitionProcessor::Ptr (new BassRecognitionProcessor7()); }, { 33.0, 40.0, 45.0 } },
        { "guitar",
          [] { return RecognitionProcessor::Ptr (new GuitarRecognitionProcessor7 (Tuning::guitar())); },
          { 45.0, 52.0, 57.0 } },
        { "guitar mono",
          [] { return RecognitionProcessor::Ptr (new GuitarMonoRecognitionProcessor()); },
          { 52.0, 57.0, 64.0 } },
    };
    return recognisers;
}

bool isFiniteRange (const float* values, size_t count)
{
    return std::all_of (values, values + count, [] (float v) { return std::isfinite (v); });
}

/** What one run through a recogniser showed. */
struct Run
{
    long allocations = 0;
    int frames = 0;
    std::set<int> pitchesHeard;
    std::vector<std::string> faults; // the first few insane values met
};

void fault (Run& run, const std::string& what)
{
    if (run.faults.size() < 5)
        run.faults.push_back (what);
}

void checkFrame (const TarvexFrame& frame, Run& run)
{
    for (const auto& note : frame.notes)
    {
        run.pitchesHeard.insert (note.pitch);

        if (! PitchSet::isSetPitch (note.pitch))
            fault (run, "a note outside the pitch-set range: " + std::to_string (note.pitch));
        if (note.frames < 1 || note.channel != 1)
            fault (run,
                   "a note of age " + std::to_string (note.frames) + " on channel " + std::to_string (note.channel));
        if (! isFiniteRange (note.pitchHistory.values.data(), note.pitchHistory.values.size())
            || ! isFiniteRange (note.levelHistory.values.data(), note.levelHistory.values.size())
            || ! isFiniteRange (note.scoreHistory.values.data(), note.scoreHistory.values.size()))
            fault (run, "a history that is not finite at pitch " + std::to_string (note.pitch));
        if (! std::isfinite (note.brightness) || note.brightness < 0.0f)
            fault (run, "brightness " + std::to_string (note.brightness));

        for (const auto& harmonic : note.harmonics)
            if (! std::isfinite (harmonic.frequency) || ! std::isfinite (harmonic.amplitude)
                || harmonic.amplitude < 0.0f)
                fault (run, "a harmonic that is not finite at pitch " + std::to_string (note.pitch));
    }

    const auto& analysis = frame.analysis;
    if (! std::isfinite (analysis.inputLevel) || analysis.inputLevel < 0.0f)
        fault (run, "input level " + std::to_string (analysis.inputLevel));
    if (! std::isfinite (analysis.hopDuration) || analysis.hopDuration <= 0.0)
        fault (run, "hop duration " + std::to_string (analysis.hopDuration));
    if (! isFiniteRange (analysis.pitchSalience, TarvexFrame::numSaliencePitches)
        || ! std::isfinite (analysis.spectralChange) || ! std::isfinite (analysis.setScore))
        fault (run, "analysis values that are not finite");
}

void checkMeters (RecognitionProcessor& recogniser, Run& run)
{
    const auto sane = [] (float v) { return std::isfinite (v) && v >= 0.0f; };

    if (! sane (recogniser.getInputLevel()) || ! sane (recogniser.getPeakSalience()))
        fault (run, "a meter that is negative or not finite");

    for (int pitch = 0; pitch < RecognitionProcessor::numMidiPitches; ++pitch)
        if (! sane (recogniser.getNoteLevel (pitch)))
            fault (run, "the level meter of pitch " + std::to_string (pitch));
}

/** Feeds the signal in host blocks, each in pieces that end where a frame is due, as the player
    does; counts the allocations of process() and checks every frame written. */
Run feedLikeThePlayer (RecognitionProcessor& recogniser, const std::vector<float>& signal, int block)
{
    Run run;
    TarvexFrame frame;
    const auto size = (int) signal.size();

    for (int start = 0; start < size; start += block)
    {
        const int end = std::min (size, start + block);

        for (int piece = start; piece < end;)
        {
            const int wanted = recogniser.getSamplesUntilFrame();
            const int length = wanted > 0 ? std::min (wanted, end - piece) : end - piece;

            // Only the recogniser's own calls are counted: the checks below may allocate.
            bool written = false;
            {
                AllocationGuard guard;
                written = recogniser.process (signal.data() + piece, length, 0, frame);
                run.allocations += guard.allocations();
            }

            if (written)
            {
                ++run.frames;
                checkFrame (frame, run);
            }

            piece += length;
        }

        checkMeters (recogniser, run);
    }

    return run;
}

} // namespace

//==============================================================================
namespace
{
/** Every recogniser at every supported rate, fed in blocks of each length (and in single samples
    at the rates singleSampleRates names): no allocation, no fault, a frame per hop and every
    pitch of its line heard once. */
void sweepEveryRecogniser (std::initializer_list<int> singleSampleRates)
{
    for (const auto& kind : everyRecogniser())
    {
        for (const int rate : supportedRates)
        {
            PluckedLine line (rate);
            line.addLegato (kind.line, samplesOf (firstOnsetSeconds, rate), samplesOf (noteSeconds, rate));
            const auto signal =
                line.render (samplesOf (firstOnsetSeconds + noteSeconds * ((double) kind.line.size() + 0.5), rate));

            const auto recogniser = kind.make();
            recogniser->prepare (rate);
            ASSERT_EQ (recogniser->getSampleRate(), rate);
            ASSERT_GT (recogniser->getSamplesUntilFrame(), 0) << kind.name << " at " << rate << " Hz: no analysers";

            for (const int block : blockSizes)
            {
                if (block == 1
                    && std::find (singleSampleRates.begin(), singleSampleRates.end(), rate) == singleSampleRates.end())
                    continue;

                const auto where = ::testing::Message() << kind.name << " at " << rate << " Hz in blocks of " << block;

                // Each run after the first starts from a reset: prepared again for the same rate.
                if (block != blockSizes[0])
                {
                    recogniser->reset();
                    ASSERT_EQ (recogniser->getSampleRate(), rate) << where;
                }

                const auto run = feedLikeThePlayer (*recogniser, signal, block);

                EXPECT_EQ (run.allocations, 0) << where;
                EXPECT_TRUE (run.faults.empty()) << where << ": " << (run.faults.empty() ? "" : run.faults.front());

                // One frame per hop, whatever the block length.
                const auto hop = (double) SampleRateFamily::forRate (rate).hopSize();
                EXPECT_NEAR (run.frames, (double) signal.size() / hop, 1.0) << where;

                for (const double pitch : kind.line)
                    EXPECT_EQ (run.pitchesHeard.count ((int) pitch), 1u) << where << ": pitch " << pitch << " missed";
            }
        }
    }
}
} // namespace

TEST (RecogniserSweep, EveryRecogniserRunsAtEverySupportedRateAndBlockLengthWithoutAllocatingAndStaysSane)
{
    // Single samples at a rate of each family; the long form feeds them at every rate.
    sweepEveryRecogniser ({ 44100, 48000 });
}

TEST (RecogniserSweepLong, EveryRecogniserRunsAtEverySupportedRateAndBlockLengthWithoutAllocatingAndStaysSane)
{
    sweepEveryRecogniser ({ 44100, 48000, 88200, 96000, 176400, 192000 });
}

TEST (RecogniserSweep, ARecogniserNeverPreparedOrPreparedForAnUnsupportedRateRecognisesNothing)
{
    for (const auto& kind : everyRecogniser())
    {
        for (const int rate : { 0, 32000 })
        {
            const auto recogniser = kind.make();
            if (rate != 0)
                recogniser->prepare (rate);

            EXPECT_EQ (recogniser->getSampleRate(), rate) << kind.name;
            EXPECT_EQ (recogniser->getSamplesUntilFrame(), 0) << kind.name << " at " << rate;

            PluckedLine line (44100.0);
            line.addLegato (kind.line, 0, samplesOf (noteSeconds, 44100.0));
            const auto run = feedLikeThePlayer (*recogniser, line.render (samplesOf (1.0, 44100.0)), 512);

            EXPECT_EQ (run.frames, 0) << kind.name << " at " << rate;
            EXPECT_EQ (run.allocations, 0) << kind.name << " at " << rate;
        }
    }
}

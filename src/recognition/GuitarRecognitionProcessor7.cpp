/*
 * Recognises guitar notes from blocks of samples, one analysis frame per completed hop. process()
 * feeds the analyser and hands each finished spectrum to runFrame(), which computes salience,
 * stores level sums in history rings, derives a prior from rising pitches and lets the filter
 * search for the best pitch set. That set is trimmed by string range, fit, hold counters and an
 * onset test before the note tracker writes the notes. Frames are linked by rings of past outputs
 * and spectral changes, so the order of steps decides whether a step sees this frame or the
 * previous one.
 */
#include "recognition/GuitarRecognitionProcessor7.h"

#include "analysis/PitchSetScoring.h"
#include "model/PitchSet.h"
#include "recognition/FrameRing.h"
#include "recognition/NewPitchEvidence.h"
#include "recognition/NoteTracking.h"
#include "recognition/SpectrumCompression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using WS = SalienceWorkspace;

constexpr float inputGain = 1.0f;        // samples enter the spectrum as they come
constexpr float gateToThreshold = 10.0f; // salience threshold per unit of noise gate
constexpr float peakSalienceScale = 0.1f;

// Level sums and the prior's ring (the five level rings come first)
constexpr int summedHarmonics = 6;
constexpr int priorRing = TemporalTracking::LevelRing::count;

// Gate, rises and peaks
constexpr int gateLagFrames = 11;
constexpr int riseLagFrames = 3;
constexpr int timerFrames = 10;
constexpr int risingSteps = 3; // ratios among the newest four values
constexpr float risingStepRatio = 1.05f;
constexpr int requiredRisingSteps = 2;
constexpr float octaveBelowRiseShare = 1.334f;
constexpr float twelfthBelowRiseShare = 2.0f;

// Prior
constexpr float priorAboveAll = 0.75f;
constexpr float priorAboveAllButOne = 0.5f;
constexpr float priorOther = 0.25f;

// The search and its result
constexpr int attackStrengthFrames = 10;
// At or below this score narrowWeakFrame() lets no new pitch in.
constexpr float weakFrameScore = 0.55f;
constexpr int weakFrameOutputs = 6;

// Evidence for new pitches
constexpr float requiredNeighbourShare = 0.9f;
constexpr float referenceAboveRatio = 1.33f;
constexpr float requiredLargestRatio = 1.2f;
constexpr float requiredAboveShare = 0.9f;
constexpr float priorHoldFrom = 0.5f;

// Spectral change and the onset gate
constexpr float changeHold = 0.92f; // per frame, of the spectral-change value
constexpr int firstOnsetLag = 3;
constexpr int lastOnsetLag = 9;
constexpr int silentOutputFrames = 10;
constexpr float onsetAfterSilence = 0.0272f;
// Compared with sqrt(change) * score * score. With a score of 0.8 the change must exceed about
// 0.0018 after silence, but only about 0.0010 while something is sounding.
constexpr float onsetWhilePlaying = 0.0204f;

/** Steps among the newest four values of a pitch's ring that rose by more than 5 %. */
int countRisingSteps (const PitchHistoryRing& ring, int pitch) noexcept
{
    // Step j compares the value j frames back with the one before it. Values 1.0, 1.1, 1.12, 1.3
    // from old to new give ratios 1.1, 1.02 and 1.16, so the count is 2.
    int count = 0;
    for (int j = 0; j < risingSteps; ++j)
        if (ring.valueAt (pitch, j) / ring.valueAt (pitch, j + 1) > risingStepRatio)
            ++count;
    return count;
}

/** Records a pitch among the highest and second-highest pitches met so far. */
void updateHighest (int pitch, int& highest, int& second) noexcept
{
    // Fed 52, 45, 57 in turn, starting from zeros, this ends with highest 57 and second 52.
    if (pitch > highest)
    {
        second = highest;
        highest = pitch;
    }
    else if (pitch > second)
    {
        second = pitch;
    }
}
} // namespace

//==============================================================================
GuitarRecognitionProcessor7::GuitarRecognitionProcessor7 (const Tuning& playerTuning, int voices)
    : polyphony (std::clamp (voices, 1, NonRealTimeFilter::maxSetSize)),
      tuning (playerTuning),
      filter (*this, NonRealTimeFilter::Settings::forGuitar (playerTuning))
{
    // Room for every pitch the rise search can add, so that its push_back calls do not allocate
    // while a frame runs.
    risingPitches.reserve ((size_t) (highestPitch - lowestPitch + 1));
}

GuitarRecognitionProcessor7::~GuitarRecognitionProcessor7() = default;

// An unsupported rate leaves the analyser null; process() then answers false and
// getSamplesUntilFrame() answers 0.
void GuitarRecognitionProcessor7::prepareForRate()
{
    clearRings (usedRings);
    pendingSamples = 0;

    const auto family = SampleRateFamily::forRate (sampleRate);
    if (! family.isValid())
    {
        spectrumProcessor = nullptr;
        return;
    }

    baseRate = family.baseRate;
    // The window depends on the voice count, which the constructor has clamped to at least 1; the
    // transform size is the same for both.
    const int window = polyphony == 1 ? SampleRateFamily::guitarSingleVoiceWindow : SampleRateFamily::guitarWindow;
    spectrumProcessor = GuitarSpectrumProcessor::forSampleRate (sampleRate, window, SampleRateFamily::guitarTransform);
}

//==============================================================================
float GuitarRecognitionProcessor7::getInputLevel()
{
    return meterLevel;
}
float GuitarRecognitionProcessor7::getNoteLevel (int)
{
    return meterLevel;
}

void GuitarRecognitionProcessor7::setNoiseGate (float gate)
{
    // Each frame reads the gate once and multiplies it by ten to get the salience threshold: a
    // gate of 0.15 gives 1.5.
    noiseGate.store (gate, std::memory_order_relaxed);
}

float GuitarRecognitionProcessor7::getPeakSalience()
{
    return peakSalience.load (std::memory_order_relaxed);
}

// Refused while another capture is pending. The buffer is emptied and its full room reserved here,
// because captureHarmonics() only fills it up to the capacity it finds.
bool GuitarRecognitionProcessor7::startHarmonicCapture (int pitch)
{
    if (capturePitch.load() > 0)
        return false;

    captureData.clear();
    captureData.reserve ((size_t) captureReservedPairs);
    captureDone = false;
    // Stored last: a positive pitch is what makes the next frame start appending, so the buffer
    // must be ready and the done flag lowered by then.
    capturePitch = pitch;
    return true;
}

bool GuitarRecognitionProcessor7::isHarmonicCaptureDone()
{
    return captureDone.load();
}

// Refers to the buffer that the frames append to, not to a copy. Read it once
// isHarmonicCaptureDone() is true and before the next start, which clears it.
const RecognitionProcessor::HarmonicCapture& GuitarRecognitionProcessor7::getHarmonicCapture()
{
    return captureData;
}

//==============================================================================
bool GuitarRecognitionProcessor7::process (const float* samples, int numSamples, int, TarvexFrame& out)
{
    // The block's own reference: a rebuild cannot pull the analyser away mid-call.
    const GuitarSpectrumProcessor::Ptr analyser (spectrumProcessor);
    if (sampleRate == 0 || analyser == nullptr || numSamples < 0)
        return false;

    pendingSamples += numSamples;
    analyser->pushSamples (samples, numSamples, inputGain);
    if (! analyser->isHopComplete())
        return false;

    analyser->takeSpectrum (magnitudeSpectrum.data());

    // Samples received since the last frame, including the whole of the block that completed the
    // hop. runFrame() turns the count into the frame duration, so a count of zero yields no frame.
    const int consumed = pendingSamples;
    pendingSamples = 0;
    if (consumed == 0)
        return false;

    runFrame (out, consumed);
    return true;
}

int GuitarRecognitionProcessor7::getSamplesUntilFrame()
{
    return spectrumProcessor != nullptr ? spectrumProcessor->getSamplesUntilHop() : 0;
}

void GuitarRecognitionProcessor7::runFrame (TarvexFrame& out, int consumedSamples) noexcept
{
    auto& analyser = *spectrumProcessor;

    inputLevel = analyser.stft->getRMS();
    // Samples divided by samples per millisecond: 256 samples at 44100 Hz last about 5.8 ms.
    frameDurationMs = (float) consumedSamples / ((float) sampleRate / 1000.0f);
    prepareSpectra();

    resetSalienceWorkspace (workspace);
    computeHarmonicSalience (workspace, RecognitionMode::guitar, magnitudeSpectrum.data(), (unsigned int) baseRate,
                             salienceExponent, gateToThreshold * noiseGate.load (std::memory_order_relaxed));

    const auto& candidates = workspace.sortedCandidates;
    peakSalience.store (candidates.empty() ? 0.0f : candidates.front().salience * peakSalienceScale,
                        std::memory_order_relaxed);

    // From here on lag 0 in the level rings is the current frame, which the gate and the rise
    // search below rely on.
    pushLevelSums (workspace, magnitudeSpectrum.data(), rootSpectrum.data(), logSpectrum.data(), summedHarmonics);

    // A falling note gets a small gate; the search takes a pitch under 0.3 for gone.
    std::fill (std::begin (gate), std::end (gate), 0.0f);
    // Level now over level eleven frames ago: a steady note gives about 1, while a fall from 10 to
    // 2 gives 0.2 and counts as gone.
    for (int p = lowestPitch; p <= highestPitch; ++p)
        gate[p] = rings[LevelRing::magnitudes].valueAt (p, 0) / rings[LevelRing::magnitudes].valueAt (p, gateLagFrames);

    // The three steps build on each other: the first ages the timers and lists the rises, the
    // second restarts timers from that list, the third reads the timers.
    findRisingPitches();
    updateTimers();
    computePrior();

    uint64_t best = searchBestSet();
    best = dropBelowLowestString (best);
    best = narrowWeakFrame (best);

    // Compares with the previous frame's best set, which may include pitches still being held
    // back. The test further down uses the newest output instead, that is, what really sounded.
    const bool continuing = continuesFrom (best, previousBest);
    weighNewPitches (best, continuing);

    // New pitches with weak evidence wait; a single note that holds or slides a semitone does not.
    uint64_t output = best;
    if (! continuesFrom (best, newestOutput()))
        for (int p = lowestPitch; p <= highestPitch; ++p)
            if (attackCounter[(size_t) p] > 0)
                output = PitchSet::without (output, p);

    // Must precede gateOnset(), whose lags are counted from the value pushed here.
    measureSpectralChange();
    output = gateOnset (output);

    // Note tracking on the output, with the harmonics the best set's pitches own.
    attributeHarmonicEnergy (workspace, best, ownedBins, attributedLevels);

    std::fill (std::begin (trackedAges), std::end (trackedAges), (uint8_t) 0);
    // bestAges starts at lowestPitch and trackedAges at pitch 0, hence the shift; pitches outside
    // the range keep age 0.
    for (int p = lowestPitch; p <= highestPitch; ++p)
        trackedAges[p] = bestAges[(size_t) (p - lowestPitch)];

    TarvexFrame::Analysis analysis;
    analysis.pitchSet = output;
    analysis.inputLevel = inputLevel;
    analysis.hopDuration = (double) frameDurationMs;
    // Has to be worked out before this frame's output enters the ring, or the set would be
    // compared with itself.
    analysis.outputChanged = output != newestOutput();
    for (int i = 0; i < TarvexFrame::numSaliencePitches; ++i)
        analysis.pitchSalience[i] = workspace.pitchSalience[lowestPitch + i];
    analysis.spectralChange = changeRing[(size_t) changeNewest];
    analysis.setScore = scorePitchSet (workspace, output);
    out.analysis = analysis;

    trackNotes (out, { output, trackedAges, workspace, attributedLevels, analyser.getBinWidthHz (sampleRate) },
                { 0, pitchBendsOn, pitchBendRange, sampleRate, analyser });

    // Pushed only now, because the continuity, weak-frame and onset tests above need the newest
    // entry to be the previous frame's output. previousBest is replaced here for the same reason.
    frame_ring::push (outputRing, outputNewest, output);
    previousBest = best;
    // Counting down after the output is settled makes a hold of 1 silence a new pitch in this
    // frame only, and a hold of 2 in the next frame as well.
    for (auto& counter : attackCounter)
        if (counter > 0)
            --counter;

    // Comes after trackNotes() because it reads the notes just written to the frame.
    captureHarmonics (out);
}

//==============================================================================
void GuitarRecognitionProcessor7::prepareSpectra() noexcept
{
    spectrum_compression::compress (magnitudeSpectrum.data(), rootSpectrum.data(), logSpectrum.data(), numBins);

    // Bin 0 carries the constant offset of the input. The harmonic tables also use bin 0 to mean
    // that a harmonic has no bin, so it must not contribute a level in any of the three forms.
    magnitudeSpectrum[0] = 0.0f;
    rootSpectrum[0] = 0.0f;
    logSpectrum[0] = 0.0f;
}

float GuitarRecognitionProcessor7::riseAt (int pitch) const noexcept
{
    // Octave and twelfth neighbours of the highest pitches lie beyond the table: no rise there.
    return WS::isTablePitch (pitch) ? rise[pitch] : 0.0f;
}

void GuitarRecognitionProcessor7::findRisingPitches() noexcept
{
    for (int p = 0; p < numPitches; ++p)
    {
        // Ageing comes before any restart in updateTimers(), so a timer set to 10 is positive in
        // that frame and the nine after it.
        if (riseTimer[(size_t) p] > 0)
            --riseTimer[(size_t) p];
        if (peakTimer[(size_t) p] > 0)
            --peakTimer[(size_t) p];
    }

    std::fill (std::begin (prior), std::end (prior), 0.0f);
    std::fill (std::begin (rise), std::end (rise), 0.0f);
    risingPitches.clear();

    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        // Without a bin for its first harmonic a pitch keeps a rise of 0.
        if (workspace.harmonicBins[p][1] == 0)
            continue;

        const float sharpenedRise =
            rings[LevelRing::sharpened].valueAt (p, 0) - rings[LevelRing::sharpened].valueAt (p, riseLagFrames);
        const float rootRise =
            rings[LevelRing::roots].valueAt (p, 0) - rings[LevelRing::roots].valueAt (p, riseLagFrames);
        // A fall in either form cancels the rise; otherwise the sharpened difference is its size.
        // Sharpened +0.4 with root -0.1 gives 0, and with root 0 gives 0.4. A result of 0 is not
        // listed.
        const float value = sharpenedRise < 0.0f || rootRise < 0.0f ? 0.0f : sharpenedRise;

        if (value > 0.0f)
        {
            rise[p] = value;
            risingPitches.push_back ({ value, p });
        }
    }

    // Largest rise first; equal rises keep their pitch order.
    for (size_t i = 1; i < risingPitches.size(); ++i)
        for (size_t j = i; j > 0 && risingFirst (risingPitches[j], risingPitches[j - 1]); --j)
            std::swap (risingPitches[j], risingPitches[j - 1]);
}

void GuitarRecognitionProcessor7::updateTimers() noexcept
{
    int highest = 0, second = 0;

    for (const auto& rising : risingPitches)
    {
        const int p = rising.pitch;
        const float r = rise[p];

        // The root and the log levels must each have grown in at least two of their last three
        // steps.
        if (countRisingSteps (rings[LevelRing::roots], p) >= requiredRisingSteps
            && countRisingSteps (rings[LevelRing::logs], p) >= requiredRisingSteps)
            riseTimer[(size_t) p] = timerFrames;

        // A peak: its rise beats its semitone neighbours and the octave and twelfth above, and is
        // not explained by a rise an octave or a twelfth below.
        if (p > second && riseAt (p + 12) < r && riseAt (p + 19) < r && riseAt (p - 12) < octaveBelowRiseShare * r
            && riseAt (p - 19) < twelfthBelowRiseShare * r
            && riseAt (p - 19) / 3.0f + riseAt (p - 12) / 2.0f < octaveBelowRiseShare * r && riseAt (p - 1) < r
            && riseAt (p + 1) < r)
            peakTimer[(size_t) p] = timerFrames;

        // Updated after the test, so each pitch is measured against those earlier in the list,
        // whose rises are at least as large. After 52 and 59, pitch 45 lies below the second
        // highest, 52, and cannot be a peak.
        updateHighest (p, highest, second);
    }
}

void GuitarRecognitionProcessor7::computePrior() noexcept
{
    int highest = 0, second = 0;

    for (const auto& candidate : workspace.sortedCandidates)
    {
        const int p = candidate.pitch;
        // Both timers must be running, though they may have started in different frames. If
        // candidates 52, 59, 55 and 45 all qualify in that order, they get 0.75, 0.75, 0.5 and
        // 0.25.
        if (PitchSet::isSetPitch (p) && riseTimer[(size_t) p] > 0 && peakTimer[(size_t) p] > 0
            && workspace.isAcceptedCandidate (p))
            prior[p] = p > highest ? priorAboveAll : p > second ? priorAboveAllButOne : priorOther;

        // Candidates that failed the test count too, so a higher one met earlier still lowers the
        // prior of those after it.
        updateHighest (p, highest, second);
    }

    // The ring's first entry is lowestPitch, hence the offset. The workspace receives the whole
    // table, and must have it before searchBestSet() passes the workspace to the filter.
    rings[priorRing].push (prior + lowestPitch);
    std::copy (std::begin (prior), std::end (prior), std::begin (workspace.pitchFactor));
}

uint64_t GuitarRecognitionProcessor7::searchBestSet() noexcept
{
    float attackStrength = 0.0f;
    // This frame's change is not in the ring yet, so the maximum covers the ten frames before this
    // one.
    for (int lag = 0; lag < attackStrengthFrames; ++lag)
        attackStrength = std::max (attackStrength, frame_ring::before (changeRing, changeNewest, lag));

    // The search tries the first eight accepted candidates.
    filter.searchHypotheses (workspace, workspace.sortedCandidates, workspace.acceptedCandidates,
                             { prior, gate, attackStrength, polyphony });
    return filter.takeBestHypothesis (bestAges, bestVoices);
}

uint64_t GuitarRecognitionProcessor7::dropBelowLowestString (uint64_t set) const noexcept
{
    // A tuning without strings has its lowest string at 255: every pitch goes.
    const int lowestString = tuning.lowestOpenPitch();
    // With a lowest open string of 40, pitches up to 39 are removed and 40 stays.
    for (int p = lowestPitch; p <= highestPitch && p < lowestString; ++p)
        set = PitchSet::without (set, p);
    return set;
}

uint64_t GuitarRecognitionProcessor7::narrowWeakFrame (uint64_t set) noexcept
{
    if (scorePitchSet (workspace, set) > weakFrameScore)
        return set;

    // A frame the best set explains poorly adds nothing new: only pitches that sounded in each
    // of the last six outputs stay, in the result and in every hypothesis.
    uint64_t kept = set;
    // If five of the outputs were 45 and 52 and one was 45 alone, only 45 can stay. A single
    // silent output among the six empties the result.
    for (int lag = 0; lag < weakFrameOutputs; ++lag)
        kept &= frame_ring::before (outputRing, outputNewest, lag);

    for (auto& record : filter.hypotheses)
        record.pitchSet &= kept;

    return kept;
}

// After 52 alone, the sets 51, 52 and 53 continue it. An empty set has size 0 and continues
// nothing, and neither does a chord.
bool GuitarRecognitionProcessor7::continuesFrom (uint64_t set, uint64_t previous) const noexcept
{
    // One pitch that holds, or moves by a semitone.
    return PitchSet::size (set) == 1 && (set == previous || set == (previous << 1) || set == (previous >> 1));
}

// Sets hold counters for pitches absent from the previous best set. A pitch is therefore weighed
// in the frame it joins, and later frames only count its hold down while it stays in the set.
// holdFor() keeps the longest wait instead of adding them up.
void GuitarRecognitionProcessor7::weighNewPitches (uint64_t best, bool continuing) noexcept
{
    int newPitches[PitchSetHypothesis::maxVoices];
    const int numNew = PitchSet::listLowestFirst (best & ~previousBest, newPitches, PitchSetHypothesis::maxVoices);
    if (numNew == 0)
        return;

    // A verdict on the whole set, so it is taken once and applies to each new pitch alike.
    const bool coverageShort = isModelCoverageShort (workspace, best);
    const auto& root = workspace.rootSpectrum;

    for (int i = 0; i < numNew; ++i)
    {
        const int p = newPitches[i];
        int32_t& counter = attackCounter[(size_t) p];
        const auto holdFor = [&counter] (int32_t frames) { counter = std::max (counter, frames); };

        if (coverageShort || lacksHarmonicEvidence (workspace, p, best))
            holdFor (1);

        // A pitch that appears out of nowhere must stand above the peaks of the bands beside
        // each of its harmonics.
        if (! continuing)
        {
            int good = 0, bad = 0;
            const int numRegions = workspace.getNumRegions();
            for (int h = 1; h <= numHarmonics; ++h)
            {
                const int b = workspace.harmonicBins[p][h];
                if (b == 0)
                    break;

                const int u = workspace.getRegionOfBin (b);
                for (const int neighbour : { u + 1, u - 1 })
                {
                    // The first and last regions have a neighbour on one side only.
                    if (neighbour < 0 || neighbour >= numRegions)
                        continue;
                    // A tie with the neighbouring peak counts against the pitch.
                    if (root[b] > root[workspace.peakBins[(size_t) neighbour]])
                        ++good;
                    else
                        ++bad;
                }
            }

            // Doubling the share means that more than 45 % of the comparisons must be won: 5 of 10
            // gives 1.0 and passes, 4 of 10 gives 0.8 and holds the pitch for two frames.
            if (2.0f * (float) good / (float) (good + bad) <= requiredNeighbourShare)
                holdFor (2);
        }

        const auto walk = walkHarmonicsAboveEnvelope (workspace, p, referenceAboveRatio);
        // The negated comparison also holds the pitch when the ratio is not a number.
        if (! (walk.largestRatio > requiredLargestRatio)
            || 2.0f * (float) walk.above / (float) (walk.above + walk.below) <= requiredAboveShare)
            holdFor (1);

        // A pitch the prior marked less clearly waits longer: 0.5 one frame more, 0.75 none.
        if (prior[p] >= priorHoldFrom)
            counter += (int32_t) std::floor (1.0f / prior[p] + 0.5f) - 1;
    }
}

void GuitarRecognitionProcessor7::measureSpectralChange() noexcept
{
    const float d = spectrumProcessor->measureEnvelopeChange (workspace.rootSpectrum);
    // A peak that fades slowly: after 0.5, a new measurement of 0.1 still yields 0.46, so a short
    // attack remains visible to the onset test some frames later.
    const float change = std::max (d, changeHold * changeRing[(size_t) changeNewest]);
    frame_ring::push (changeRing, changeNewest, change);
}

uint64_t GuitarRecognitionProcessor7::gateOnset (uint64_t output) const noexcept
{
    // Still the previous frame's output, since this frame's set is pushed at the end of
    // runFrame().
    const uint64_t newest = newestOutput();
    if (output != 0 && continuesFrom (output, newest))
        return output;

    // New output needs a spectral change a few frames back, the more so after silence.
    float change = 0.0f;
    for (int lag = firstOnsetLag; lag <= lastOnsetLag; ++lag)
        change = std::max (change, frame_ring::before (changeRing, changeNewest, lag));

    const float score = scorePitchSet (workspace, output);
    const float strength = std::sqrt (change) * score * score;

    bool silent = true;
    // Ten empty outputs in a row are needed; one sounding frame among them selects the lower
    // threshold.
    for (int lag = 0; lag < silentOutputFrames; ++lag)
        silent = silent && frame_ring::before (outputRing, outputNewest, lag) == 0;

    if (strength <= (silent ? onsetAfterSilence : onsetWhilePlaying))
        return output & newest;

    return output;
}

void GuitarRecognitionProcessor7::captureHarmonics (const TarvexFrame& out) noexcept
{
    const int pitch = capturePitch.load();
    if (captureDone.load() || pitch <= 0)
        return;

    const bool holdsTheNote = out.notes.size() == 1 && out.notes.front().pitch == pitch;
    // Appending stops before the vector would have to grow, so no allocation happens during a
    // frame.
    const bool full = captureData.size() + (size_t) numHarmonics > captureData.capacity();

    if (holdsTheNote && ! full && pitch < numPitches)
    {
        const auto& note = out.notes.front();
        for (int k = 1; k <= numHarmonics; ++k)
            captureData.emplace_back (note.harmonics[(size_t) (k - 1)].amplitude, workspace.harmonicLevels[pitch][k]);
        return;
    }

    // The note has ended (or the reserved room is used up): the capture is complete once it
    // holds something.
    if (! captureData.empty())
    {
        // Cleared before the done flag rises, so that a caller who sees the flag can start the
        // next capture at once. While the buffer is empty the capture keeps waiting for its note.
        capturePitch = 0;
        captureDone = true;
    }
}

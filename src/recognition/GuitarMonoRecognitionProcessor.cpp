/*
 * Turns blocks of guitar samples into tracked notes, running at most one analysis frame per call.
 * pushSamples feeds the analyser and hands back a spectrum when a hop completes; process then
 * calls runFrame. That compresses the spectrum, runs the salience front end, stores per-pitch
 * features and onset scores, and offers the filter up to three pitch sets: silence, what remains
 * of the previous set, and the strongest candidate alone. New pitches in the winning set are
 * verified before the result reaches the note tracker. The order of steps matters, because later
 * ones read the rings and tables that earlier ones fill, and the last lines save the state that
 * the next frame compares against.
 */
#include "recognition/GuitarMonoRecognitionProcessor.h"

#include "model/PitchSet.h"
#include "recognition/FrameRing.h"
#include "recognition/NewPitchEvidence.h"
#include "recognition/NoteTracking.h"
#include "recognition/SpectrumCompression.h"

#include <algorithm>
#include <cmath>

namespace
{
using WS = SalienceWorkspace;

constexpr float inputGainFactor = 2.0f;  // samples enter the spectrum at twice the input gain
constexpr float gateToThreshold = 10.0f; // salience threshold per unit of noise gate
// The inverse of gateToThreshold, so the reported peak reads on the noise gate's scale: a salience
// of 1.5 shows as 0.15, the gate that would just let it through.
constexpr float peakSalienceScale = 0.1f;

// Whitening: the log spectrum minus its running mean over bins k - 8 .. k + 9.
constexpr int meanBinsBelow = 8;
constexpr int meanBinsAbove = 9;
constexpr int meanBins = meanBinsBelow + meanBinsAbove + 1;

// Feature rings (ring index: what it holds)
constexpr int spectrumRing = 0; // harmonic sums of the magnitude spectrum
constexpr int whitenedRing = 1; // ... of the whitened log spectrum
constexpr int salienceRing = 2; // ... of the front end's sharpened spectrum
constexpr int logRing = 3;      // ... of the log-compressed spectrum
constexpr int rootRing = 4;     // ... of the square-rooted spectrum
constexpr int riseRing = 5;     // the harmonic rise since the last frame
constexpr int firstRiseHarmonic = 7;

// Onsets
constexpr int energyLagFrames = 11;
constexpr float risingSalienceGain = 1.2f;
constexpr float risingSalienceScore = 0.5f;
constexpr int scoredOnsetCandidates = 3;
constexpr float onsetCandidateScore = 0.1f;
constexpr int onsetHoldFrames = 11;

// Allowed pitches and verification of new ones
constexpr float fadingEnergyRatio = 0.4f;
constexpr float neighbourDominance = 0.5f;
constexpr uint8_t maxAge = 255;
} // namespace

//==============================================================================
GuitarMonoRecognitionProcessor::GuitarMonoRecognitionProcessor()
{
    for (int p = 0; p < numMidiPitches; ++p)
        noteWeights[(size_t) p].store (defaultNoteWeight (p));

    // At most one onset candidate is added per set pitch, so this capacity lets scoreOnsets fill
    // the list on every frame without allocating.
    onsetCandidates.reserve ((size_t) numSetPitches);
}

GuitarMonoRecognitionProcessor::~GuitarMonoRecognitionProcessor() = default;

// Drops the ring contents and the sample count, then builds the analyser for the new rate. The
// filter, the hold counters and the saved masks are not touched here.
void GuitarMonoRecognitionProcessor::prepareForRate()
{
    samplesSinceFrame = 0;
    clearRings (levelRings);

    const auto family = SampleRateFamily::forRate (sampleRate);
    if (! family.isValid())
    {
        // Without an analyser pushSamples answers false and getSamplesUntilFrame answers 0, so no
        // frame runs until a supported rate is prepared. baseRate keeps its last valid value.
        spectrumProcessor = nullptr;
        return;
    }

    baseRate = family.baseRate;
    spectrumProcessor = GuitarSpectrumProcessor::forSampleRate (sampleRate, SampleRateFamily::guitarMonoWindow,
                                                                SampleRateFamily::guitarMonoTransform);
}

//==============================================================================
float GuitarMonoRecognitionProcessor::getInputLevel()
{
    return meters.getInputLevel();
}

float GuitarMonoRecognitionProcessor::getNoteLevel (int pitch)
{
    return meters.getNoteLevel (pitch);
}

// Relaxed order is enough because the value stands alone and publishes no other data. runFrame
// loads it once, so one threshold holds for the whole frame.
void GuitarMonoRecognitionProcessor::setNoiseGate (float gate)
{
    noiseGate.store (gate, std::memory_order_relaxed);
}

float GuitarMonoRecognitionProcessor::getPeakSalience()
{
    return peakSalience.load (std::memory_order_relaxed);
}

// Replaces whatever the list held with six pitches. Only the first follows the caller; the other
// five are the MIDI numbers of the standard open strings from A to high E.
void GuitarMonoRecognitionProcessor::getStringPitches (int lowest, std::vector<int>& pitches)
{
    pitches.clear();
    pitches.push_back (lowest);
    for (const int open : { 45, 50, 55, 59, 64 })
        pitches.push_back (open);
}

void GuitarMonoRecognitionProcessor::setInputGain (float gain)
{
    inputGain.store (gain, std::memory_order_relaxed);
}

// A pitch outside the table is ignored here, and getNoteWeight reads it as 0.
void GuitarMonoRecognitionProcessor::setNoteWeight (int pitch, float weight)
{
    if (pitch >= 0 && pitch < numMidiPitches)
        noteWeights[(size_t) pitch].store (weight, std::memory_order_relaxed);
}

float GuitarMonoRecognitionProcessor::getNoteWeight (int pitch) const noexcept
{
    if (pitch < 0 || pitch >= numMidiPitches)
        return 0.0f;
    return noteWeights[(size_t) pitch].load (std::memory_order_relaxed);
}

//==============================================================================
bool GuitarMonoRecognitionProcessor::pushSamples (const float* samples, int numSamples, float* outSpectrum,
                                                  float* outSecond, double* outBinHz, double* outSecondBinHz)
{
    // The block's own reference: a rebuild cannot pull the analyser away mid-call.
    const GuitarSpectrumProcessor::Ptr analyser (spectrumProcessor);
    if (analyser == nullptr || numSamples < 0)
        return false;

    *outBinHz = analyser->getBinWidthHz (sampleRate);
    // Whole blocks are counted, also those that complete no hop, so the frame duration below
    // covers everything fed since the last frame. With 256 samples at 44100 Hz that is 256 / 44.1,
    // about 5.8 ms.
    samplesSinceFrame += numSamples;

    analyser->pushSamples (samples, numSamples, inputGainFactor * inputGain.load (std::memory_order_relaxed));
    if (! analyser->isHopComplete())
        return false;

    analyser->takeSpectrum (outSpectrum);

    // One analyser: the second spectrum is the same.
    std::copy (outSpectrum, outSpectrum + numBins, outSecond);
    *outSecondBinHz = *outBinHz;

    inputRms = analyser->stft->getRMS();
    frameDurationMs = (float) samplesSinceFrame / ((float) sampleRate / 1000.0f);
    samplesSinceFrame = 0;
    return true;
}

// On false, out is left untouched and the notes of the last frame stand.
bool GuitarMonoRecognitionProcessor::process (const float* samples, int numSamples, int, TarvexFrame& out)
{
    if (! pushSamples (samples, numSamples, spectrum.data(), secondSpectrum.data(), &binHz, &secondBinHz))
        return false;

    runFrame (out);
    return true;
}

int GuitarMonoRecognitionProcessor::getSamplesUntilFrame()
{
    return spectrumProcessor != nullptr ? spectrumProcessor->getSamplesUntilHop() : 0;
}

void GuitarMonoRecognitionProcessor::runFrame (TarvexFrame& out) noexcept
{
    const float threshold = gateToThreshold * noiseGate.load (std::memory_order_relaxed);

    // The meters fall first and are raised at the end of the frame, so the levels set by this
    // frame are not lowered before anyone can read them.
    meters.decay();
    prepareSpectra();

    resetSalienceWorkspace (workspace);
    computeHarmonicSalience (workspace, RecognitionMode::guitar, spectrum.data(), (unsigned int) baseRate,
                             salienceExponent, threshold);

    const auto& candidates = workspace.sortedCandidates; // the strongest first
    peakSalience.store (candidates.empty() ? 0.0f : candidates.front().salience * peakSalienceScale,
                        std::memory_order_relaxed);

    // The features must be pushed before the onsets are scored, since scoreOnsets takes lag 0 to
    // be the current frame.
    pushFeatures();
    scoreOnsets();

    const bool quiet = candidates.empty() || candidates.front().salience < threshold;

    // The search: grow the previous frame's best hypothesis into this frame's list.
    previousBest = filter.currentBest();
    const uint64_t previousSet = previousBest.pitchSet;
    // Needs salienceSums from pushFeatures and energyRatios from scoreOnsets, both of this frame.
    const uint64_t allowed = findAllowedPitches();

    const MonophonicFilter::Expansion expansion { filter.advance(), frameCounter, previousSet,
                                                  previousBest,     workspace,    quiet };
    // The empty set is always offered, so silence can win in any frame. The previous set is
    // offered without its disallowed pitches, which is how a faded or shadowed note drops out.
    filter.expand (expansion, 0, 0);
    filter.expand (expansion, previousSet & allowed, 0);

    if (! quiet)
    {
        const int c = candidates.front().pitch;
        // A frame that is not quiet has at least one candidate, so front() is valid above. The
        // range test comes first because a candidate may lie outside the pitches a set can hold.
        // If the pitch is not allowed, the mask leaves an empty set here.
        if (PitchSet::isSetPitch (c) && isPitchSetPlausible (workspace, c, 0, false))
            filter.expand (expansion, PitchSet::bitOf (c) & allowed, 0);
    }

    ++frameCounter;

    const auto& best = filter.currentBest();
    const uint64_t bestSet = best.pitchSet;
    // Must run before previousBestMask is overwritten at the end of the frame. Example: pitch 52
    // is new and lacks evidence, so its counter becomes 1 and the loop below removes it from the
    // output. The counter then falls to 0 and 52 enters previousBestMask, so if it is still in the
    // best set next frame it no longer counts as new and is sent.
    verifyNewPitches (bestSet);

    uint64_t output = bestSet;
    for (int p = lowestPitch; p <= highestPitch; ++p)
        if (holdCounters[(size_t) p] > 0)
            output = PitchSet::without (output, p);

    const bool changed = output != previousFinalMask;

    // A gap after a note that is still the strongest candidate holds the note. The ages the
    // tracker sees stay those of the held note, its lowest pitch one frame older, so that the
    // hold neither restarts it nor ends it.
    if (output == 0 && ! candidates.empty() && PitchSet::contains (previousFinalMask, candidates.front().pitch))
    {
        // The held set is saved as previousFinalMask again below, so the hold can span several gap
        // frames. It ends when the filter's output is no longer empty, when the strongest
        // candidate is not in the held set, or when there are no candidates.
        output = previousFinalMask;
        int lowest = 0;
        if (PitchSet::listLowestFirst (output, &lowest, 1) == 1)
        {
            auto& age = trackedAges[(size_t) (lowest - lowestPitch)];
            // Saturates at 255; wrapping round to 0 would make a long-held note look newly
            // started.
            age = age < maxAge ? (uint8_t) (age + 1) : maxAge;
        }
    }
    else
    {
        trackedAges = best.age;
    }

    // Runs only once output is final, so the energy handed to the tracker is shared out among the
    // pitches actually sent, including a held one.
    attributeHarmonicEnergy (workspace, output, ownedBins, attributedLevels);

    std::fill (std::begin (playedAges), std::end (playedAges), (uint8_t) 0);
    // trackedAges starts at lowestPitch while playedAges is indexed by the pitch itself, hence the
    // shift; entries below lowestPitch stay 0.
    for (int p = lowestPitch; p <= highestPitch; ++p)
        playedAges[p] = trackedAges[(size_t) (p - lowestPitch)];

    trackNotes (out, { output, playedAges, workspace, attributedLevels, binHz },
                { 0, pitchBendsOn, pitchBendRange, sampleRate, *spectrumProcessor });

    TarvexFrame::Analysis analysis;
    analysis.pitchSet = output;
    analysis.inputLevel = inputRms;
    analysis.hopDuration = (double) frameDurationMs;
    analysis.outputChanged = changed;
    for (int i = 0; i < TarvexFrame::numSaliencePitches; ++i)
        analysis.pitchSalience[i] = workspace.pitchSalience[lowestPitch + i];
    out.analysis = analysis;

    meters.raise (inputRms, out, output);

    frame_ring::push (finalMaskHistory, finalMaskNewest, output);
    previousFinalMask = output;
    previousBestMask = bestSet;
    for (auto& counter : holdCounters)
        if (counter > 0)
            --counter;
    // Saved last, because pushFeatures measures this frame's growth against the previous frame's
    // spectrum.
    previousRootSpectrum = rootSpectrum;
}

//==============================================================================
void GuitarMonoRecognitionProcessor::prepareSpectra() noexcept
{
    spectrum_compression::compress (spectrum.data(), rootSpectrum.data(), logSpectrum.data(), numBins);

    // Whitened: the log spectrum minus its mean over 18 bins around each bin (fewer at bin 0,
    // the last 18 at the top).
    double window = 0.0;
    // Both edges only move upwards, so each bin is added once and removed at most once, and the
    // cost does not grow with the window's width. The sum is a double to keep rounding errors from
    // building up over the many additions and subtractions.
    int first = 0, end = 0; // the bins summed in `window`: [first, end)
    for (int k = 0; k < numBins; ++k)
    {
        int lo = k - meanBinsBelow, hi = k + meanBinsAbove + 1;
        if (hi > numBins)
        {
            // Near the top the window stops moving and keeps its full 18 bins. At the bottom it is
            // cut instead: bin 3 averages bins 0 to 12, which is 13 values, and bin 8 is the first
            // with all 18.
            hi = numBins;
            lo = numBins - meanBins;
        }
        lo = std::max (0, lo);

        while (end < hi)
            window += (double) logSpectrum[(size_t) end++];
        while (first < lo)
            window -= (double) logSpectrum[(size_t) first++];

        whitened[(size_t) k] = logSpectrum[(size_t) k] - (float) (window / (double) (hi - lo));
    }
    whitened[0] = 0.0f;
}

void GuitarMonoRecognitionProcessor::pushFeatures() noexcept
{
    std::array<SetPitchValues, levelRings> features {};

    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        const auto& bins = workspace.harmonicBins[p];
        const size_t i = (size_t) (p - lowestPitch);

        bool haveRise = false;
        float runningRise = 0.0f, largestRise = 0.0f;

        for (int h = 1; h <= numHarmonics; ++h)
        {
            const int b = bins[h];
            // Bin 0 marks a harmonic without a usable bin. It adds nothing to the sums and leaves
            // the running rise as it was.
            if (b == 0)
                continue;

            features[spectrumRing][i] += spectrum[(size_t) b];
            features[whitenedRing][i] += whitened[(size_t) b];
            features[salienceRing][i] += workspace.sharpenedSpectrum[b];
            features[logRing][i] += logSpectrum[(size_t) b];
            features[rootRing][i] += rootSpectrum[(size_t) b];

            // The rise: the smallest growth of three neighbouring harmonics since the last frame,
            // summed from the low harmonics up and taken at its best among harmonics 7 to 11.
            const int below = bins[h - 1], above = h < numHarmonics ? bins[h + 1] : 0;
            if (below != 0 && above != 0)
            {
                const auto growth = [this] (int bin) {
                    return rootSpectrum[(size_t) bin] - previousRootSpectrum[(size_t) bin];
                };
                // Taking the smallest of the three keeps one jumping bin from passing as an
                // attack: growths of 0.3, 0.1 and 0.4 add 0.1, while 0.3, -0.2 and 0.4 take 0.2
                // away.
                runningRise += std::min ({ growth (below), growth (b), growth (above) });
            }

            // The first sum from harmonic 7 on is accepted whatever its sign, so a decaying pitch
            // reports a negative rise rather than 0. Sums of 0.5, 0.7 and 0.6 give 0.7.
            if (h >= firstRiseHarmonic && (! haveRise || runningRise > largestRise))
            {
                largestRise = runningRise;
                haveRise = true;
            }
        }

        features[riseRing][i] = haveRise ? largestRise : 0.0f;
        salienceSums[i] = features[salienceRing][i];
    }

    for (int r = 0; r < levelRings; ++r)
        rings[(size_t) r].push (features[(size_t) r].data());
}

void GuitarMonoRecognitionProcessor::scoreOnsets() noexcept
{
    const auto& spectrumSums = rings[spectrumRing];
    const auto& logSums = rings[logRing];
    const auto& salience = rings[salienceRing];

    // Onset candidates: pitches whose log sum rose in each of the last three frames, the
    // steepest first.
    onsetCandidates.clear();
    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        const size_t i = (size_t) (p - lowestPitch);
        // If the older sum is zero the result is infinity or NaN. Neither compares as below
        // fadingEnergyRatio, so findAllowedPitches does not treat such a pitch as fading.
        energyRatios[i] = spectrumSums.valueAt (p, 0) / spectrumSums.valueAt (p, energyLagFrames);

        const float d1 = logSums.valueAt (p, 0) - logSums.valueAt (p, 1);
        const float d2 = logSums.valueAt (p, 1) - logSums.valueAt (p, 2);
        const float d3 = logSums.valueAt (p, 2) - logSums.valueAt (p, 3);

        // Each difference is tested on its own because the product of two falls and a rise is
        // positive too. Rises of 0.2, 0.1 and 0.3 score 0.006.
        if (d1 > 0.0f && d2 > 0.0f && d3 > 0.0f)
            onsetCandidates.emplace_back (d1 * d2 * d3, p);
    }

    // An insertion sort in place, which allocates nothing. The strict comparison leaves equal
    // products in pitch order, the lower first.
    for (size_t i = 1; i < onsetCandidates.size(); ++i)
        for (size_t j = i; j > 0 && onsetCandidates[j].first > onsetCandidates[j - 1].first; --j)
            std::swap (onsetCandidates[j], onsetCandidates[j - 1]);

    SetPitchValues score {};
    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        const size_t i = (size_t) (p - lowestPitch);
        const float s0 = salience.valueAt (p, 0), s1 = salience.valueAt (p, 1);
        const float s2 = salience.valueAt (p, 2), s3 = salience.valueAt (p, 3);

        // Three rises in a row are not enough without a total gain above 1.2: sums of 1.0, 1.1,
        // 1.15 and 1.25 pass, while 1.0, 1.05, 1.1 and 1.15 do not.
        if (s0 / s1 > 1.0f && s1 / s2 > 1.0f && s2 / s3 > 1.0f && s0 / s3 > risingSalienceGain)
            score[i] += risingSalienceScore;
    }

    const size_t scored = std::min (onsetCandidates.size(), (size_t) scoredOnsetCandidates);
    for (size_t k = 0; k < scored; ++k)
        score[(size_t) (onsetCandidates[k].second - lowestPitch)] += onsetCandidateScore;

    onsetHistory.push (score.data());

    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        float held = 0.0f;
        // The score is pushed above, so lag 0 is this frame. A score of 0.6 therefore stays in
        // force for ten more frames unless a higher one replaces it.
        for (int lag = 0; lag < onsetHoldFrames; ++lag)
            held = std::max (held, onsetHistory.valueAt (p, lag));
        onsetScores[(size_t) (p - lowestPitch)] = held;
    }
}

uint64_t GuitarMonoRecognitionProcessor::findAllowedPitches() const noexcept
{
    // A pitch that fell far below its level of 11 frames ago, or stands in a much stronger
    // neighbour's shadow, may neither stay nor enter.
    const auto salienceOf = [this] (int pitch) {
        // A neighbour beyond the pitch range counts as 0, so the lowest and highest pitches can be
        // shadowed from one side only.
        return PitchSet::isSetPitch (pitch) ? salienceSums[(size_t) (pitch - lowestPitch)] : 0.0f;
    };

    uint64_t allowed = 0;
    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        const float sum = salienceOf (p);
        const bool fading = energyRatios[(size_t) (p - lowestPitch)] < fadingEnergyRatio;
        // With a neighbour a semitone away at 1.0, a sum of 0.4 is dropped and one of exactly 0.5
        // stays.
        const bool shadowed =
            sum < neighbourDominance * salienceOf (p + 1) || sum < neighbourDominance * salienceOf (p - 1);
        if (! fading && ! shadowed)
            allowed = PitchSet::with (allowed, p);
    }
    return allowed;
}

void GuitarMonoRecognitionProcessor::verifyNewPitches (uint64_t best) noexcept
{
    int newPitches[PitchSetHypothesis::maxVoices];
    const int numNew = PitchSet::listLowestFirst (best & ~previousBestMask, newPitches, PitchSetHypothesis::maxVoices);
    if (numNew == 0)
        return;

    // Coverage is judged for the whole set, so a shortfall holds back every new pitch, whereas the
    // harmonic evidence is tested pitch by pitch. Pitches already in the previous best set are not
    // tested again.
    const bool coverageShort = isModelCoverageShort (workspace, best);

    for (int i = 0; i < numNew; ++i)
    {
        const int p = newPitches[i];
        if (coverageShort || lacksHarmonicEvidence (workspace, p, best))
            holdCounters[(size_t) p] = std::max (holdCounters[(size_t) p], 1);
    }
}

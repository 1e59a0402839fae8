#include "recognition/BassRecognitionProcessor7.h"

#include "analysis/PitchSetScoring.h"
#include "model/PitchSet.h"
#include "recognition/FrameRing.h"
#include "recognition/NoteTracking.h"
#include "recognition/SpectrumCompression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using WS = SalienceWorkspace;

constexpr float inputGainFactor = 2.0f;  // samples enter the spectra at twice the input gain
constexpr float gateToThreshold = 10.0f; // salience threshold per unit of noise gate
constexpr float peakSalienceScale = 0.1f;

// Spectral change
constexpr float changeHold = 0.92f; // per frame, of the spectral-change value

// Growth and the beam
constexpr int growthLagFrames = 11;
constexpr float fadingGrowth = 0.4f;       // below: the pitch is fading
constexpr float neighbourDominance = 0.5f; // a pitch this much weaker than a neighbour is no peak
constexpr int strongestOfFirst = 3;        // candidates compared by harmonic profile
constexpr float indicatorMinimum = 0.05f;
constexpr int beamSeeds = 3;
constexpr int youngSeedFrames = 10;
constexpr int lowestChosenPitch = 40; // analysis pitch of the bass's lowest string
constexpr float chosenSetScore = 0.5f;

// The pitch-set search
constexpr int firstOnsetLag = 5;
constexpr int lastOnsetLag = 9;
constexpr int markedCandidates = 4;
constexpr int searchPolyphony = 2;
constexpr int lowestClearedPitch = 35; // a tuning from 36 up clears 35 up to its lowest string
constexpr int clearingTuningFrom = 36;

// Energy rise and re-attack
constexpr int riseLagFrames = 3;
constexpr int recentRiseFrames = 15;
constexpr float riseFadeSquares = 256.0f;
constexpr int firstRatioLag = 3;
constexpr int lastRatioLag = 14;
constexpr float attackChangeRatio = 1.5f;
constexpr float attackChange = 0.0025f;
constexpr int recentAttackFrames = 5;
constexpr float reattackEnergyShare = 0.8f;
constexpr float candidateThreshold = 1.1f;

// Note state
constexpr int attackFrames = 10; // the profile may still rise while this young
constexpr float profileFall = 0.95f;
constexpr uint8_t maxNoteAge = 255;

// One-note selection
constexpr int youngNoteFrames = 3;
constexpr float secondFadingGrowth = 0.6f;
constexpr float dominance = 2.0f;
constexpr int contenderFrames = attackFrames; // a new pitch waiting for backing may take over this young
constexpr int backedChangeFrames = 2;         // frames a new pitch must be selected, backed, to change the note
constexpr int unbackedChangeFrames = 3;       // ... or without backing, once the old note no longer sounds

// The lowest analysis pitch that stands for a played pitch a note can carry (played 28, the
// lowest string): anything below only ever appears as a neighbour or sub-octave of a real note.
constexpr int lowestOutputPitch = SalienceWorkspace::lowestPitch + BassRecognitionProcessor7::pitchOffset;
} // namespace

//==============================================================================
BassRecognitionProcessor7::BassRecognitionProcessor7()
    : filter (*this, NonRealTimeFilter::Settings::forBass())
{
    for (int p = 0; p < numMidiPitches; ++p)
        noteWeights[(size_t) p].store (defaultNoteWeight (p));

    // The beam starts with one hypothesis: nothing sounds, score 1.
    auto& initial = beamLists[previousBeam];
    initial.clear();
    initial.records[0] = PitchSetHypothesis {};
    initial.records[0].score = 1.0;
    initial.count = 1;

    // Rises compare against "none" until real ones arrive.
    riseHistory.fill (Rise {});
}

BassRecognitionProcessor7::~BassRecognitionProcessor7() = default;

void BassRecognitionProcessor7::prepareForRate()
{
    clearRings (usedRings);
    samplesSinceFrame = 0;

    const auto family = SampleRateFamily::forRate (sampleRate);
    if (! family.isValid())
    {
        shortSpectrumProcessor = nullptr;
        longSpectrumProcessor = nullptr;
        return;
    }

    baseRate = family.baseRate;
    shortSpectrumProcessor = GuitarSpectrumProcessor::forSampleRate (sampleRate, SampleRateFamily::bassShortWindow,
                                                                     SampleRateFamily::bassTransform);
    longSpectrumProcessor = GuitarSpectrumProcessor::forSampleRate (sampleRate, SampleRateFamily::bassLongWindow,
                                                                    SampleRateFamily::bassTransform);
}

void BassRecognitionProcessor7::reset()
{
    monophonic = true;
    RecognitionProcessor::reset();
}

//==============================================================================
float BassRecognitionProcessor7::getInputLevel()
{
    return meters.getInputLevel();
}

float BassRecognitionProcessor7::getNoteLevel (int pitch)
{
    return meters.getNoteLevel (pitch);
}

void BassRecognitionProcessor7::setNoiseGate (float gate)
{
    noiseGate.store (gate, std::memory_order_relaxed);
}

float BassRecognitionProcessor7::getPeakSalience()
{
    return peakSalience.load (std::memory_order_relaxed);
}

void BassRecognitionProcessor7::setInputGain (float gain)
{
    inputGain.store (gain, std::memory_order_relaxed);
}

void BassRecognitionProcessor7::setNoteWeight (int pitch, float weight)
{
    if (pitch >= 0 && pitch < numMidiPitches)
        noteWeights[(size_t) pitch].store (weight, std::memory_order_relaxed);
}

float BassRecognitionProcessor7::getNoteWeight (int pitch) const noexcept
{
    if (pitch < 0 || pitch >= numMidiPitches)
        return 0.0f;
    return noteWeights[(size_t) pitch].load (std::memory_order_relaxed);
}

float BassRecognitionProcessor7::weightedSalience (const SalienceWorkspace& ws, int pitch) const noexcept
{
    return salienceWeight (pitch) * ws.pitchSalience[pitch];
}

//==============================================================================
bool BassRecognitionProcessor7::pushSamples (const float* samples, int numSamples, float* outShort, float* outLong,
                                             double* outShortBinHz, double* outLongBinHz)
{
    // The block's own references: a rebuild cannot pull the analysers away mid-call.
    const GuitarSpectrumProcessor::Ptr shortProcessor (shortSpectrumProcessor);
    const GuitarSpectrumProcessor::Ptr longProcessor (longSpectrumProcessor);

    if (shortProcessor == nullptr || numSamples < 0)
        return false;

    const float gain = inputGainFactor * inputGain.load (std::memory_order_relaxed);

    *outShortBinHz = shortProcessor->getBinWidthHz (sampleRate);
    samplesSinceFrame += numSamples;

    if (longProcessor != nullptr)
    {
        *outLongBinHz = longProcessor->getBinWidthHz (sampleRate);
        longProcessor->pushSamples (samples, numSamples, gain);
    }

    shortProcessor->pushSamples (samples, numSamples, gain);
    if (! shortProcessor->isHopComplete())
        return false;

    shortProcessor->takeSpectrum (outShort);

    if (longProcessor != nullptr)
    {
        if (longProcessor->isHopComplete())
            longProcessor->takeSpectrum (outLong);

        // The lowest bins lean on the long window, whose resolution the low strings need.
        for (int i = 0; i < crossFadeBins; ++i)
        {
            const float w = (float) i / (float) crossFadeBins;
            outShort[i] = outShort[i] * w + (1.0f - w) * 0.5f * outLong[i];
        }
    }
    else
    {
        *outLongBinHz = *outShortBinHz;
        std::copy (outShort, outShort + numBins, outLong);
    }

    inputRms = shortProcessor->stft->getRMS();
    frameDurationMs = (float) samplesSinceFrame / ((float) sampleRate / 1000.0f);
    samplesSinceFrame = 0;
    return true;
}

//==============================================================================
bool BassRecognitionProcessor7::process (const float* samples, int numSamples, int, TarvexFrame& out)
{
    if (! pushSamples (samples, numSamples, shortSpectrum.data(), longSpectrum.data(), &shortBinHz, &longBinHz))
        return false;

    runFrame (out);
    return true;
}

int BassRecognitionProcessor7::getSamplesUntilFrame()
{
    return shortSpectrumProcessor != nullptr ? shortSpectrumProcessor->getSamplesUntilHop() : 0;
}

void BassRecognitionProcessor7::runFrame (TarvexFrame& out) noexcept
{
    const float threshold = gateToThreshold * noiseGate.load (std::memory_order_relaxed);

    meters.decay();
    prepareSpectra();
    measureSpectralChange();

    // Salience of the short spectrum.
    resetSalienceWorkspace (workspace);
    computeHarmonicSalience (workspace, RecognitionMode::bass, shortSpectrum.data(), (unsigned int) baseRate,
                             salienceExponent, threshold);
    peakSalience.store (
        workspace.sortedCandidates.empty() ? 0.0f : workspace.sortedCandidates.front().salience * peakSalienceScale,
        std::memory_order_relaxed);

    pushLevelSums (workspace, shortSpectrum.data(), rootSpectrum.data(), logSpectrum.data(), numHarmonics);
    measureGrowthAndStrongest();

    const int chosen = runBeam (threshold);
    const uint64_t found = runSearch (threshold);
    const uint64_t set = finishSet (found, chosen);

    pushChangeHistory();
    measureEnergyRise();
    updateNoteState (set, threshold);
    detectReattack (threshold);

    const uint64_t output = selectSoundingPitch (chosen);
    const uint64_t playedSet = output >> pitchOffset;

    // Note tracking on played pitches.
    std::fill (std::begin (playedAges), std::end (playedAges), (uint8_t) 0);
    for (int p = lowestPitch; p <= highestPitch; ++p)
        playedAges[p - pitchOffset] = noteAge[(size_t) p];

    trackNotes (out, { playedSet, playedAges, longWorkspace, harmonicProfile, longBinHz },
                { pitchOffset, pitchBendsOn, pitchBendRange, sampleRate, *longSpectrumProcessor });

    // One note at a time: of two, the later one stays.
    if (out.notes.size() >= 2)
        out.notes.erase (out.notes.begin());

    TarvexFrame::Analysis analysis;
    analysis.pitchSet = playedSet;
    analysis.inputLevel = inputRms;
    analysis.hopDuration = (double) frameDurationMs;
    analysis.outputChanged = false;
    out.analysis = analysis;

    meters.raise (inputRms, out, playedSet);

    previousChosenPitch = chosen;
}

//==============================================================================
void BassRecognitionProcessor7::prepareSpectra() noexcept
{
    spectrum_compression::compress (shortSpectrum.data(), rootSpectrum.data(), logSpectrum.data(), numBins);

    logSpectrum[0] = 0.0f;
    rootSpectrum[0] = 0.0f;
    shortSpectrum[0] = 0.0f;
    longSpectrum[0] = 0.0f;
}

void BassRecognitionProcessor7::measureSpectralChange() noexcept
{
    // The short window's own square-rooted spectrum, before its lowest bins are blended.
    auto& processor = *shortSpectrumProcessor;
    const float d = processor.measureEnvelopeChange (processor.magnitudes.data());

    const float change = std::max (changeHold * changeRing[(size_t) changeNewest], d);
    frame_ring::push (changeRing, changeNewest, change);
}

void BassRecognitionProcessor7::measureGrowthAndStrongest() noexcept
{
    std::fill (std::begin (growth), std::end (growth), 0.0f);
    const auto& magnitudeSums = rings[LevelRing::magnitudes];

    // A zero divisor gives infinity or not-a-number, which the tests below never pass.
    for (int p = lowestPitch; p <= highestPitch; ++p)
        growth[p] = magnitudeSums.valueAt (p, 0) / magnitudeSums.valueAt (p, growthLagFrames);

    // The strongest of the first three candidates by the sum of its harmonic profile.
    strongestCandidate = 0;
    float strongestSum = 0.0f;
    const int count = std::min ((int) workspace.sortedCandidates.size(), strongestOfFirst);

    for (int i = 0; i < count; ++i)
    {
        const int pitch = workspace.sortedCandidates[(size_t) i].pitch;
        float levels[WS::harmonicEntries], profile[WS::harmonicEntries];
        computeHarmonicProfile (workspace, pitch, levels, profile);

        float sum = 0.0f;
        for (int h = 1; h <= numHarmonics; ++h)
            sum += profile[h];

        if (i == 0 || sum > strongestSum)
        {
            strongestCandidate = pitch;
            strongestSum = sum;
        }
    }

    std::fill (std::begin (indicator), std::end (indicator), 0.0f);
    if (count > 0 && WS::isTablePitch (strongestCandidate))
        indicator[strongestCandidate] = 1.0f;
}

int BassRecognitionProcessor7::runBeam (float threshold) noexcept
{
    const auto& previous = beamLists[previousBeam];
    auto& next = beamLists[1 - previousBeam];

    // Seeds: the three best of the previous beam (the first of equal scores first), and the
    // first empty hypothesis when none of them is empty.
    // A stable selection of the best: a record moves ahead of a kept one only with a strictly
    // higher score.
    int numSeeds = 0;
    for (const auto& record : previous)
    {
        int position = numSeeds;
        while (position > 0 && hypothesisScoreGreater (record, *seedOrder[(size_t) position - 1]))
            --position;

        if (position >= beamSeeds)
            continue;

        for (int i = std::min (numSeeds, beamSeeds - 1); i > position; --i)
            seedOrder[(size_t) i] = seedOrder[(size_t) i - 1];
        seedOrder[(size_t) position] = &record;
        numSeeds = std::min (numSeeds + 1, beamSeeds);
    }

    bool haveEmptySeed = false;
    for (int i = 0; i < numSeeds; ++i)
        haveEmptySeed = haveEmptySeed || seedOrder[(size_t) i]->pitchSet == 0;

    if (! haveEmptySeed)
    {
        for (const auto& record : previous)
        {
            if (record.pitchSet == 0)
            {
                seedOrder[(size_t) numSeeds++] = &record;
                break;
            }
        }
    }

    // Pitches that fade or stand in a stronger neighbour's shadow may not be kept or added.
    uint64_t allowed = 0;
    for (int p = lowestPitch; p <= highestPitch; ++p)
    {
        const float sum = workspace.rawHarmonicSum[p];
        const bool shadowed = sum < neighbourDominance * workspace.rawHarmonicSum[p - 1]
                              || (p + 1 < numPitches && sum < neighbourDominance * workspace.rawHarmonicSum[p + 1]);
        if (! (growth[p] < fadingGrowth) && ! shadowed)
            allowed = PitchSet::with (allowed, p);
    }

    const int strongest = strongestCandidate;
    const bool strongestPlausible = WS::isTablePitch (strongest) && indicator[strongest] > indicatorMinimum
                                    && isPitchSetPlausible (workspace, strongest, 0, false);
    const uint64_t strongestAllowed = strongestPlausible ? (PitchSet::bitOf (strongest) & allowed) : 0;

    next.clear();

    for (int i = 0; i < numSeeds; ++i)
    {
        const auto& seed = *seedOrder[(size_t) i];
        const uint64_t seedSet = seed.pitchSet;

        int youngest = PitchSetHypothesis::maxAge + 1;
        for (int p = lowestPitch; p <= highestPitch; ++p)
            if (PitchSet::contains (seedSet, p))
                youngest = std::min (youngest, (int) seed.ageOf (p));
        const bool young = seedSet != 0 && youngest < youngSeedFrames;

        if (! young)
            addHypothesis (next, hypothesisFrame, seedSet, 0, seed, workspace);

        addHypothesis (next, hypothesisFrame, seedSet, seedSet & allowed, seed, workspace);

        if (strongestPlausible)
            addHypothesis (next, hypothesisFrame, seedSet != 0 && ! young ? seedSet : 0, strongestAllowed, seed,
                           workspace);
    }

    previousBeam = 1 - previousBeam;
    ++hypothesisFrame;

    // The beam's choice: the lowest pitch of its best hypothesis, when it is a bass pitch, the
    // hypothesis explains the spectrum and the pitch stands above the threshold.
    const auto* best = next.findBest();
    int lowest = -1;
    if (best != nullptr && best->pitchSet != 0)
        PitchSet::listLowestFirst (best->pitchSet, &lowest, 1);

    if (lowest >= lowestChosenPitch && scorePitchSet (workspace, best->pitchSet) >= chosenSetScore
        && weightedSalience (workspace, lowest) > threshold)
        return lowest;

    return previousChosenPitch;
}

uint64_t BassRecognitionProcessor7::runSearch (float threshold) noexcept
{
    resetSalienceWorkspace (longWorkspace);
    computeHarmonicSalience (longWorkspace, RecognitionMode::bass, longSpectrum.data(), (unsigned int) baseRate,
                             salienceExponent, threshold);

    // The strongest local peak of the spectral change five to nine frames back.
    float onsetPeak = 0.0f;
    for (int lag = firstOnsetLag; lag <= lastOnsetLag; ++lag)
    {
        const float value = frame_ring::before (changeRing, changeNewest, lag);
        if (value > frame_ring::before (changeRing, changeNewest, lag - 1)
            && value > frame_ring::before (changeRing, changeNewest, lag + 1) && value > onsetPeak)
            onsetPeak = value;
    }

    // The long window's first candidates are the search's prior.
    std::fill (std::begin (marks), std::end (marks), 0.0f);
    const int count = std::min ((int) longWorkspace.sortedCandidates.size(), markedCandidates);
    for (int i = 0; i < count; ++i)
    {
        const int pitch = longWorkspace.sortedCandidates[(size_t) i].pitch;
        if (WS::isTablePitch (pitch))
            marks[pitch] = 1.0f;
    }
    std::copy (std::begin (marks), std::end (marks), std::begin (longWorkspace.pitchFactor));

    filter.searchHypotheses (longWorkspace, longWorkspace.sortedCandidates, longWorkspace.acceptedCandidates,
                             { marks, growth, onsetPeak, searchPolyphony });
    return filter.takeBestHypothesis (searchAges, searchVoices);
}

uint64_t BassRecognitionProcessor7::finishSet (uint64_t set, int chosen) noexcept
{
    const int lowestString = playedTuning.lowestOpenPitch();
    if (lowestString >= clearingTuningFrom && lowestString != Tuning::noStringPitch)
        for (int p = lowestClearedPitch; p < lowestString; ++p)
            set = PitchSet::without (set, p);

    // Pitches below the lowest string are no notes: held, they would only cut the note that sounds
    // short, and their energy rise would hide a re-attack of that note.
    for (int p = lowestPitch; p < lowestOutputPitch; ++p)
        set = PitchSet::without (set, p);

    if (chosen > 0)
        set = PitchSet::with (set, chosen);

    for (int p = 0; p < numPitches; ++p)
    {
        if (PitchSet::contains (set, p))
            continue;

        noteAge[(size_t) p] = 0;
        decaying[(size_t) p] = 0;
        std::fill (harmonicProfile[p] + 1, harmonicProfile[p] + WS::harmonicEntries, 0.0f);
    }

    numListed = PitchSet::listLowestFirst (set, listed, PitchSetHypothesis::maxVoices);
    return set;
}

void BassRecognitionProcessor7::pushChangeHistory() noexcept
{
    frame_ring::push (changeHistory, changeHistoryNewest, changeRing[(size_t) changeNewest]);
    frame_ring::push (changeRatioHistory, changeRatioNewest,
                      changeHistory[(size_t) changeHistoryNewest]
                          / frame_ring::before (changeHistory, changeHistoryNewest, 1));
}

void BassRecognitionProcessor7::measureEnergyRise() noexcept
{
    ringValues.fill (0.0f);
    for (int i = 0; i < numListed; ++i)
    {
        const int p = listed[i];
        float energy = 0.0f;
        for (int h = 1; h <= numHarmonics; ++h)
        {
            const float x = workspace.sharpenedSpectrum[workspace.harmonicBins[p][h]];
            energy += x * x;
        }
        ringValues[(size_t) (p - lowestPitch)] = energy;
    }
    energyRing.push (ringValues.data());

    Rise rise;
    for (int i = 0; i < numListed; ++i)
    {
        const int p = listed[i];
        const float value = energyRing.valueAt (p, 0) - energyRing.valueAt (p, riseLagFrames);
        if (value > rise.rise)
            rise = { value, p };
    }
    frame_ring::push (riseHistory, riseNewest, rise);

    bestRecentRise = Rise {};
    for (int j = 0; j < recentRiseFrames; ++j)
    {
        const auto& entry = frame_ring::before (riseHistory, riseNewest, j);
        float value = entry.rise;
        if (j > 0)
            value *= std::max (0.0f, 1.0f - (float) (j * j) / riseFadeSquares);
        if (value > bestRecentRise.rise)
            bestRecentRise = { value, entry.pitch };
    }
}

void BassRecognitionProcessor7::updateNoteState (uint64_t set, float threshold) noexcept
{
    for (int i = 0; i < numListed; ++i)
    {
        const int p = listed[i];
        if (noteAge[(size_t) p] != 0)
            continue;

        noteAge[(size_t) p] = 1;
        decaying[(size_t) p] = 0;
        std::fill (harmonicProfile[p], harmonicProfile[p] + WS::harmonicEntries, 0.0f);
    }

    // A note fades when its harmonics fall fast, and also once it no longer stands above the
    // noise gate: a note left to ring out ends when it sinks under the gate instead of being
    // held until the next one.
    for (int i = 0; i < numListed; ++i)
    {
        const int p = listed[i];
        if (noteAge[(size_t) p] != 0 && (growth[p] < fadingGrowth || ! (weightedSalience (workspace, p) > threshold)))
            decaying[(size_t) p] = 1;
    }

    attributeHarmonicEnergy (workspace, set, ownedBins, attributedEnergy);

    for (int p = 0; p < numPitches; ++p)
    {
        auto& age = noteAge[(size_t) p];
        if (age == 0)
            continue;

        if (age < maxNoteAge)
            ++age;

        // Young notes take the peak of their energy; older ones follow a fall slowly and no
        // longer rise.
        for (int h = 1; h <= numHarmonics; ++h)
        {
            float& entry = harmonicProfile[p][h];
            const float energy = attributedEnergy[p][h];
            entry = age <= attackFrames ? std::max (entry, energy)
                                        : std::max (profileFall * entry, std::min (entry, energy));
        }
    }
}

void BassRecognitionProcessor7::detectReattack (float threshold) noexcept
{
    const int a = bestRecentRise.pitch;
    const auto& newestRise = riseHistory[(size_t) riseNewest];

    float largestRatio = -std::numeric_limits<float>::infinity();
    for (int lag = firstRatioLag; lag <= lastRatioLag; ++lag)
        largestRatio = std::max (largestRatio, frame_ring::before (changeRatioHistory, changeRatioNewest, lag));

    float largestChange = -std::numeric_limits<float>::infinity();
    for (int lag = 0; lag < recentRiseFrames; ++lag)
        largestChange = std::max (largestChange, frame_ring::before (changeHistory, changeHistoryNewest, lag));

    const bool attack = a == newestRise.pitch && largestRatio > attackChangeRatio && largestChange > attackChange
                        && newestRise.rise > frame_ring::before (riseHistory, riseNewest, 1).rise
                        && bestRecentRise.rise == newestRise.rise;

    frame_ring::push (attackHistory, attackNewest, attack ? a : 0);

    if (a <= 0 || ! WS::isTablePitch (a))
        return;

    float attributed = 0.0f, profiled = 0.0f;
    for (int h = 1; h <= numHarmonics; ++h)
    {
        attributed += attributedEnergy[a][h];
        profiled += harmonicProfile[a][h];
    }

    bool recentAttack = false;
    for (int lag = 0; lag < recentAttackFrames; ++lag)
        recentAttack = recentAttack || frame_ring::before (attackHistory, attackNewest, lag) == a;

    // The short window must name the pitch as well: the pluck of the next note lends the ringing
    // one a rise of its own before the new pitch shows, and that is no re-attack.
    if (attributed * reattackEnergyShare > profiled && weightedSalience (workspace, a) > threshold && recentAttack
        && isPitchCandidate (workspace, a, candidateThreshold) && a == strongestCandidate)
    {
        noteAge[(size_t) a] = 1;
        decaying[(size_t) a] = 0;
        for (int h = 1; h <= numHarmonics; ++h)
            harmonicProfile[a][h] = attributedEnergy[a][h];
    }
}

uint64_t BassRecognitionProcessor7::selectSoundingPitch (int chosen) noexcept
{
    uint64_t sounding = 0;
    for (int p = lowestPitch; p <= highestPitch; ++p)
        if (noteAge[(size_t) p] > 0 && decaying[(size_t) p] == 0)
            sounding = PitchSet::with (sounding, p);

    if (! monophonic)
        return sounding;

    const int previousSelection = heldPitch;
    selectHeldPitch (sounding, chosen);
    selectionFrames = heldPitch == previousSelection ? std::min (selectionFrames + 1, (int) maxNoteAge) : 1;
    return confirmOutput (chosen, sounding);
}

bool BassRecognitionProcessor7::isBacked (int pitch, int chosen) const noexcept
{
    return pitch == chosen || pitch == strongestCandidate;
}

void BassRecognitionProcessor7::selectHeldPitch (uint64_t sounding, int chosen) noexcept
{
    int candidates[PitchSetHypothesis::maxVoices];
    const int count = PitchSet::listLowestFirst (sounding, candidates, PitchSetHypothesis::maxVoices);

    // Nothing sounds: the held pitch goes at once, so a note ends in the frame in which it stops
    // sounding or starts to fade.
    if (count == 0)
    {
        heldPitch = 0;
        silentFrames = 0;
        contenders = 0;
        return;
    }

    bool heldSounds = false;
    for (int i = 0; i < count; ++i)
        heldSounds = heldSounds || candidates[i] == heldPitch;

    // A pitch that has just started takes the note, the lowest first, once the short window's
    // strongest candidate or the beam names it too. Only the long window's search reporting it is
    // not enough: at a change of note it reports neighbours and sub-octaves of both notes for a
    // few frames. A new pitch left waiting stays a contender while it is young.
    int taken = 0;
    uint64_t waiting = 0;
    for (int i = 0; i < count; ++i)
    {
        const int q = candidates[i];
        const bool young = noteAge[(size_t) q] < youngNoteFrames
                           || (PitchSet::contains (contenders, q) && noteAge[(size_t) q] < contenderFrames);
        if (! young)
            continue;

        if (q != heldPitch && ! isBacked (q, chosen))
            waiting = PitchSet::with (waiting, q);
        else if (taken == 0)
            taken = q;
    }

    contenders = waiting;
    silentFrames = 0;

    if (taken > 0)
    {
        heldPitch = taken;
        return;
    }

    // Only older pitches: a clearly stronger one wins over a fading second one; otherwise the
    // held pitch stays while it sounds, and else a backed pitch, or the lowest, is taken.
    int best = -1, second = -1;
    float bestStrength = 0.0f, secondStrength = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int q = candidates[i];
        float strength = 0.0f;
        for (int h = 1; h <= numHarmonics; ++h)
            strength += workspace.rootSpectrum[workspace.harmonicBins[q][h]];

        if (best < 0 || strength > bestStrength)
        {
            second = best;
            secondStrength = bestStrength;
            best = q;
            bestStrength = strength;
        }
        else if (second < 0 || strength > secondStrength)
        {
            second = q;
            secondStrength = strength;
        }
    }

    if (second >= 0 && growth[second] < secondFadingGrowth && bestStrength > dominance * secondStrength)
    {
        heldPitch = best;
        return;
    }

    if (heldSounds)
        return;

    heldPitch = candidates[0];
    for (int i = 0; i < count; ++i)
    {
        if (isBacked (candidates[i], chosen))
        {
            heldPitch = candidates[i];
            break;
        }
    }
}

uint64_t BassRecognitionProcessor7::confirmOutput (int chosen, uint64_t sounding) noexcept
{
    const int selection = heldPitch;

    auto emit = [this] (int pitch) -> uint64_t {
        emittedPitch = pitch;
        return pitch > 0 ? PitchSet::bitOf (pitch) : 0;
    };

    if (selection <= 0)
    {
        currentPitch = 0;
        return emit (0);
    }

    // Out of silence a note starts at once; a note that goes on goes on.
    if (currentPitch <= 0 || (selection == currentPitch && emittedPitch == currentPitch))
    {
        currentPitch = selection;
        return emit (selection);
    }

    // A change of note (or a return to the note after a silent frame) is sent once both the
    // short window and the beam name the new pitch, or once it has been selected in two frames
    // running and either names it (or the note it replaces no longer sounds). A neighbour or a
    // stale pitch that the selection holds for a single frame never reaches the output.
    const bool named = selection == chosen && selection == strongestCandidate;
    const bool currentSounds = emittedPitch == currentPitch && PitchSet::contains (sounding, currentPitch);
    const bool confirmed = (selectionFrames >= backedChangeFrames && isBacked (selection, chosen))
                           || (selectionFrames >= unbackedChangeFrames && ! currentSounds);

    if (named || confirmed)
    {
        currentPitch = selection;
        return emit (selection);
    }

    // Meanwhile the current note goes on while it sounds; otherwise the output is silent.
    return emit (currentSounds ? currentPitch : 0);
}

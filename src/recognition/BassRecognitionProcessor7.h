#pragma once

// The bass edition's recogniser: follows one bass note at a time. Every hop (256 K samples) it
// takes two spectra of the input, from a short and a long window on a transform twice as long as
// the guitar's, measures how much the spectrum changed, runs the salience front end on both,
// keeps a small beam of single-note hypotheses of its own, runs the pitch-set search, detects
// re-attacks of a ringing note, picks the one pitch that sounds and hands it to the note tracker,
// which updates the notes of the player's recognition frame. A note starts out of silence at
// once; a change from one note to another is sent only once the short window or the beam backs
// the new pitch, so that the neighbours and stale pitches the search reports around a change
// never become notes of their own.
//
// The salience machinery assumes the guitar's bin width; on the bass's twice-as-fine bins every
// frequency lands one octave higher. Inside this class every pitch is therefore an analysis
// pitch, 12 semitones above the played one (pitch sets, per-pitch tables, the search's tuning,
// the thresholds); only the tracker's input is converted back to played pitches.
//
// Threads. Build and prepare it on the message thread (the spectrum analysers and every list and
// workspace are allocated there, once). process() and the meters run on the render thread and
// allocate nothing: both salience workspaces, the hypothesis lists and the per-frame spectra are
// members, reserved at construction. The setters are plain atomic stores from the message thread;
// a frame sees the old or the new value. reset() rebuilds the analysers and must not run while
// the recogniser is installed in a player.

#include "analysis/PitchCandidateTests.h"
#include "analysis/SalienceWorkspace.h"
#include "model/Tuning.h"
#include "recognition/GuitarSpectrumProcessor.h"
#include "recognition/NonRealTimeFilter.h"
#include "recognition/PitchSetHypothesis.h"
#include "recognition/RecognitionMeters.h"
#include "recognition/RecognitionProcessor.h"
#include "recognition/TemporalTracking.h"

#include <array>
#include <atomic>
#include <cstdint>

class BassRecognitionProcessor7 : public RecognitionProcessor,
                                  public TemporalTracking
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<BassRecognitionProcessor7>;

    static constexpr int pitchOffset = 12; // analysis pitch minus played pitch
    static constexpr int numBins = GuitarSpectrumProcessor::numBins;
    static constexpr int numPitches = SalienceWorkspace::numPitches; // analysis pitches 0..91
    static constexpr int lowestPitch = SalienceWorkspace::lowestPitch;
    static constexpr int highestPitch = SalienceWorkspace::highestPitch;
    static constexpr int numHarmonics = SalienceWorkspace::numHarmonics;
    static constexpr int salienceExponent = 10;
    static constexpr int usedRings = LevelRing::count;

    static constexpr float defaultInputGain = 0.33f;
    static constexpr float defaultNoiseGate = 0.15f;
    static constexpr float initialFrameMs = 5.8f;

    static constexpr int changeRingLength = 50;
    static constexpr int historyLength = 100;
    static constexpr int crossFadeBins = 150; // lowest bins blended with the long window

    /** A largest energy rise and the pitch it belongs to. */
    struct Rise
    {
        float rise = -1.0f;
        int32_t pitch = -1;
    };

    /** A recogniser with its initial state. It has no analysers until prepare() builds the
        short and the long window's for the rate's family. */
    BassRecognitionProcessor7();
    ~BassRecognitionProcessor7() override;

    /** Turns the one-note selection back on and prepares again for the rate of the last
        prepare(). The beam, the search, the note state and the histories carry on. */
    void reset() override;

    //==============================================================================
    /** Feeds a block. When a hop completes, one analysis frame runs (the rest of a longer block
        only counts towards the next hop), updates the notes of `out`, rewrites its analysis
        values and the call answers true. */
    bool process (const float* samples, int numSamples, int reserved, TarvexFrame& out) override;

    /** Samples left until the current hop completes; 0 without analysers. */
    int getSamplesUntilFrame() override;

    float getInputLevel() override;
    float getNoteLevel (int pitch) override;
    void setNoiseGate (float gate) override;
    float getPeakSalience() override;

    /** Feeds a block to both analysers. True when a frame is ready: then outShort holds the short
        window's spectrum with its lowest 150 bins blended with the long window's, outLong the
        long window's, and the two bin widths are written. */
    virtual bool pushSamples (const float* samples, int numSamples, float* outShort, float* outLong,
                              double* outShortBinHz, double* outLongBinHz);

    /** Samples enter both spectra multiplied by twice this gain. */
    virtual void setInputGain (float gain);

    /** Stores a pitch's note weight (0..127). */
    virtual void setNoteWeight (int pitch, float weight);

    //==============================================================================
    // Read by tests and displays on the thread that runs process().

    int getBaseRate() const noexcept { return baseRate; }
    float getFrameDurationMs() const noexcept { return frameDurationMs; }
    float getNoteWeight (int pitch) const noexcept;
    const GuitarSpectrumProcessor* getShortSpectrumProcessor() const noexcept { return shortSpectrumProcessor.get(); }
    const GuitarSpectrumProcessor* getLongSpectrumProcessor() const noexcept { return longSpectrumProcessor.get(); }

    /** The played pitch the one-note selection holds, 0 for none. */
    int getHeldPlayedPitch() const noexcept { return heldPitch > 0 ? heldPitch - pitchOffset : 0; }

    bool monophonic = true; // one pitch per frame
    Tuning playedTuning = Tuning::bassPlayed();

protected:
    void prepareForRate() override;

private:
    using PitchTable = float[numPitches];

    void runFrame (TarvexFrame& out) noexcept;
    void prepareSpectra() noexcept;
    void measureSpectralChange() noexcept;
    void measureGrowthAndStrongest() noexcept;
    int runBeam (float threshold) noexcept;
    uint64_t runSearch (float threshold) noexcept;
    uint64_t finishSet (uint64_t set, int chosen) noexcept;
    void pushChangeHistory() noexcept;
    void measureEnergyRise() noexcept;
    void updateNoteState (uint64_t set, float threshold) noexcept;
    void detectReattack (float threshold) noexcept;
    uint64_t selectSoundingPitch (int chosen) noexcept;
    void selectHeldPitch (uint64_t sounding, int chosen) noexcept;
    uint64_t confirmOutput (int chosen, uint64_t sounding) noexcept;
    bool isBacked (int pitch, int chosen) const noexcept;

    float weightedSalience (const SalienceWorkspace& workspace, int pitch) const noexcept;

    //==============================================================================
    GuitarSpectrumProcessor::Ptr shortSpectrumProcessor, longSpectrumProcessor;
    int baseRate = SampleRateFamily::rate44k;

    std::atomic<float> inputGain { defaultInputGain };
    std::atomic<float> noiseGate { defaultNoiseGate };
    RecognitionMeters meters;
    std::atomic<float> peakSalience { 0.0f };
    std::array<std::atomic<float>, numMidiPitches> noteWeights;

    float frameDurationMs = initialFrameMs;
    int samplesSinceFrame = 0;
    float inputRms = 0.0f;

    // The beam of single-note hypotheses: last frame's list and the one being built.
    HypothesisList beamLists[2];
    int previousBeam = 0;
    int hypothesisFrame = 0;
    std::array<const PitchSetHypothesis*, 4> seedOrder {}; // the best three and an empty one

    NonRealTimeFilter filter;
    int previousChosenPitch = 0;

    HarmonicLevelTable harmonicProfile {};
    std::array<uint8_t, numPitches> noteAge {};
    std::array<uint8_t, numPitches> decaying {};

    std::array<float, changeRingLength> changeRing {};
    int changeNewest = 0;
    std::array<float, historyLength> changeHistory {};
    int changeHistoryNewest = 0;
    std::array<float, historyLength> changeRatioHistory {};
    int changeRatioNewest = 0;
    PitchHistoryRing energyRing;
    std::array<Rise, historyLength> riseHistory {};
    int riseNewest = 0;
    Rise bestRecentRise;
    std::array<int32_t, historyLength> attackHistory {};
    int attackNewest = 0;

    int heldPitch = 0;
    int silentFrames = 0;

    // The output stage of the one-note selection: the note being sent (it may wait silently for
    // a change to be confirmed), the pitch last sent, and new pitches waiting for backing.
    int currentPitch = 0;
    int emittedPitch = 0;
    int selectionFrames = 0;
    uint64_t contenders = 0;

    // Working data of one frame, kept here so that process() never allocates.
    std::array<float, numBins> shortSpectrum {}, longSpectrum {}, rootSpectrum {}, logSpectrum {};
    double shortBinHz = 0.0, longBinHz = 0.0;
    SalienceWorkspace workspace, longWorkspace;
    PitchTable growth {}, indicator {}, marks {};
    int strongestCandidate = 0;
    HarmonicBinTable ownedBins {};
    HarmonicLevelTable attributedEnergy {};
    std::array<uint8_t, PitchSetHypothesis::numAges> searchAges {};
    HarmonicLevelTable searchVoices {};
    std::array<float, PitchHistoryRing::numPitches> ringValues {};
    int listed[PitchSetHypothesis::maxVoices] {};
    int numListed = 0;
    uint8_t playedAges[numPitches] {};

    JUCE_DECLARE_NON_COPYABLE (BassRecognitionProcessor7)
};

#pragma once

// The guitar edition's recogniser for monophonic playing. Every hop (256 K samples) it takes one
// spectrum of the input from a short window, runs the salience front end on it and keeps seven
// per-pitch feature histories of 20 frames (harmonic sums of the spectrum, of its whitened,
// sharpened, log-compressed and square-rooted forms, a harmonic rise and an onset score). Its
// search grows at most six pitch-set hypotheses a frame from the single best one of the previous
// frame (MonophonicFilter); new pitches of the best set must pass the evidence tests before they
// sound, a silent gap after a note holds that note while it is still the strongest candidate,
// and the note tracker turns the result into the notes of the player's recognition frame.
//
// Threads. Build and prepare it on the message thread (the analyser, the workspace and every
// list are allocated there, once). process() and the meters run on the render thread and
// allocate nothing. The setters are plain atomic stores from the message thread; a frame sees the
// old or the new value.

#include "analysis/PitchCandidateTests.h"
#include "analysis/SalienceWorkspace.h"
#include "recognition/GuitarSpectrumProcessor.h"
#include "recognition/MonophonicFilter.h"
#include "recognition/PitchSetHypothesis.h"
#include "recognition/RecognitionMeters.h"
#include "recognition/RecognitionProcessor.h"
#include "recognition/TemporalTracking.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class GuitarMonoRecognitionProcessor : public RecognitionProcessor,
                                       public TemporalTracking
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarMonoRecognitionProcessor>;

    static constexpr int numBins = GuitarSpectrumProcessor::numBins;
    static constexpr int numPitches = SalienceWorkspace::numPitches; // MIDI pitches 0..91
    static constexpr int lowestPitch = SalienceWorkspace::lowestPitch;
    static constexpr int highestPitch = SalienceWorkspace::highestPitch;
    static constexpr int numHarmonics = SalienceWorkspace::numHarmonics;
    static constexpr int numSetPitches = PitchHistoryRing::numPitches;
    static constexpr int salienceExponent = 18;
    static constexpr int levelRings = 6; // the feature rings cleared when preparing

    static constexpr float defaultInputGain = 0.33f;
    static constexpr float defaultNoiseGate = 0.15f;
    static constexpr float initialFrameMs = 5.8f;
    static constexpr int outputHistoryLength = 20;

    /** A recogniser with its initial settings. It has no analyser until prepare() builds one
        for the rate's family; preparing refills every feature ring except the onset ring. */
    GuitarMonoRecognitionProcessor();
    ~GuitarMonoRecognitionProcessor() override;

    //==============================================================================
    /** Feeds a block. When a hop completes, one analysis frame runs (the rest of a longer block
        only counts towards the next hop), updates the notes of `out`, rewrites its analysis
        values and the call answers true. */
    bool process (const float* samples, int numSamples, int reserved, TarvexFrame& out) override;

    /** Samples left until the current hop completes; 0 without an analyser. */
    int getSamplesUntilFrame() override;

    float getInputLevel() override;
    float getNoteLevel (int pitch) override;
    void setNoiseGate (float gate) override;
    float getPeakSalience() override;

    /** Feeds a block to the analyser. True when a frame is ready: then outSpectrum and
        outSecond hold its magnitude spectrum (this recogniser has one analyser) and both bin
        widths are written. */
    virtual bool pushSamples (const float* samples, int numSamples, float* outSpectrum, float* outSecond,
                              double* outBinHz, double* outSecondBinHz);

    /** Empties `pitches` and appends `lowest`, then the open strings 45 50 55 59 64 of a guitar
        in standard tuning. Allocates: message thread. */
    virtual void getStringPitches (int lowest, std::vector<int>& pitches);

    /** Samples enter the spectrum multiplied by twice this gain. */
    virtual void setInputGain (float gain);

    /** Stores a pitch's note weight (0..127). */
    virtual void setNoteWeight (int pitch, float weight);

    //==============================================================================
    // Read by tests and displays on the thread that runs process().

    int getBaseRate() const noexcept { return baseRate; }
    float getFrameDurationMs() const noexcept { return frameDurationMs; }
    float getNoiseGate() const noexcept { return noiseGate.load (std::memory_order_relaxed); }
    float getInputGain() const noexcept { return inputGain.load (std::memory_order_relaxed); }
    float getNoteWeight (int pitch) const noexcept;
    int getFrameCounter() const noexcept { return frameCounter; }
    const MonophonicFilter& getFilter() const noexcept { return filter; }
    const GuitarSpectrumProcessor* getSpectrumProcessor() const noexcept { return spectrumProcessor.get(); }

    /** The pitch set output in the latest frame. */
    uint64_t getLatestOutput() const noexcept { return previousFinalMask; }

protected:
    void prepareForRate() override;

private:
    using SetPitchValues = std::array<float, numSetPitches>;

    void runFrame (TarvexFrame& out) noexcept;
    void prepareSpectra() noexcept;
    void pushFeatures() noexcept;
    void scoreOnsets() noexcept;
    uint64_t findAllowedPitches() const noexcept;
    void verifyNewPitches (uint64_t best) noexcept;

    //==============================================================================
    GuitarSpectrumProcessor::Ptr spectrumProcessor;
    int baseRate = SampleRateFamily::rate44k;

    std::atomic<float> inputGain { defaultInputGain };
    std::atomic<float> noiseGate { defaultNoiseGate };
    RecognitionMeters meters;
    std::atomic<float> peakSalience { 0.0f };
    std::array<std::atomic<float>, numMidiPitches> noteWeights;

    float frameDurationMs = initialFrameMs;
    int samplesSinceFrame = 0;
    float inputRms = 0.0f;

    PitchHistoryRing onsetHistory; // the seventh feature ring
    MonophonicFilter filter;
    int frameCounter = 0;
    SetPitchValues onsetScores {}, energyRatios {};
    std::array<int32_t, numPitches> holdCounters {};
    uint64_t previousBestMask = 0, previousFinalMask = 0;
    std::array<uint64_t, outputHistoryLength> finalMaskHistory {};
    int finalMaskNewest = 0;
    std::array<float, numBins> previousRootSpectrum {};
    std::array<uint8_t, PitchSetHypothesis::numAges> trackedAges {};

    // Working data of one frame, kept here so that process() never allocates.
    std::array<float, numBins> spectrum {}, secondSpectrum {}, rootSpectrum {}, logSpectrum {}, whitened {};
    double binHz = 0.0, secondBinHz = 0.0;
    SalienceWorkspace workspace;
    std::vector<std::pair<float, int>> onsetCandidates; // (weight, pitch), reserved for every pitch
    SetPitchValues salienceSums {};
    PitchSetHypothesis previousBest;
    HarmonicBinTable ownedBins {};
    HarmonicLevelTable attributedLevels {};
    uint8_t playedAges[numPitches] {};

    JUCE_DECLARE_NON_COPYABLE (GuitarMonoRecognitionProcessor)
};

#pragma once

// The guitar edition's polyphonic recogniser: follows up to six simultaneous guitar notes. Every
// hop (256 K samples) it takes one spectrum of the input, runs the salience front end on it,
// keeps per-pitch level histories, marks the pitches that show a fresh attack as the search's
// prior, runs the pitch-set search, holds back for a frame or two the new pitches whose evidence
// is weak, gates new output on a recent spectral change, and hands the result to the note
// tracker, which updates the notes of the player's recognition frame. It can also capture the
// harmonic amplitudes of one single note while it rings.
//
// Threads. Build and prepare it on the message thread (the analyser, the workspace and every
// list are allocated there, once). process() and the getters run on the render thread and
// allocate nothing. setNoiseGate() and setPitchBendMode() are atomic stores from the message
// thread; a frame sees the old or the new value. startHarmonicCapture() reserves the capture's
// storage on the message thread: the render thread writes the capture only from the moment the
// capture pitch is set until it marks the capture done.

#include "analysis/PitchCandidateTests.h"
#include "analysis/SalienceWorkspace.h"
#include "model/Tuning.h"
#include "recognition/GuitarSpectrumProcessor.h"
#include "recognition/NonRealTimeFilter.h"
#include "recognition/PitchSetHypothesis.h"
#include "recognition/RecognitionProcessor.h"
#include "recognition/TemporalTracking.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class GuitarRecognitionProcessor7 : public RecognitionProcessor,
                                    public TemporalTracking
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GuitarRecognitionProcessor7>;

    static constexpr int numBins = GuitarSpectrumProcessor::numBins;
    static constexpr int numPitches = SalienceWorkspace::numPitches; // MIDI pitches 0..91
    static constexpr int lowestPitch = SalienceWorkspace::lowestPitch;
    static constexpr int highestPitch = SalienceWorkspace::highestPitch;
    static constexpr int numHarmonics = SalienceWorkspace::numHarmonics;
    static constexpr int salienceExponent = 8;
    static constexpr int usedRings = LevelRing::count; // level rings; ring 5 keeps the prior

    static constexpr int defaultPolyphony = 6;
    static constexpr float defaultNoiseGate = 0.15f;
    static constexpr float initialFrameMs = 5.8f;
    static constexpr float meterLevel = 0.5f; // what the input and note meters read

    static constexpr int changeRingLength = 50;
    static constexpr int outputRingLength = 20;
    static constexpr int captureReservedPairs = 10000;

    /** A recogniser on the player's tuning; polyphony 1 to NonRealTimeFilter::maxSetSize bounds
        the pitch sets the search grows (1 also halves the analysis window). It has no analyser
        until prepare() builds one for the rate's family. */
    explicit GuitarRecognitionProcessor7 (const Tuning& tuning, int polyphony = defaultPolyphony);
    ~GuitarRecognitionProcessor7() override;

    //==============================================================================
    /** Feeds a block. When a hop completes, one analysis frame runs (the rest of a longer block
        only counts towards the next hop), updates the notes of `out`, rewrites its analysis
        values and the call answers true. */
    bool process (const float* samples, int numSamples, int reserved, TarvexFrame& out) override;

    /** Samples left until the current hop completes; 0 without an analyser. */
    int getSamplesUntilFrame() override;

    /** This recogniser keeps no meters: both read 0.5. */
    float getInputLevel() override;
    float getNoteLevel (int pitch) override;

    /** Ten times the gate is the salience threshold of the next frames. */
    void setNoiseGate (float gate) override;
    float getPeakSalience() override;

    /** Starts capturing the harmonics of a single ringing note of `pitch`: every frame that holds
        exactly that one note adds eleven pairs {note's amplitude of harmonic k, raw level of
        harmonic k}; the first frame that does not, after at least one pair, ends the capture.
        False while a capture runs. A capture that fills its reserved room also ends. */
    bool startHarmonicCapture (int pitch) override;
    bool isHarmonicCaptureDone() override;
    const HarmonicCapture& getHarmonicCapture() override;

    //==============================================================================
    // Read by tests and displays on the thread that runs process().

    int getBaseRate() const noexcept { return baseRate; }
    int getPolyphony() const noexcept { return polyphony; }
    float getFrameDurationMs() const noexcept { return frameDurationMs; }
    float getNoiseGate() const noexcept { return noiseGate.load (std::memory_order_relaxed); }
    const Tuning& getTuning() const noexcept { return tuning; }
    const NonRealTimeFilter& getFilter() const noexcept { return filter; }
    const GuitarSpectrumProcessor* getSpectrumProcessor() const noexcept { return spectrumProcessor.get(); }

    /** The pitch set output in the latest frame. */
    uint64_t getLatestOutput() const noexcept { return outputRing[(size_t) outputNewest]; }

protected:
    void prepareForRate() override;

private:
    using PitchTable = float[numPitches];

    /** A pitch whose level rose over the last frames, with its rise. */
    struct RisingPitch
    {
        float rise = 0.0f;
        int32_t pitch = 0;
    };

    static bool risingFirst (const RisingPitch& a, const RisingPitch& b) noexcept { return a.rise > b.rise; }

    void runFrame (TarvexFrame& out, int consumedSamples) noexcept;
    void prepareSpectra() noexcept;
    void findRisingPitches() noexcept;
    void updateTimers() noexcept;
    void computePrior() noexcept;
    uint64_t searchBestSet() noexcept;
    uint64_t dropBelowLowestString (uint64_t set) const noexcept;
    uint64_t narrowWeakFrame (uint64_t set) noexcept;
    void weighNewPitches (uint64_t best, bool continuing) noexcept;
    void measureSpectralChange() noexcept;
    uint64_t gateOnset (uint64_t output) const noexcept;
    void captureHarmonics (const TarvexFrame& out) noexcept;

    float riseAt (int pitch) const noexcept;
    uint64_t newestOutput() const noexcept { return outputRing[(size_t) outputNewest]; }
    bool continuesFrom (uint64_t set, uint64_t previous) const noexcept;

    //==============================================================================
    GuitarSpectrumProcessor::Ptr spectrumProcessor;
    int baseRate = SampleRateFamily::rate44k;
    int polyphony = defaultPolyphony;
    Tuning tuning;

    std::atomic<float> noiseGate { defaultNoiseGate };
    std::atomic<float> peakSalience { 0.0f };
    float inputLevel = 0.0f;
    float frameDurationMs = initialFrameMs;
    int pendingSamples = 0;

    NonRealTimeFilter filter;

    std::array<int32_t, numPitches> riseTimer {}, peakTimer {};
    std::array<int32_t, numPitches> attackCounter {};
    std::vector<RisingPitch> risingPitches; // reserved for every pitch

    std::array<float, changeRingLength> changeRing {};
    int changeNewest = 0;
    std::array<uint64_t, outputRingLength> outputRing {};
    int outputNewest = 0;
    uint64_t previousBest = 0;

    std::atomic<int> capturePitch { 0 };
    std::atomic<bool> captureDone { false };
    HarmonicCapture captureData;

    // Working data of one frame, kept here so that process() never allocates.
    std::array<float, numBins> magnitudeSpectrum {}, rootSpectrum {}, logSpectrum {};
    SalienceWorkspace workspace;
    PitchTable gate {}, prior {}, rise {};
    std::array<uint8_t, PitchSetHypothesis::numAges> bestAges {};
    HarmonicLevelTable bestVoices {};
    HarmonicBinTable ownedBins {};
    HarmonicLevelTable attributedLevels {};
    uint8_t trackedAges[numPitches] {};

    JUCE_DECLARE_NON_COPYABLE (GuitarRecognitionProcessor7)
};

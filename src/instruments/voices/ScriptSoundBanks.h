#pragma once

// The sample banks and envelopes of one MIDI machine script (ScriptSound), kept in a voice-filter
// context that the script's voices (ScriptVoiceChain) play from. Generated banks are pad sample
// banks (PadSampleBank): each pitch's spectrum is the sum of the generator's Gaussian bands,
// normalised to a peak of 1, turned into a looping sound. Files are read with the .tabfx reader
// with stereo sounds.
//
// A generator is bounded: each pitch's bands may visit at most maxBinVisitsPerPitch spectrum bins
// in total (some tens of milliseconds of work); a band beyond that is refused.
//
// Threads: everything on the message thread (the script functions run the generation there); the
// context's published tables are read by voices on the render thread without locking.

#include "instruments/samples/PadSampleBank.h"
#include "instruments/voices/TarvexFilterContext.h"
#include "model/ScriptSound.h"

class ScriptSoundBanks : public ScriptSound
{
public:
    static constexpr juce::int64 maxBinVisitsPerPitch = 8 * PadSampleBank::numBins;

    ScriptSoundBanks() = default;

    bool mayStoreBank (int id) const override;
    bool mayStoreEnvelope (int id) const override;
    void beginBank() override;
    bool isBuildingBank() const noexcept override { return building != nullptr; }
    void beginPitch() override;
    bool addHarmonic (double frequency, double amplitude, double cents) override;
    void setBankEnvelope (const std::vector<EnvelopePoint>& points) override;
    void finishPitch (int pitch) override;
    int storeBank (int id) override;
    void abandonBank() override;
    bool loadBank (int id, const juce::File& file, juce::String& error) override;
    bool hasBank (int id) const override { return context.getSampleBank (id) != nullptr; }
    void removeBank (int id) override;
    void setEnvelope (int id, const std::vector<EnvelopePoint>& points) override;
    void releaseRetired() override { context.releaseRetiredTables(); }

    /** Adds one Gaussian band to a spectrum of PadSampleBank::numBins bins (bin k at
        k * 44100 / 262144 Hz): centre f / 44100, width (2^(cents / 1200) - 1) f / 88200, height
        amplitude / width, over the bins within four widths where exp (-x^2) is not negligible.
        Answers the bins visited (0 for a band without width or of values that are not finite). */
    static juce::int64 addBand (std::vector<float>& spectrum, double frequency, double amplitude, double cents);

    TarvexFilterContext& getContext() noexcept { return context; }

private:
    TarvexFilterContext context;
    PadSampleBank::Ptr building;
    juce::int64 binVisits = 0;
};

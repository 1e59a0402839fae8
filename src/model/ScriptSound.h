#pragma once

// What a script's sound functions act on: the sample banks and envelopes its voices play, by
// numeric id, and the one sample bank a generator is building. The MIDI machines know only this
// interface; the instruments implement it over their voice-filter context (ScriptSoundBanks),
// and the module factory hands one to each script machine it makes. A binding without one
// ignores the sound functions.
//
// A generated bank is built in steps: beginBank(), then for each pitch beginPitch(), the
// generator's addHarmonic() and setBankEnvelope() calls, finishPitch(); then storeBank() hands it
// over, or abandonBank() drops it (a generator that failed midway leaves no half-made bank).
//
// Threads: message thread only (the script functions refuse these calls from render-thread
// callbacks); under the script lock.

#include <juce_core/juce_core.h>

#include <vector>

class ScriptSound
{
public:
    struct EnvelopePoint
    {
        float seconds = 0.0f;
        float level = 0.0f;
    };

    /** A script's sound is bounded: so many banks (a generated bank holds about 25 MB), envelope
        ids and points an envelope (voices copy envelopes into storage of this size). */
    static constexpr int maxBanks = 16;
    static constexpr int maxEnvelopes = 64;
    static constexpr int maxEnvelopePoints = 32;

    virtual ~ScriptSound() = default;

    /** False when a bank may not be stored under id (maxBanks other ids hold banks). */
    virtual bool mayStoreBank (int id) const = 0;

    /** False when an envelope may not be stored under id (maxEnvelopes other ids hold one). */
    virtual bool mayStoreEnvelope (int id) const = 0;

    virtual void beginBank() = 0;
    virtual bool isBuildingBank() const noexcept = 0;

    /** Clears the spectrum for the next pitch. */
    virtual void beginPitch() = 0;

    /** Adds a Gaussian band of the amplitude at the frequency (Hz), the width in cents. False
        (nothing added) when the pitch's work limit is spent. */
    virtual bool addHarmonic (double frequency, double amplitude, double cents) = 0;

    /** The envelope every following sound of the bank gets. */
    virtual void setBankEnvelope (const std::vector<EnvelopePoint>& points) = 0;

    /** Normalises the spectrum and makes the pitch's sound from it. */
    virtual void finishPitch (int pitch) = 0;

    /** Stores the bank under construction under id; answers its number of sounds. */
    virtual int storeBank (int id) = 0;
    virtual void abandonBank() = 0;

    /** Reads the first track's sample bank of a .tabfx file and stores it under id. False with
        the reason when the file cannot be read or holds no track. */
    virtual bool loadBank (int id, const juce::File& file, juce::String& error) = 0;

    /** True when a bank is stored under id. */
    virtual bool hasBank (int id) const = 0;

    /** Stores no bank under id. */
    virtual void removeBank (int id) = 0;

    /** Stores an envelope of exactly these points (no loop) under id. */
    virtual void setEnvelope (int id, const std::vector<EnvelopePoint>& points) = 0;

    /** Destroys replaced banks and envelopes once no block can hold them (the owner's regular
        message-thread call). */
    virtual void releaseRetired() {}
};

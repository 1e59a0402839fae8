#pragma once

// What the voice filters of one owner (the pad synthesizer, a script's voices) look up: the
// sample banks and envelopes by numeric id, the default envelope, and the rate that tunes sampler
// playback to the host.
//
// Threads: banks and envelopes are stored on the message thread (setSampleBank, getEnvelope,
// setEnvelope) and published as one immutable table through a real-time swap; the render thread
// reads the published table (getTables()) without locking, allocating or freeing. Tables a block
// may still hold are destroyed by releaseRetiredTables() on the message thread, and so are the
// banks and sounds that go with them: a voice keeps the sound (or bank) it chose after its block
// let go of the table, so a retired table is kept as long as a voice still holds one of the
// sounds or banks that would die with it, and the voice's later release of it is never the last
// one. The sample rate is an atomic, written by the owner's prepare.

#include "instruments/samples/SampleBank.h"
#include "model/RealtimeSwap.h"

#include <atomic>
#include <map>

class TarvexFilterContext
{
public:
    static constexpr int defaultSampleRate = 44100;

    /** One published state of the maps: never changed after publication. */
    struct Tables : juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Tables>;

        std::map<int, SampleBank::Ptr> sampleBanks;
        std::map<int, BreakpointEnvelope> envelopes;

        SampleBank* findSampleBank (int id) const noexcept;
        const BreakpointEnvelope* findEnvelope (int id) const noexcept;
    };

    TarvexFilterContext();
    virtual ~TarvexFilterContext();

    /** Stores the bank under id (null removes it) and publishes. Message thread. */
    void setSampleBank (int id, SampleBank::Ptr bank);

    /** The bank stored under id, or null. Message thread. */
    SampleBank::Ptr getSampleBank (int id) const;

    /** The envelope stored under id; a missing id is created with the default envelope (and
        published). Changes made through the reference reach the voices at the next
        publishEnvelopes() or setEnvelope(). Message thread. */
    BreakpointEnvelope& getEnvelope (int id);

    /** Stores an envelope under id and publishes. Message thread. */
    void setEnvelope (int id, const BreakpointEnvelope& envelope);

    /** Publishes the envelopes as they stand. Message thread. */
    void publishEnvelopes();

    /** The published tables. Any thread; lock-free and allocation-free. */
    Tables::Ptr getTables() const noexcept { return published.get(); }

    /** Destroys retired tables that no block holds any more and whose banks and sounds no voice
        holds either (unless the context keeps the bank in another table). Message thread. */
    void releaseRetiredTables();

    /** Retired tables still waiting. Message thread. */
    int getNumRetiredTables() const noexcept { return published.getNumPending(); }

    int getSampleRate() const noexcept { return sampleRate.load(); }
    void setSampleRate (int rate) noexcept { sampleRate.store (rate > 0 ? rate : defaultSampleRate); }

    /** The default envelope (the envelope of a missing id). */
    const BreakpointEnvelope defaultEnvelope;

private:
    void publish();

    std::atomic<int> sampleRate { defaultSampleRate };
    std::map<int, SampleBank::Ptr> sampleBanks;  // message thread
    std::map<int, BreakpointEnvelope> envelopes; // message thread
    RealtimeSwap<Tables> published;

    JUCE_DECLARE_NON_COPYABLE (TarvexFilterContext)
};

/*
 * Keeps editable maps of banks and envelopes and hands out snapshots of them. A stored bank or
 * envelope goes into its map first; publish() then copies both maps into a new table, swaps it in
 * and tries to destroy older ones. Tables that cannot go yet wait for a later
 * releaseRetiredTables().
 */
#include "instruments/voices/TarvexFilterContext.h"

SampleBank* TarvexFilterContext::Tables::findSampleBank (int id) const noexcept
{
    const auto found = sampleBanks.find (id);
    return found != sampleBanks.end() ? found->second.get() : nullptr;
}

const BreakpointEnvelope* TarvexFilterContext::Tables::findEnvelope (int id) const noexcept
{
    const auto found = envelopes.find (id);
    return found != envelopes.end() ? &found->second : nullptr;
}

TarvexFilterContext::TarvexFilterContext()
{
    // Puts an empty table in place, so that readers have one before anything is stored.
    publish();
}

TarvexFilterContext::~TarvexFilterContext() = default;

void TarvexFilterContext::setSampleBank (int id, SampleBank::Ptr bank)
{
    const auto found = sampleBanks.find (id);

    // The same bank under the same id leaves the map unchanged, so no new table is needed.
    if (found != sampleBanks.end() && found->second == bank)
        return;

    if (bank == nullptr)
        sampleBanks.erase (id);
    else
        sampleBanks[id] = std::move (bank);

    publish();
}

SampleBank::Ptr TarvexFilterContext::getSampleBank (int id) const
{
    const auto found = sampleBanks.find (id);
    return found != sampleBanks.end() ? found->second : nullptr;
}

BreakpointEnvelope& TarvexFilterContext::getEnvelope (int id)
{
    auto found = envelopes.find (id);

    if (found == envelopes.end())
    {
        found = envelopes.emplace (id, defaultEnvelope).first;
        publish();
    }

    // std::map keeps this reference valid while other ids are added.
    return found->second;
}

void TarvexFilterContext::setEnvelope (int id, const BreakpointEnvelope& envelope)
{
    envelopes[id] = envelope;
    publish();
}

void TarvexFilterContext::publishEnvelopes()
{
    publish();
}

void TarvexFilterContext::releaseRetiredTables()
{
    if (published.getNumPending() == 0)
        return;

    // The references the context itself holds on each bank: its map, the published table and the
    // retired ones. A bank counted more often than that is held by a voice (or by another owner).
    std::map<const SampleBank*, int> held;

    for (const auto& entry : sampleBanks)
        ++held[entry.second.get()];

    published.forEachHeld ([&held] (const Tables& tables) {
        for (const auto& entry : tables.sampleBanks)
            ++held[entry.second.get()];
    });

    // A bank in the map, the published table and one retired table has a held count of 3, so a
    // reference count of 4 shows an outside holder.
    const auto usedOutside = [&held] (const SampleBank& bank) {
        if (bank.getReferenceCount() > held[&bank])
            return true;

        // The bank itself accounts for one reference on each sound.
        for (const auto& sound : bank.sounds)
            if (sound != nullptr && sound->getReferenceCount() > 1)
                return true; // a voice plays it

        return false;
    };

    published.releasePending ([&] (const Tables& retired) {
        // A held count of 1 means that this table has the context's last reference to the bank.
        for (const auto& entry : retired.sampleBanks)
            if (held[entry.second.get()] == 1 && usedOutside (*entry.second))
                return false; // the bank would die with the table while a voice still uses it

        // Counting down lets a later table see that it has become the last holder: a removed bank
        // in two retired tables goes from 2 to 1 here.
        for (const auto& entry : retired.sampleBanks)
            --held[entry.second.get()];

        return true;
    });
}

void TarvexFilterContext::publish()
{
    // Copying the map copies pointers, so the new table shares the banks and adds references to
    // them.
    Tables::Ptr tables (new Tables());
    tables->sampleBanks = sampleBanks;
    tables->envelopes = envelopes;
    published.publish (tables);
    releaseRetiredTables();
}

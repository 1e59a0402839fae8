/*
 * Turns a voice description into a linked chain of filters and renders it from its end. apply()
 * fills empty slots, links the described ones to earlier slots and then has measure() count how
 * many filters one rendering would process. render() relies on that stored count, so it is only as
 * fresh as the last apply(). Slots are numbered from 1 in descriptions and from 0 in the array,
 * and slot number 0 stands for no slot.
 */
#include "instruments/voices/ScriptVoiceChain.h"

#include "instruments/voices/GuitarSourceTarvexFilter.h"
#include "instruments/voices/MixerTarvexFilter.h"
#include "instruments/voices/SamplerTarvexFilter.h"

#include <algorithm>

namespace
{
using Make = VoiceDescription::Make;
using Setup = VoiceDescription::Setup;

std::unique_ptr<TarvexFilter> makeFilter (Make make, TarvexFilterContext& context)
{
    switch (make)
    {
        case Make::sampler:
            return std::make_unique<SamplerTarvexFilter> (&context);
        case Make::guitarSource:
            return std::make_unique<GuitarSourceTarvexFilter> (&context);
        case Make::mixer:
            return std::make_unique<MixerTarvexFilter> (&context);
        case Make::filter:
            return std::make_unique<TarvexFilter> (&context);
        case Make::nothing:
            break;
    }

    return nullptr;
}
} // namespace

ScriptVoiceChain::ScriptVoiceChain (TarvexFilterContext& filterContext)
    : context (filterContext)
{
}

// A slot that already holds another kind of filter does not count, because apply() never replaces
// a filter. False therefore means that apply() will create none.
bool ScriptVoiceChain::needsBuilding (const VoiceDescription& description) const noexcept
{
    for (int k = 1; k <= numSlots; ++k)
        if (description.slots[(size_t) k - 1].make != Make::nothing && slots[(size_t) k - 1] == nullptr)
            return true;

    return false;
}

TarvexFilter* ScriptVoiceChain::getSlot (int k) const noexcept
{
    return k >= 1 && k <= numSlots ? slots[(size_t) k - 1].get() : nullptr;
}

// apply() skips slots the description leaves out and keeps their filters, so the highest filter
// may come from an earlier description and still ends the chain.
TarvexFilter* ScriptVoiceChain::getLastFilter() const noexcept
{
    for (int k = numSlots; k >= 1; --k)
        if (slots[(size_t) k - 1] != nullptr)
            return slots[(size_t) k - 1].get();

    return nullptr;
}

bool ScriptVoiceChain::apply (const VoiceDescription& description)
{
    for (int k = 1; k <= numSlots; ++k)
    {
        const auto& entry = description.slots[(size_t) k - 1];
        auto& slot = slots[(size_t) k - 1];

        if (entry.make == Make::nothing)
            continue;

        if (slot == nullptr)
            slot = makeFilter (entry.make, context);

        // Inputs are earlier slots only (the description refuses others).
        const auto earlier = [&] (int input) { return input >= 1 && input < k ? getSlot (input) : nullptr; };

        // The setup kind and the filter can disagree, since the slot may hold a filter made for an
        // earlier description; hence the casts below.
        switch (entry.setup)
        {
            case Setup::filter:
                slot->setup (entry.type, earlier (entry.inputSlot), entry.frequency, entry.quality, entry.gain);
                break;

            case Setup::sampler:
                // A sampler takes inputSlot as a plain number that is not resolved to a filter. A
                // slot holding another kind is therefore given no input.
                if (auto* sampler = dynamic_cast<SamplerTarvexFilter*> (slot.get()))
                    sampler->setup (entry.type, entry.inputSlot, entry.frequency, entry.quality, entry.gain);
                else
                    slot->setup (entry.type, nullptr, entry.frequency, entry.quality, entry.gain);
                break;

            case Setup::noInput:
                slot->setup (entry.type, nullptr, entry.frequency, entry.quality, entry.gain);
                break;

            case Setup::mixerInputs:
                // Every input is set, so those the new description leaves out are passed as null
                // instead of keeping their old links.
                if (auto* mixer = dynamic_cast<MixerTarvexFilter*> (slot.get()))
                    for (int j = 0; j < VoiceDescription::maxMixerInputs; ++j)
                        mixer->setInput (j, earlier (entry.mixerInputs[(size_t) j]));
                break;

            case Setup::none:
                break;
        }
    }

    // Must come after the loop, since the count follows the links just set.
    measure();
    return renderCost <= maxFilterVisits;
}

int ScriptVoiceChain::slotOf (const TarvexFilter* filter) const noexcept
{
    for (int k = 1; k <= numSlots; ++k)
        if (filter != nullptr && slots[(size_t) k - 1].get() == filter)
            return k;

    return 0;
}

// A slot costs 1 plus the costs of its inputs. If slot 1 costs 1, a mixer in slot 2 with two
// inputs on slot 1 costs 3, and a mixer in slot 3 with two inputs on slot 2 costs 7.
void ScriptVoiceChain::measure() noexcept
{
    // Inputs are earlier slots, so one pass from the first slot up counts every path.
    std::array<long long, numSlots + 1> cost {};

    for (int k = 1; k <= numSlots; ++k)
    {
        const auto* filter = slots[(size_t) k - 1].get();

        if (filter == nullptr)
            continue;

        // slotOf() gives 0 for a null input and cost[0] stays 0, so a missing input adds nothing.
        long long total = 1 + cost[(size_t) slotOf (filter->getInput())];

        if (const auto* mixer = dynamic_cast<const MixerTarvexFilter*> (filter))
            for (int j = 0; j < MixerTarvexFilter::maxInputs && mixer->getInputAt (j) != nullptr; ++j)
                total += cost[(size_t) slotOf (mixer->getInputAt (j))];

        // The cap of 257 keeps sums from overflowing when costs double from mixer to mixer, yet
        // still reads as over the limit of 256: a cost of 511 is stored as 257.
        cost[(size_t) k] = std::min<long long> (total, (long long) maxFilterVisits + 1);
    }

    const auto* last = getLastFilter();
    renderCost = last != nullptr ? (int) cost[(size_t) slotOf (last)] : 0;
}

bool ScriptVoiceChain::render (juce::AudioBuffer<float>& buffer, int position, int releasePosition, float pitch,
                               float level) noexcept
{
    auto* last = getLastFilter();
    return last != nullptr && renderCost <= maxFilterVisits
           && last->processWave (position, releasePosition, buffer, pitch, level);
}

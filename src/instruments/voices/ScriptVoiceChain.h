#pragma once

// The 64 voice-filter slots a script's voice description (VoiceDescription) builds: slot k holds
// the filter entry k of the description created (a sampler, the guitar source, a mixer or a
// plain filter, by the entry's kind) and is then set up from the entry. A slot keeps its filter,
// and its filter's state, from reading to reading: a later description only sets it up again,
// whatever kind it names now. References between slots always point to earlier slots (the
// description refuses anything else), so processing the chain's last filter ends; and since a
// filter that several mixer branches reach is processed once for each, a chain whose rendering
// would process more than maxFilterVisits filters is not rendered at all.
//
// Threads: apply() creates filters the first time a slot is described, which allocates: call it
// on the message thread, or on the render thread only when needsBuilding() is false. render()
// runs on the render thread without allocating.

#include "instruments/voices/TarvexFilter.h"
#include "model/VoiceDescription.h"

#include <array>
#include <memory>

class ScriptVoiceChain
{
public:
    static constexpr int numSlots = VoiceDescription::numSlots;
    static constexpr int maxFilterVisits = 256;

    explicit ScriptVoiceChain (TarvexFilterContext& context);

    /** True when the description names a slot that holds no filter yet. */
    bool needsBuilding (const VoiceDescription& description) const noexcept;

    /** Creates the filters of described empty slots and sets every described slot up. False when
        the chain is now too costly to render (see the file comment). */
    bool apply (const VoiceDescription& description);

    /** The filters one rendering processes, counting a filter once for each path to it. */
    int getRenderCost() const noexcept { return renderCost; }

    /** The filter of slot k (1 to 64), or null. */
    TarvexFilter* getSlot (int k) const noexcept;

    /** The filter of the highest slot that holds one, or null. */
    TarvexFilter* getLastFilter() const noexcept;

    /** Renders the last filter into the buffer (in place): false when there is none, the chain is
        too costly or a filter fails. */
    bool render (juce::AudioBuffer<float>& buffer, int position, int releasePosition, float pitch,
                 float level) noexcept;

private:
    int slotOf (const TarvexFilter* filter) const noexcept;
    void measure() noexcept;

    TarvexFilterContext& context;
    int renderCost = 0;
    std::array<std::unique_ptr<TarvexFilter>, numSlots> slots;
};

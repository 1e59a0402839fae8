#include "ui/bridge/ReverbSlot.h"

#include "effects/convolution/ReverbEffect.h"

#include <algorithm>

namespace
{
ReverbEffect* reverbIn (const VSTHostProcessor::Ptr& module)
{
    return dynamic_cast<ReverbEffect*> (module.get());
}

/** The room size each program step covers. */
constexpr int roomSizePerProgram = 25;
} // namespace

std::optional<ReverbSlot::Reading> ReverbSlot::read (UiContext::Rack& rack, int slot)
{
    const auto module = rack.getModule (slot);
    auto* reverb = reverbIn (module);

    if (reverb == nullptr)
        return std::nullopt;

    Reading reading;
    reading.name = reverb->getName();
    reading.impulseId = reverb->getReverbId();
    reading.requestedId = reverb->getPendingId();
    reading.roomSize = ReverbEffect::settingOf (reading.impulseId, ReverbEffect::roomSize);
    reading.picture = reverb->getImage();
    return reading;
}

std::optional<uint64_t> ReverbSlot::pendingResponse (UiContext::Rack& rack, int slot)
{
    const auto module = rack.getModule (slot);
    const auto* reverb = reverbIn (module);

    if (reverb == nullptr || ! reverb->hasPendingResponse())
        return std::nullopt;

    return reverb->getPendingId();
}

int ReverbSlot::programForRoomSize (int roomSize) noexcept
{
    const int size = std::clamp (roomSize, 0, ReverbEffect::maxSetting);
    return (size + roomSizePerProgram / 2) / roomSizePerProgram;
}

VSTHostProcessor::Ptr ReverbSlot::rebuild (UiContext::Rack& rack, int slot, uint64_t variation)
{
    const auto module = rack.getModule (slot);
    const auto* old = reverbIn (module);

    if (old == nullptr)
        return nullptr;

    const auto preparation = rack.getPreparation();
    VSTHostProcessor::Ptr replacement = old->makeReplacement (variation, preparation.sampleRate, preparation.blockSize);
    return rack.replaceModule (slot, replacement) ? replacement : nullptr;
}

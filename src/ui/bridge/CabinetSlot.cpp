#include "ui/bridge/CabinetSlot.h"

#include "effects/convolution/ConvolverEffect.h"
#include "rack/settings/SettingsValues.h"

const juce::String CabinetSlot::customCabinetName { "Custom Cabinet" };

namespace
{
ConvolverEffect* convolverIn (const VSTHostProcessor::Ptr& module)
{
    return dynamic_cast<ConvolverEffect*> (module.get());
}
} // namespace

std::optional<CabinetSlot::Reading> CabinetSlot::read (UiContext::Rack& rack, int slot)
{
    const auto module = rack.getModule (slot);
    auto* cabinet = convolverIn (module);

    if (cabinet == nullptr)
        return std::nullopt;

    return Reading { cabinet->getName(), cabinet->getImage() };
}

juce::String CabinetSlot::identityOf (UiContext::Rack& rack, int slot)
{
    const auto module = rack.getModule (slot);
    const auto* cabinet = convolverIn (module);

    if (cabinet == nullptr)
        return {};

    if (cabinet->getCabinetId() != 0)
        return juce::String (cabinet->getCabinetId());

    return cabinet->getFilePath();
}

VSTHostProcessor::Ptr CabinetSlot::install (UiContext::Rack& rack, int slot, int64_t id)
{
    const auto preparation = rack.getPreparation();
    VSTHostProcessor::Ptr cabinet = new ConvolverEffect (customCabinetName, ConvolverEffect::cabinetKind, id, false,
                                                         preparation.sampleRate, preparation.blockSize);
    return rack.replaceModule (slot, cabinet) ? cabinet : nullptr;
}

VSTHostProcessor::Ptr CabinetSlot::installFound (UiContext::Rack& rack, int slot, const VSTHostProcessor* startedFrom,
                                                 int64_t id)
{
    if (id == 0 || startedFrom == nullptr || rack.getModule (slot).get() != startedFrom)
        return nullptr;

    return install (rack, slot, id);
}

int CabinetSlot::searchSeconds (const juce::PropertySet& settings)
{
    return (int) SettingsValues::read (settings, SettingsValues::cabinetSearchTime);
}

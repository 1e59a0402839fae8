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
    publish();
}

TarvexFilterContext::~TarvexFilterContext() = default;

void TarvexFilterContext::setSampleBank (int id, SampleBank::Ptr bank)
{
    const auto found = sampleBanks.find (id);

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

void TarvexFilterContext::publish()
{
    Tables::Ptr tables (new Tables());
    tables->sampleBanks = sampleBanks;
    tables->envelopes = envelopes;
    published.set (tables);
}

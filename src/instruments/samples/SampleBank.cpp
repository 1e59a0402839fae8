/*
 * Tears a bank down in a fixed order and finds sounds by scanning backwards, skipping null
 * entries, so later sounds win.
 */
#include "instruments/samples/SampleBank.h"

SampleBank::~SampleBank()
{
    while (! grooves.empty())
        grooves.pop_back();

    sounds.clear();
    data.reset();
}

Sampler::Sound* SampleBank::findSound (int key, int velocity) const noexcept
{
    for (auto it = sounds.rbegin(); it != sounds.rend(); ++it)
        if (*it != nullptr && (*it)->appliesToNote (key, velocity))
            return it->get();

    return nullptr;
}

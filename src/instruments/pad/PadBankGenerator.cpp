#include "instruments/pad/PadBankGenerator.h"

namespace
{
constexpr int stopTimeoutMs = 10000; // one pitch takes tens of milliseconds
} // namespace

PadBankGenerator::PadBankGenerator()
    : juce::Thread ("Nimbrello warmup")
{
}

PadBankGenerator::~PadBankGenerator()
{
    stopThread (stopTimeoutMs);
}

void PadBankGenerator::run()
{
    PadSampleBank::Ptr bank (new PadSampleBank());

    for (int pitch = lowestPitch; pitch <= highestPitch; ++pitch)
    {
        if (threadShouldExit())
            return; // the owner is going away: no result

        bank->fillHarmonicSpectrum (pitch);
        bank->generateSound (pitch);
    }

    result = bank;
    finished.store (true, std::memory_order_release);
}

PadSampleBank::Ptr PadBankGenerator::getResult() const
{
    return hasResult() ? result : nullptr;
}

PadSampleBank::Ptr PadBankGenerator::generateBank()
{
    PadSampleBank::Ptr bank (new PadSampleBank());

    for (int pitch = lowestPitch; pitch <= highestPitch; ++pitch)
    {
        bank->fillHarmonicSpectrum (pitch);
        bank->generateSound (pitch);
    }

    return bank;
}

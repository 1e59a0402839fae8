#include "ui/bridge/RandomModuleId.h"

#include <juce_core/juce_core.h>

int64_t makeRandomModuleId()
{
    juce::Random random (1);
    random.setSeedRandomly();

    juce::int64 value = 0;
    while (value <= 0)
        value = random.nextInt64();

    return value;
}

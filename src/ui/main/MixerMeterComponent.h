#pragma once

// The output meter of the output mix on both bars, in purple.
//
// Message thread only (OutputMeterComponent).

#include "ui/main/OutputMeterComponent.h"

class MixerMeterComponent : public OutputMeterComponent
{
public:
    static constexpr Look look { OutputChannel::mix, 5, true };

    /** The player is borrowed and must outlive the meter. */
    MixerMeterComponent (UiStyle& style, UiContext::Player& player)
        : OutputMeterComponent (style, player, look)
    {
    }
};

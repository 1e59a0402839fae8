#pragma once

// The output meter of the instrument's own channel through its amp, in blue.
//
// Message thread only (OutputMeterComponent).

#include "ui/main/OutputMeterComponent.h"

class AmpMeterComponent : public OutputMeterComponent
{
public:
    static constexpr Look look { OutputChannel::amp, 4, false };

    /** The player is borrowed and must outlive the meter. */
    AmpMeterComponent (UiStyle& style, UiContext::Player& player)
        : OutputMeterComponent (style, player, look)
    {
    }
};

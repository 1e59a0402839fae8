#pragma once

// The output meter of the instrument channel (the synthesized sound), in red.
//
// Message thread only (OutputMeterComponent).

#include "ui/main/OutputMeterComponent.h"

class InstrumentMeterComponent : public OutputMeterComponent
{
public:
    static constexpr Look look { OutputChannel::instrument, 3, false };

    /** The player is borrowed and must outlive the meter. */
    InstrumentMeterComponent (UiStyle& style, UiContext::Player& player)
        : OutputMeterComponent (style, player, look)
    {
    }
};

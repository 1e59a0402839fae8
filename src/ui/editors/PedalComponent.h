#pragma once

// The sustain machine's pedal, drawn and toggled as MachinePedalComponent says, in the
// SustainEditorComponent.
//
// Message thread only.

#include "ui/editors/MachinePedalComponent.h"

class PedalComponent : public MachinePedalComponent
{
public:
    /** The pedal of the machine in the rack slot. The context must outlive the component. */
    PedalComponent (UiContext& context, int slot);
};

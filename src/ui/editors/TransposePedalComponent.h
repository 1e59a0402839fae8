#pragma once

// The transpose machine's pedal, drawn and toggled as MachinePedalComponent says, in the
// TransposeEditorComponent.
//
// Message thread only.

#include "ui/editors/MachinePedalComponent.h"

class TransposePedalComponent : public MachinePedalComponent
{
public:
    /** The pedal of the machine in the rack slot. The context must outlive the component. */
    TransposePedalComponent (UiContext& context, int slot);
};

#pragma once

// The bassline machine's splitter pedal, drawn and toggled as MachinePedalComponent says, in the
// BasslineEditorComponent.
//
// Message thread only.

#include "ui/editors/MachinePedalComponent.h"

class BasslinePedalComponent : public MachinePedalComponent
{
public:
    /** The pedal of the machine in the rack slot. The context must outlive the component. */
    BasslinePedalComponent (UiContext& context, int slot);
};

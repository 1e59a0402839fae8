#include "ui/bridge/ControlBinding.h"

ControlBinding::ControlBinding (const UiContext& context, AppliedCallback onApplied)
    : store (context.getControls()),
      applied (std::move (onApplied))
{
    store.addObserver (this);
}

ControlBinding::~ControlBinding()
{
    store.removeObserver (this);
}

void ControlBinding::controlApplied (int id, float normalisedValue)
{
    if (applied)
        applied (id, normalisedValue);
}

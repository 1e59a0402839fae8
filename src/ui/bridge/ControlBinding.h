#pragma once

// How a section of the control panel reaches the controls (engine/ControlDefinition.h names them):
// it reads their stored values, applies a value through the control store's one path (applied to
// the engine, stored and told to the host) and hears values the host, MIDI learn or a share code
// applied, for the whole life of the binding. Made as a member of the section, so that it stops
// listening before the section's widgets go.
//
// Message thread only.

#include "engine/ControlDefinition.h"
#include "engine/ControlStore.h"
#include "ui/bridge/UiContext.h"

#include <functional>

class ControlBinding : private ControlObserver
{
public:
    /** Told with the control's id and normalised value after a value from outside was applied. */
    using AppliedCallback = std::function<void (int id, float normalisedValue)>;

    /** The context's control store outlives the binding. */
    ControlBinding (const UiContext& context, AppliedCallback onApplied);
    ~ControlBinding() override;

    float getValue (int id) const { return store.getValue (id); }
    int getInt (int id) const { return store.getInt (id); }

    /** Applies the value (held within the control's range) to the engine and stores it. */
    void apply (int id, double value) { store.applyValue (id, value); }

private:
    void controlApplied (int id, float normalisedValue) override;

    ControlStore& store;
    AppliedCallback applied;

    JUCE_DECLARE_NON_COPYABLE (ControlBinding)
};

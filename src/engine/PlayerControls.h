#pragma once

// What a control's value does to the running player: its atomic settings (gates, gains, velocity
// shaping, pitch bends, after-touch, sync delay), and on the message thread the rest (the
// recogniser's noise gate, polyphony's new recogniser, the pitch-bend mode of the recogniser and
// the instrument, the legato stage). Before the engine has a player nothing happens.
//
// Threads: applyToPlayerSettings() on any thread, without locking or allocating;
// applyOnMessageThread() on the message thread.

#include "engine/ControlStore.h"

#include <functional>

class TarvexPlayer;

class PlayerControls : public ControlApplier
{
public:
    /** findPlayer answers the engine's player (or null); it is called on every application. */
    explicit PlayerControls (std::function<TarvexPlayer*()> findPlayer);

    /** Off the message thread the other pitch-bend value is taken from the player instead of the
        store. */
    void applyToPlayerSettings (const ControlStore& store, int id, double value, bool onMessageThread) override;
    void applyOnMessageThread (int id, double value) override;

private:
    std::function<TarvexPlayer*()> findPlayer;
};

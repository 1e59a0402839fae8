/*
 * Carries a control's new value into the player in two steps. applyToPlayerSettings() writes the
 * player's own fields and gain targets, and is told whether it runs on the message thread;
 * applyOnMessageThread() passes on what the recogniser, polyphony, bend mode and legato need. For
 * the noise gate and the bends the second step reads the player's fields instead of its value
 * argument, so it must come after the first. Both do nothing while there is no player.
 */
#include "engine/PlayerControls.h"

#include "engine/ProcessValues.h"
#include "engine/TarvexPlayer.h"

PlayerControls::PlayerControls (std::function<TarvexPlayer*()> findPlayerToUse)
    : findPlayer (std::move (findPlayerToUse))
{
}

void PlayerControls::applyToPlayerSettings (const ControlStore& store, int id, double value, bool onMessageThread)
{
    auto* player = findPlayer();

    if (player == nullptr)
        return;

    const auto level = (float) value;
    // A level equal to the present target is skipped, so a repeated value does not call
    // setTarget() again.
    const auto setGain = [level] (SmoothedGain& gain) {
        if (gain.getTarget() != level)
            gain.setTarget (level);
    };

    switch (id)
    {
        case Controls::noiseGate:
            player->noiseGate = level;
            break;
        case Controls::velocityGain:
            player->getVelocityProcessor().gain = level;
            break;
        case Controls::velocityTone:
            player->getVelocityProcessor().tone = level;
            break;
        case Controls::velocityCurve:
            player->getVelocityProcessor().curve = level;
            break;

        case Controls::pitchBends:
            player->bendsEnabled = (int) value;
            // The store is read only on the message thread; elsewhere the player keeps the range
            // it has.
            player->bendRange = onMessageThread ? store.getInt (Controls::pitchBendRange) : player->bendRange.load();
            break;

        case Controls::pitchBendRange:
            // A range change also settles whether bends are on: 0 in the bass edition, else the
            // stored setting on the message thread, or the player's present one on another thread.
            player->bendsEnabled = ProcessValues::bassEdition ? 0
                                                              : (onMessageThread ? store.getInt (Controls::pitchBends)
                                                                                 : player->bendsEnabled.load());
            player->bendRange = (int) value;
            break;

        case Controls::afterTouch:
            // The cast drops the fraction, so 0.5 counts as off and 1.0 as on.
            player->afterTouchEnabled = (int) value != 0;
            break;
        case Controls::instrumentGain:
            setGain (player->instrumentGain);
            break;
        case Controls::ampGain:
            setGain (player->ampGain);
            break;
        case Controls::masterMix:
            setGain (player->masterMix);
            break;
        case Controls::masterSync:
            player->syncDelayMs = level;
            break;
        case Controls::masterGain:
            setGain (player->masterGain);
            break;
        default:
            break;
    }
}

void PlayerControls::applyOnMessageThread (int id, double value)
{
    auto* player = findPlayer();

    if (player == nullptr)
        return;

    switch (id)
    {
        // With no recogniser nothing is passed on; the level stays in the player's noiseGate.
        case Controls::noiseGate:
            // The reference keeps the recogniser alive for the call.
            if (auto recogniser = player->getRecognitionProcessor())
                recogniser->setNoiseGate (player->noiseGate.load());
            break;

        case Controls::polyphony:
            player->setPolyphony ((int) value);
            break;

        // Either control sends both settings, because setPitchBendMode() takes them as a pair.
        case Controls::pitchBends:
        case Controls::pitchBendRange:
            // The recogniser and the instrument follow the mode the player's settings now hold.
            player->setPitchBendMode (player->bendsEnabled.load(), player->bendRange.load());
            break;

        case Controls::legato:
            player->setLegato ((int) value);
            break;

        default:
            break;
    }
}

/*
 * Forwards the main window's requests to the controller and fans the controller's and heartbeat's
 * callbacks out to two listener lists. Patch changes and message texts go to the patch listeners,
 * beats to the beat listeners. The controller is observed for the session's whole life, while the
 * heartbeat is joined when a beat listener is added and left when the last one goes.
 */
#include "ui/bridge/ControllerSession.h"

#include "engine/CorvellaInterface.h"

ControllerSession::ControllerSession (CorvellaInterface& controllerToUse, ControllerHeartbeat* heartbeatToUse)
    : controller (controllerToUse),
      observedController (&controllerToUse),
      heartbeat (heartbeatToUse)
{
    controller.addObserver (this);
}

ControllerSession::~ControllerSession()
{
    // Both weak references turn null once their object is deleted, so each is tested before the
    // session leaves it; the plain controller reference could not tell.
    if (auto* beating = heartbeat.get())
        beating->removeListener (this);

    if (auto* observed = observedController.get())
        observed->removeObserver (this);
}

void ControllerSession::writeLog (const juce::String& line)
{
    controller.writeLog (line);
}

bool ControllerSession::areTermsAccepted()
{
    return controller.isEulaAccepted();
}

bool ControllerSession::acceptTerms()
{
    controller.setEulaAccepted();
    // Saved after the setting changes, so the save can include it; the result is that of the save
    // alone.
    return controller.saveSettings();
}

void ControllerSession::toggleSustainPedal()
{
    if (auto* engine = controller.getEngine())
        engine->toggleSustain();
}

void ControllerSession::sendNote (int note, juce::uint8 velocity)
{
    controller.sendNote (note, velocity);
}

bool ControllerSession::saveSettings()
{
    return controller.saveSettings();
}

juce::String ControllerSession::getProgramVersion()
{
    return controller.getVersion();
}

juce::File ControllerSession::getLogFile()
{
    return controller.getLogFile();
}

juce::StringArray ControllerSession::findChangedPresetPatches()
{
    return controller.findChangedPresetPatches();
}

ShippedWrite ControllerSession::restorePresetPatches()
{
    return controller.createPresetPatches();
}

juce::StringArray ControllerSession::findChangedMidiMachines()
{
    return controller.findChangedMidiMachines();
}

ShippedWrite ControllerSession::restoreDefaultMidiMachines()
{
    // The outcome is held back until the catalogue's list has been refilled, so the list is
    // rebuilt even when the write reports a problem.
    auto written = controller.createDefaultMidiMachines (true);
    auto& list = controller.getCatalogue().getList (ModuleCatalogue::List::midiMachines);
    // Cleared first, so that entries from before the restore do not stay in the list.
    list.clear();
    controller.rebuildMidiMachineList (list);
    return written;
}

void ControllerSession::addPatchListener (PatchListener* listener)
{
    patchListeners.add (listener);
}

void ControllerSession::removePatchListener (PatchListener* listener)
{
    patchListeners.remove (listener);
}

void ControllerSession::patchChanged()
{
    patchListeners.call ([] (PatchListener& listener) { listener.patchChanged(); });
}

void ControllerSession::sendMidiMessage (const juce::MidiMessage& message)
{
    controller.sendMidiMessage (message);
}

void ControllerSession::showMessage (const juce::String& text)
{
    // Capturing the text by reference is sound because the list calls its listeners before this
    // method returns.
    patchListeners.call ([&text] (PatchListener& listener) { listener.showMessage (text); });
}

void ControllerSession::addBeatListener (BeatListener* listener)
{
    beatListeners.add (listener);

    if (auto* beating = heartbeat.get())
        beating->addListener (this);
}

void ControllerSession::removeBeatListener (BeatListener* listener)
{
    beatListeners.remove (listener);

    // A heartbeat nobody watches falls back to its idle rate.
    if (auto* beating = heartbeat.get(); beating != nullptr && beatListeners.isEmpty())
        beating->removeListener (this);
}

void ControllerSession::controllerUpdated()
{
    beatListeners.call ([] (BeatListener& listener) { listener.heartbeat(); });
}

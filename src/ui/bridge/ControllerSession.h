#pragma once

// The main window's session (UiContext::Session) over the controller of one plug-in instance: the
// controller's log and version, its terms-of-use setting with an immediate save, the engine's
// sustain pedal and note queue, the first-run content written again on request, and the
// controller's patch changes and short messages passed on to the session's patch listeners (the session is one of the
// controller's observers while it lives), and the plug-in's heartbeat's beats passed on to the
// session's beat listeners (the session listens to the heartbeat while it has any). Made by
// UiContext::fromController(); the controller and the heartbeat must outlive every use of it. A
// copy of the context may outlive the plug-in (in a call still queued when the plug-in goes):
// the session then leaves only the heartbeat and the controller that are still there.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

#include "engine/ControllerHeartbeat.h"
#include "engine/CorvellaInterface.h"

class ControllerSession : public UiContext::Session,
                          private CorvellaInterfaceObserver,
                          private ControllerHeartbeat::Listener
{
public:
    /** Without a heartbeat (null) the beat listeners are never called. */
    explicit ControllerSession (CorvellaInterface& controllerToUse, ControllerHeartbeat* heartbeatToUse = nullptr);
    ~ControllerSession() override;

    void writeLog (const juce::String& line) override;
    bool areTermsAccepted() override;
    bool acceptTerms() override;
    void toggleSustainPedal() override;
    void sendNote (int note, juce::uint8 velocity) override;
    bool saveSettings() override;
    juce::String getProgramVersion() override;
    juce::File getLogFile() override;
    juce::StringArray findChangedPresetPatches() override;
    ShippedWrite restorePresetPatches() override;
    juce::StringArray findChangedMidiMachines() override;
    ShippedWrite restoreDefaultMidiMachines() override;
    void addPatchListener (PatchListener* listener) override;
    void removePatchListener (PatchListener* listener) override;
    void sendMidiMessage (const juce::MidiMessage& message) override;
    void addBeatListener (BeatListener* listener) override;
    void removeBeatListener (BeatListener* listener) override;

private:
    void patchChanged() override;
    void showMessage (const juce::String& text) override;
    void controllerUpdated() override;

    CorvellaInterface& controller;
    const juce::WeakReference<CorvellaInterface> observedController;
    const juce::WeakReference<ControllerHeartbeat> heartbeat;
    juce::ListenerList<PatchListener> patchListeners;
    juce::ListenerList<BeatListener> beatListeners;
};

#pragma once

// The main window's session (UiContext::Session) over the controller of one plug-in instance: the
// controller's tick and log, its terms-of-use setting with an immediate save, and the engine's
// sustain pedal and note queue. Made by UiContext::fromController(); the controller must outlive it.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

class ControllerSession : public UiContext::Session
{
public:
    explicit ControllerSession (CorvellaInterface& controllerToUse);

    void update() override;
    void writeLog (const juce::String& line) override;
    bool areTermsAccepted() override;
    bool acceptTerms() override;
    void toggleSustainPedal() override;
    void sendNote (int note, juce::uint8 velocity) override;
    void sendMidiMessage (const juce::MidiMessage& message) override;

private:
    CorvellaInterface& controller;
};

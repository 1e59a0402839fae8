#include "ui/bridge/ControllerSession.h"

#include "engine/CorvellaInterface.h"

ControllerSession::ControllerSession (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

void ControllerSession::update()
{
    controller.update();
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

void ControllerSession::sendMidiMessage (const juce::MidiMessage& message)
{
    controller.sendMidiMessage (message);
}

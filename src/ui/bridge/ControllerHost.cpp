#include "ui/bridge/ControllerHost.h"

#include "engine/CorvellaInterface.h"
#include "engine/ProcessValues.h"
#include "rack/settings/SettingsKeys.h"

ControllerHost::ControllerHost (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

UiContext::Host::Audio ControllerHost::getAudio()
{
    Audio audio;

    if (const auto* system = controller.getAudioSystem())
    {
        audio.sampleRate = system->sampleRate.load (std::memory_order_relaxed);
        audio.blockSize = system->blockSize.load (std::memory_order_relaxed);
        audio.numInputChannels = system->numInputChannels.load (std::memory_order_relaxed);
        audio.numOutputChannels = system->numOutputChannels.load (std::memory_order_relaxed);
    }

    return audio;
}

float ControllerHost::getCpuLoad (bool peak)
{
    const auto* system = controller.getAudioSystem();
    return system != nullptr ? system->getCpuLoad (peak) : 0.0f;
}

juce::String ControllerHost::getHostName()
{
    return ProcessValues::hostName;
}

juce::String ControllerHost::getProductName()
{
    return ProcessValues::productName;
}

juce::String ControllerHost::getInstanceName()
{
    return controller.makeInstanceName();
}

bool ControllerHost::isReleaseBuild()
{
    return ProcessValues::releaseBuild;
}

juce::String ControllerHost::makeVersionText (const juce::String& version)
{
    if (version.isNotEmpty())
        return ::makeVersionText (version, false);

    return ::makeVersionText (controller.getVersion(), ! ProcessValues::releaseBuild);
}

UiContext::Host::MidiOutput ControllerHost::getMidiOutput()
{
    MidiOutput output;
    output.onlyToDevice = controller.sendsMidiOnlyToDevice();

    if (const auto* system = controller.getAudioSystem())
    {
        if (const auto device = system->getMidiOutputDevice())
            output.portName = device->name;

        output.muted = system->midiOutputOff.load (std::memory_order_relaxed);
    }

    return output;
}

void ControllerHost::setMidiInputChannel (int channel)
{
    controller.setMidiInputChannel (channel);
}

int ControllerHost::getMidiInputChannel()
{
    auto* settings = controller.getSettings();
    return settings != nullptr ? settings->getIntValue (SettingsKeys::midiInputChannel, 0) : 0;
}

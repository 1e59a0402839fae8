#include "engine/ExternalAudioSystem.h"

#include "engine/TarvexEngine.h"
#include "model/MidiAppend.h"

#include <cmath>
#include <limits>

void CpuLoadMeter::add (float load) noexcept
{
    const int index = (newest.load (std::memory_order_relaxed) + 1) % numEntries;
    loads[(size_t) index].store (load, std::memory_order_relaxed);
    newest.store (index, std::memory_order_release);
}

float CpuLoadMeter::get (int blocksPerSecond, bool peak) const noexcept
{
    const int window = juce::jlimit (1, maxWindow, blocksPerSecond);
    int index = newest.load (std::memory_order_acquire);

    float maximum = std::numeric_limits<float>::lowest();
    float sum = 0.0f;

    for (int i = 0; i < window; ++i)
    {
        const float load = loads[(size_t) index].load (std::memory_order_relaxed);
        maximum = juce::jmax (maximum, load);
        sum += load;
        index = (index + numEntries - 1) % numEntries;
    }

    return juce::jmin (1.0f, peak ? maximum : sum / (float) window);
}

//==============================================================================
ExternalAudioSystem::ExternalAudioSystem (TarvexEngine* engineToUse, const juce::String& instanceName,
                                          std::unique_ptr<MidiDeviceInterface> devices,
                                          MidiOutputRouteManager::LogFunction log)
    : engine (engineToUse),
      midiDevices (std::move (devices)),
      routeManager (std::make_unique<MidiOutputRouteManager> (instanceName, *midiDevices, std::move (log)))
{
    outgoing.ensureSize (reservedMidiBytes);
}

ExternalAudioSystem::~ExternalAudioSystem()
{
    engine = nullptr;
    routeManager.reset();
}

//==============================================================================
void ExternalAudioSystem::processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                        juce::MidiBuffer& midi)
{
    output.clear();

    const double startMs = juce::Time::getMillisecondCounterHiRes();

    const int numSamples = input.getNumSamples();
    const int rate = sampleRate.load (std::memory_order_relaxed);
    blockSize.store (numSamples, std::memory_order_relaxed);
    numInputChannels.store (input.getNumChannels(), std::memory_order_relaxed);
    numOutputChannels.store (output.getNumChannels(), std::memory_order_relaxed);

    int perSecond = unpreparedBlocksPerSecond;
    double blockMs = unpreparedBlockMs;

    if (numSamples >= 1 && rate >= 1)
    {
        blockMs = (double) numSamples / (double) rate * 1000.0;
        perSecond = (int) std::floor (1000.0 / blockMs + 0.5);
    }

    blocksPerSecond.store (perSecond, std::memory_order_relaxed);

    outgoing.clear();

    if (engine != nullptr)
        engine->processBlock (input, output, midi,
                              midiOutputOff.load (std::memory_order_relaxed) ? nullptr : &outgoing);

    midi.clear();

    if (! outgoing.isEmpty())
    {
        if (auto device = routeManager->getCurrentDevice())
            for (const auto event : outgoing)
                device->sendMessage (event.getMessage());

        MidiAppend::events (midi, outgoing, 0);
    }

    const double endMs = juce::Time::getMillisecondCounterHiRes();
    cpuLoad.add ((float) ((endMs - startMs) / blockMs));
}

//==============================================================================
juce::String ExternalAudioSystem::getStatusText() const
{
    return "e " + juce::String (sampleRate.load()) + " " + juce::String (blocksPerSecond.load());
}

float ExternalAudioSystem::getCpuLoad (bool peak) const
{
    return cpuLoad.get (blocksPerSecond.load (std::memory_order_relaxed), peak);
}

//==============================================================================
MidiOutputDevice::Ptr ExternalAudioSystem::getMidiOutputDevice() const
{
    return routeManager != nullptr ? routeManager->getCurrentDevice() : nullptr;
}

juce::String ExternalAudioSystem::getMidiOutputName() const
{
    return routeManager != nullptr ? routeManager->getSelectedOutputName() : juce::String();
}

bool ExternalAudioSystem::setMidiOutputDevice (MidiOutputDevice::Ptr device)
{
    if (routeManager == nullptr)
        return false;

    routeManager->setCurrentDevice (std::move (device));
    return true;
}

bool ExternalAudioSystem::selectMidiOutput (const juce::String& name)
{
    return routeManager != nullptr && routeManager->selectOutput (name);
}

#pragma once

// One instance of the whole plug-in processor, driven as a host drives it: made in the VST3
// wrapper's guise and prepared, its start-up timer run to its end on request, then blocks of
// silent audio with host MIDI in and the MIDI the plug-in sends back out, as bytes. The tests of
// modules in the plug-in's rack share it.
//
// Message thread (the test's); needs a JUCE initialiser (GuiTest) and a temporary home.

#include "engine/CorvellaInterface.h"
#include "shell/MCPlugin.h"

#include <memory>
#include <vector>

namespace fixtures
{
/** A MIDI message's bytes. */
using MidiBytes = std::vector<int>;

class PluginHost
{
public:
    PluginHost (double sampleRate = 44100.0, int blockSizeToUse = 512)
        : rate (sampleRate),
          blockSize (blockSizeToUse),
          plugin (MCPlugin::create (juce::AudioProcessor::wrapperType_VST3))
    {
        plugin->prepareToPlay (rate, blockSize);
        audio.setSize (2, blockSize);
    }

    ~PluginHost() { plugin->releaseResources(); }

    /** Runs the start-up's timer steps to their end (rack restored, recognition on), then one
        block, which takes the note-off for every key the start-up queued. */
    void runStartUp()
    {
        while (plugin->isTimerRunning())
            plugin->timerCallback();

        block();
    }

    /** One block of silence with these messages; the MIDI the plug-in sends, as bytes. */
    std::vector<MidiBytes> block (const std::vector<juce::MidiMessage>& messages = {})
    {
        audio.clear();
        midi.clear();

        for (const auto& message : messages)
            midi.addEvent (message, 0);

        plugin->processBlock (audio, midi);

        std::vector<MidiBytes> sent;

        for (const auto event : midi)
        {
            const auto m = event.getMessage();
            sent.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        }

        return sent;
    }

    MCPlugin& operator*() const noexcept { return *plugin; }
    MCPlugin* operator->() const noexcept { return plugin.get(); }
    CorvellaInterface& controller() const { return *plugin->getController(); }

    const double rate;
    const int blockSize;
    std::unique_ptr<MCPlugin> plugin;
    juce::AudioBuffer<float> audio; // the last block's output
    juce::MidiBuffer midi;          // the last block's MIDI out
};
} // namespace fixtures

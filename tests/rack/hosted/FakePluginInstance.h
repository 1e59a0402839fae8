/*
 * Stands in for a loaded plug-in so a test can drive host code against it and then inspect the
 * public members. The constructor fixes the buses, the MIDI flag and the program count, while
 * names and program settings stay writable by the test. Each host call leaves its trace in
 * counters or last-seen values, with processBlock leaving the most. The atomics may be polled
 * while another thread processes; the plain members have no synchronisation, so read them once the
 * writing call has returned.
 */
#pragma once

// A hosted plug-in instance made in the test itself, with the channel counts, MIDI input and
// programs a test asks for. Its process doubles every channel it receives (so a test sees where
// the module routed its input) and records what it was handed (and the value its first parameter,
// when it has one, had), without allocating.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace fixtures
{
class FakePluginInstance : public juce::AudioPluginInstance
{
public:
    // Bounds the index into receivedFirst and so the loop in processBlock: of 10 channels, 8 and 9
    // are neither recorded nor doubled.
    static constexpr int maxRecordedChannels = 8;

    FakePluginInstance (int inputs, int outputs, bool midiIn, int programs = 4)
        : juce::AudioPluginInstance (makeBuses (inputs, outputs)),
          takesMidi (midiIn),
          numPrograms (programs)
    {
    }

    const juce::String getName() const override { return name; }
    void fillInPluginDescription (juce::PluginDescription& description) const override
    {
        description.name = name;
        description.manufacturerName = maker;
        description.pluginFormatName = formatName;
        description.fileOrIdentifier = "/plugins/Fake.vst3";
        description.numInputChannels = getTotalNumInputChannels();
        description.numOutputChannels = getTotalNumOutputChannels();
    }

    void prepareToPlay (double rate, int block) override
    {
        ++prepareCount;
        preparedRate = rate;
        preparedBlock = block;
    }

    void releaseResources() override { ++releaseCount; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        ++processCount;
        emptyBlocks += buffer.getNumSamples() == 0 ? 1 : 0;
        // Without parameters playedValue stays at -1, which lies outside the normalised 0 to 1
        // range.
        if (! getParameters().isEmpty())
            playedValue = getParameters()[0]->getValue();
        lastChannels = buffer.getNumChannels();
        lastSamples = buffer.getNumSamples();
        // The load and the store are separate steps, which suffices while one thread at a time
        // runs processBlock.
        longestBlock = juce::jmax (longestBlock.load(), buffer.getNumSamples());

        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            if (message.isNoteOn())
                ++noteOns;
            else if (message.isNoteOff())
                ++noteOffs;
        }

        // An empty block has no sample 0 to read, so its channel limit becomes 0 and receivedFirst
        // keeps its earlier values.
        for (int c = 0; c < juce::jmin (buffer.getNumSamples() > 0 ? buffer.getNumChannels() : 0, maxRecordedChannels);
             ++c)
        {
            // Recorded before the gain: an input of 0.5 is stored as 0.5 and leaves as 1.0.
            receivedFirst[c] = buffer.getSample (c, 0);
            buffer.applyGain (c, 0, buffer.getNumSamples(), 2.0f);
        }

        // The input events must be counted before this, because the same buffer carries the output
        // back to the host.
        midi.clear();
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0); // output MIDI, never used
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return takesMidi; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return numPrograms; }
    // With reportedProgram at 2, choosing program 3 sets chosenProgram to 3 but this still returns
    // 2.
    int getCurrentProgram() override { return reportedProgram >= 0 ? reportedProgram : chosenProgram; }
    void setCurrentProgram (int index) override { chosenProgram = index; }
    const juce::String getProgramName (int index) override { return programPrefix + juce::String (index); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& data) override { data.replaceAll ("state", 5); }
    void setStateInformation (const void* data, int size) override
    {
        // The explicit size means the data needs no terminating zero.
        lastState = juce::String ((const char*) data, (size_t) size);
    }

    const bool takesMidi;
    const int numPrograms;
    juce::String name { "Fake" }, maker, formatName { "VST3" }, programPrefix { "Program " };
    int chosenProgram = 0;
    int reportedProgram = -1; // >= 0: what getCurrentProgram() reports whatever was chosen

    std::atomic<int> prepareCount { 0 }, releaseCount { 0 }, processCount { 0 }, emptyBlocks { 0 };
    std::atomic<int> noteOns { 0 }, noteOffs { 0 };
    std::atomic<int> lastChannels { 0 }, lastSamples { 0 }, longestBlock { 0 };
    std::atomic<float> playedValue { -1.0f }; // the first parameter's value in the last block
    double preparedRate = 0.0;
    int preparedBlock = 0;
    float receivedFirst[maxRecordedChannels] {};
    juce::String lastState;

private:
    // Static because it runs for the base class initialiser, before any member exists. A count of
    // zero adds no bus on that side.
    static BusesProperties makeBuses (int inputs, int outputs)
    {
        BusesProperties buses;
        if (inputs > 0)
            buses = buses.withInput ("In", juce::AudioChannelSet::canonicalChannelSet (inputs));
        if (outputs > 0)
            buses = buses.withOutput ("Out", juce::AudioChannelSet::canonicalChannelSet (outputs));
        return buses;
    }
};
} // namespace fixtures

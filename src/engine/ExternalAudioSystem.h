#pragma once

// The plug-in's audio and MIDI input/output side. For each host block it runs the engine on the
// host's input, measures what share of the block's real time the processing took, sends the MIDI
// the engine produced to the selected MIDI output device, and leaves the same MIDI in the host's
// MIDI buffer. Between blocks it answers status questions (rates, channel counts, CPU load) for
// the user interface and the crash log, and it routes the MIDI output by name through its
// MidiOutputRouteManager.
//
// Threads: processBlock() runs on the host's render thread; it takes no lock, opens no device
// and allocates nothing in the steady state. Everything else runs on the message thread. The
// status fields are written on one thread and read on another as relaxed atomics.

#include "engine/MidiOutputRouteManager.h"
#include "platform/MidiDeviceInterface.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

class TarvexEngine;

/** The ring of per-block load values (processing time over the block's duration; 1 means the
    block took as long as the audio it produced lasts) and the load of about the last second.
    One writer thread adds values; readers on another thread see each value whole. */
class CpuLoadMeter
{
public:
    static constexpr int numEntries = 700;
    static constexpr int maxWindow = 650;

    /** Stores the newest block's load. Writer thread; lock-free. */
    void add (float load) noexcept;

    /** The newest min(blocksPerSecond, 650) values, at least the newest one (blocks longer than
        two seconds give fewer than one block per second): their mean, or their maximum with
        peak; at most 1. */
    float get (int blocksPerSecond, bool peak) const noexcept;

private:
    std::array<std::atomic<float>, numEntries> loads {};
    std::atomic<int> newest { 0 };
};

class ExternalAudioSystem
{
public:
    static constexpr int unpreparedBlocksPerSecond = 100;
    static constexpr double unpreparedBlockMs = 10.0;
    static constexpr int reservedMidiBytes = 8192; // outgoing MIDI storage kept between blocks

    /** The route manager names its virtual MIDI source after instanceName and writes what it has
        to say through log (may be empty). The engine is not owned and must outlive the audio
        system. */
    ExternalAudioSystem (
        TarvexEngine* engine, const juce::String& instanceName,
        std::unique_ptr<MidiDeviceInterface> midiDevices = MidiDeviceInterface::createSystemInterface(),
        MidiOutputRouteManager::LogFunction log = {});

    /** Stops the device rescans and releases both MIDI devices, closing their ports. */
    ~ExternalAudioSystem();

    /** One host block: output (two channels, the block's length) is cleared and rendered by the
        engine; the host's incoming MIDI in `midi` is consumed and replaced by the MIDI the
        plug-in sent. Render thread. */
    void processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, juce::MidiBuffer& midi);

    /** "e <sampleRate> <blocksPerSecond>". */
    juce::String getStatusText() const;

    /** The processing load of about the last second (CpuLoadMeter::get). */
    float getCpuLoad (bool peak) const;

    MidiOutputDevice::Ptr getMidiOutputDevice() const;
    juce::String getMidiOutputName() const;

    /** Makes device the MIDI output (none for null), unless the current one has the same name. */
    bool setMidiOutputDevice (MidiOutputDevice::Ptr device);

    /** MidiOutputRouteManager::selectOutput. */
    bool selectMidiOutput (const juce::String& name);

    MidiOutputRouteManager* getRouteManager() const noexcept { return routeManager.get(); }

    //==============================================================================
    std::atomic<int> sampleRate { 0 }; // rounded rate of the prepare in force; 0 unprepared
    std::atomic<int> blocksPerSecond { 200 };
    std::atomic<int> blockSize { 0 };
    std::atomic<int> numInputChannels { 0 };
    std::atomic<int> numOutputChannels { 0 };

    /** While true the engine is given no buffer for outgoing MIDI: no MIDI leaves the plug-in. */
    std::atomic<bool> midiOutputOff { true };

private:
    CpuLoadMeter cpuLoad;
    TarvexEngine* engine;
    std::unique_ptr<MidiDeviceInterface> midiDevices;
    std::unique_ptr<MidiOutputRouteManager> routeManager;
    juce::MidiBuffer outgoing;

    JUCE_DECLARE_NON_COPYABLE (ExternalAudioSystem)
};

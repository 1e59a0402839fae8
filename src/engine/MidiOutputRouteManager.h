#pragma once

// Chooses where the plug-in's MIDI goes. Outputs are chosen by name: "virtualmidi" stands for the
// plug-in's own virtual MIDI source, named after the instance with " out" appended and made the
// first time it is chosen (then kept until the route manager goes); any other name is one of the
// system's MIDI destinations, which a timer rescans every 5000 ms. While the system has no MIDI
// service (MidiDeviceInterface::isAvailable(): no ALSA sequencer) the rescan asks nothing and
// finds nothing; the log says so once (missingServiceLine), and again once the service appears
// (serviceBackLine) and after each later disappearance.
//
// The selected device is published through a RealtimeSwap: the render thread takes its own
// counted reference for each block it sends, and a device the message thread replaces is
// destroyed on the message thread once the render thread has let it go (at the next selection or
// rescan).
//
// Threads: everything on the message thread, except getCurrentDevice(), which the render thread
// calls.

#include "model/RealtimeSwap.h"
#include "platform/MidiDeviceInterface.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

/** A MIDI output that can be selected by name, and what opens it: the identifier of a system
    destination, or empty for the virtual source. */
struct MidiDestination
{
    juce::String name;
    juce::String identifier;
};

class MidiOutputRouteManager
{
public:
    static constexpr const char* defaultOutputName = "virtualmidi";
    static constexpr int rescanIntervalMs = 5000;
    static constexpr const char* missingServiceLine =
        "Warning: no MIDI sequencer on this system: MIDI outputs are not looked for until one appears";
    static constexpr const char* serviceBackLine = "Info: a MIDI sequencer appeared: MIDI outputs are looked for again";

    using LogFunction = std::function<void (const juce::String&)>;

    /** Scans the system's destinations once at once, then every rescanIntervalMs. `devices` must
        outlive the route manager; `log` (may be empty) writes one line to the log. */
    MidiOutputRouteManager (const juce::String& instanceName, MidiDeviceInterface& devices, LogFunction log = {});
    ~MidiOutputRouteManager();

    /** Selects the output of this name (exact, case-sensitive): the empty name closes the
        current output; "virtualmidi" the virtual source; any other name a system destination.
        False when the virtual source cannot be made (the previous output stays) or when no
        destination has the name (nothing changes). A destination that has vanished or cannot
        be opened leaves no output selected and still answers true. */
    bool selectOutput (const juce::String& name);

    /** "virtualmidi" while the virtual source is selected, the device's name for a system
        destination, empty when nothing is selected. */
    juce::String getSelectedOutputName() const;

    /** Rebuilds the selectable list ("virtualmidi" first, then the last scan's destinations).
        When the selected output is no longer in it, the output is closed and the answer is
        false. */
    bool refreshDestinations();

    /** Makes this device the selected output (none for null), unless the selected one has the
        same name, which then stays. */
    void setCurrentDevice (MidiOutputDevice::Ptr device);

    /** A counted reference to the selected device, or null. Any thread; lock-free. */
    MidiOutputDevice::Ptr getCurrentDevice() const noexcept { return currentDevice.get(); }

    const std::vector<MidiDestination>& getDestinations() const noexcept { return destinations; }

    /** The virtual source once it has been made, else null. */
    MidiOutputDevice::Ptr getVirtualDevice() const noexcept { return virtualDevice; }

    //==============================================================================
    /** The periodic scan of the system's destinations (a message-thread timer). Destinations
        whose name contains "microsoft" in any case, or that the system lists as "<error>", are
        left out. */
    class FindMIDIDevicesThread : public juce::Timer
    {
    public:
        FindMIDIDevicesThread (MidiOutputRouteManager& owner, MidiDeviceInterface& devices);
        ~FindMIDIDevicesThread() override;

        void timerCallback() override;

        /** The destinations of the latest scan. */
        std::vector<MidiDestination> getFound() const;

    private:
        MidiOutputRouteManager& owner;
        MidiDeviceInterface& devices;
        bool serviceMissing = false; // the last scan found no MIDI service (and said so)
        juce::CriticalSection lock;
        std::vector<MidiDestination> found;

        JUCE_DECLARE_NON_COPYABLE (FindMIDIDevicesThread)
    };

    FindMIDIDevicesThread& getFinder() noexcept { return finder; }

private:
    juce::String virtualOutputName() const { return instanceName + " out"; }

    const juce::String instanceName;
    MidiDeviceInterface& devices;
    const LogFunction log;
    MidiOutputDevice::Ptr virtualDevice;
    RealtimeSwap<MidiOutputDevice> currentDevice;
    std::vector<MidiDestination> destinations;
    FindMIDIDevicesThread finder;

    JUCE_DECLARE_NON_COPYABLE (MidiOutputRouteManager)
};

/*
 * Holds the current MIDI output, chosen by name: none, a virtual one created on demand, or a
 * destination from the latest scan. A timer rescans destinations into a locked list, which
 * refreshDestinations() copies before selectOutput() looks a name up in it and opens it. The
 * selected name is read back from the current device, not stored separately.
 */
#include "engine/MidiOutputRouteManager.h"

#include <algorithm>

MidiOutputRouteManager::MidiOutputRouteManager (const juce::String& name, MidiDeviceInterface& deviceInterface,
                                                LogFunction logFunction)
    : instanceName (name),
      devices (deviceInterface),
      log (std::move (logFunction)),
      finder (*this, deviceInterface)
{
}

MidiOutputRouteManager::~MidiOutputRouteManager()
{
    // Stopped first, since the callback uses this object's log and current device.
    finder.stopTimer();
}

bool MidiOutputRouteManager::selectOutput (const juce::String& name)
{
    if (name == getSelectedOutputName())
        return true;

    if (name.isEmpty())
    {
        currentDevice.clear();
        return true;
    }

    if (name == defaultOutputName)
    {
        // Created once and reused; when creation fails, the previous output stays selected.
        if (virtualDevice == nullptr)
        {
            virtualDevice = devices.createVirtualOutput (virtualOutputName());

            if (virtualDevice == nullptr)
                return false;
        }

        setCurrentDevice (virtualDevice);
        return true;
    }

    refreshDestinations();

    const auto entry = std::find_if (destinations.begin(), destinations.end(),
                                     [&name] (const MidiDestination& d) { return d.name == name; });

    if (entry == destinations.end())
        return false;

    // True means the name was listed: when opening fails, the selection is left empty.
    if (auto device = devices.openOutput (entry->identifier, entry->name))
        setCurrentDevice (device);
    else
        currentDevice.clear();

    return true;
}

juce::String MidiOutputRouteManager::getSelectedOutputName() const
{
    const auto device = currentDevice.get();

    if (device == nullptr)
        return {};

    if (device->name == virtualOutputName())
        return defaultOutputName;

    return device->name;
}

bool MidiOutputRouteManager::refreshDestinations()
{
    destinations.clear();
    destinations.push_back ({ defaultOutputName, {} });

    // The list is a copy made under the finder's lock, so its entries can be moved from.
    for (auto& destination : finder.getFound())
        destinations.push_back (std::move (destination));

    const auto selected = getSelectedOutputName();

    for (const auto& destination : destinations)
        if (destination.name == selected)
            return true;

    // The empty name returns before selectOutput() would refresh again, so the two don't recurse
    // endlessly.
    selectOutput ({});
    return false;
}

void MidiOutputRouteManager::setCurrentDevice (MidiOutputDevice::Ptr device)
{
    if (device == nullptr)
    {
        currentDevice.clear();
        return;
    }

    const auto current = currentDevice.get();

    if (current == nullptr || current->name != device->name)
        currentDevice.set (std::move (device));
}

//==============================================================================
MidiOutputRouteManager::FindMIDIDevicesThread::FindMIDIDevicesThread (MidiOutputRouteManager& ownerToUse,
                                                                      MidiDeviceInterface& deviceInterface)
    : owner (ownerToUse),
      devices (deviceInterface)
{
    // The first scan runs here, so destinations are known before the first tick; the owner's
    // members it uses must be constructed earlier.
    timerCallback();
    startTimer (rescanIntervalMs);
}

MidiOutputRouteManager::FindMIDIDevicesThread::~FindMIDIDevicesThread()
{
    stopTimer();
}

void MidiOutputRouteManager::FindMIDIDevicesThread::timerCallback()
{
    const bool serviceAvailable = devices.isAvailable();

    // Equal flags mean a change: available now and missing before logs the return, neither logs
    // the loss, so a lasting state isn't logged again.
    if (serviceAvailable == serviceMissing && owner.log)
        owner.log (serviceAvailable ? serviceBackLine : missingServiceLine);

    serviceMissing = ! serviceAvailable;
    const auto available = serviceAvailable ? devices.getDestinations() : juce::Array<MidiDestinationInfo>();

    {
        // The system is queried before locking, so getFound() waits only for the refill.
        const juce::ScopedLock sl (lock);
        found.clear();

        for (const auto& destination : available)
            if (! destination.name.toLowerCase().contains ("microsoft") && destination.name != "<error>")
                found.push_back ({ destination.name, destination.identifier });
    }

    // A device replaced while a block was sending goes here once the render thread let it go.
    owner.currentDevice.releasePending();
}

std::vector<MidiDestination> MidiOutputRouteManager::FindMIDIDevicesThread::getFound() const
{
    const juce::ScopedLock sl (lock);
    return found;
}

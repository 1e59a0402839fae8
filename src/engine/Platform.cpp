/*
 * Keeps the platform's observers as plain pointers it does not own, and derives the machine
 * identifier from the Ethernet addresses.
 */
#include "engine/Platform.h"

#include "platform/EthernetAddresses.h"

Platform::~Platform()
{
    observers.clear();
}

void Platform::addObserver (PlatformObserver* observer)
{
    if (observer != nullptr)
        observers.insert (observer);
}

void Platform::removeObserver (PlatformObserver* observer)
{
    observers.erase (observer);
}

//==============================================================================
juce::String LinuxPlatform::makeMachineIdentifier (const juce::Array<juce::MACAddress>& ethernetAddresses)
{
    // Only the first address counts, so the same addresses in another order can give another
    // identifier.
    const auto address = ethernetAddresses.isEmpty() ? juce::MACAddress() : ethernetAddresses.getFirst();
    return "M" + address.toString ("-");
}

juce::String LinuxPlatform::findMachineIdentifier()
{
    return makeMachineIdentifier (findEthernetAddresses());
}

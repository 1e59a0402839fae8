#pragma once

// The engine's narrow view of the operating system: the machine identifier, the layout mode of
// the user interface, whether audio may be recorded, and the observers of the application going
// to the background or becoming active. The engine owns the one instance (a LinuxPlatform).
// Every call is made on the message thread.

#include <juce_core/juce_core.h>

#include <set>

/** Told when the application goes to the background or becomes active. */
class PlatformObserver
{
public:
    virtual ~PlatformObserver() = default;
    virtual void applicationBackground() {}
    virtual void applicationActive() {}
};

class Platform
{
public:
    virtual ~Platform();

    /** Adds an observer; one already registered stays registered once. */
    virtual void addObserver (PlatformObserver* observer);

    /** Removes an observer; one that is not registered is ignored. */
    virtual void removeObserver (PlatformObserver* observer);

    /** Drops every observer at once, without telling them. */
    void removeAllObservers() { observers.clear(); }

    virtual juce::String getName() const = 0;

    /** 1 selects the compact layout; above 2 the desktop layout. */
    virtual int getLayoutMode() const = 0;

    virtual juce::String getMachineIdentifier() const = 0;

    virtual bool hasRecordPermission() const { return true; }

    const std::set<PlatformObserver*>& getObservers() const noexcept { return observers; }

protected:
    std::set<PlatformObserver*> observers;
};

/** The platform of a Linux desktop: always the desktop layout, recording always allowed, and no
    background or activation notifications are ever sent. */
class LinuxPlatform : public Platform
{
public:
    LinuxPlatform() = default;

    juce::String getName() const override { return "Linux"; }
    int getLayoutMode() const override { return desktopLayoutMode; }
    juce::String getMachineIdentifier() const override { return machineIdentifier; }

    /** Written once by the engine while it is constructed, before anything can ask for it. */
    void setMachineIdentifier (const juce::String& identifier) { machineIdentifier = identifier; }

    /** The identifier of a machine with these Ethernet addresses: "M" and the first address as six
        lower-case two-digit hexadecimal bytes joined by "-" (always 18 characters), or
        "M00-00-00-00-00-00" when there is none. */
    static juce::String makeMachineIdentifier (const juce::Array<juce::MACAddress>& ethernetAddresses);

    /** The identifier of this machine, from its Ethernet-type interfaces. */
    static juce::String findMachineIdentifier();

    static constexpr int desktopLayoutMode = 3;

private:
    juce::String machineIdentifier;
};

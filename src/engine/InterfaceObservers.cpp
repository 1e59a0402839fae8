#include "engine/InterfaceObservers.h"

#include "engine/CorvellaInterface.h"

void InterfaceObservers::add (CorvellaInterfaceObserver* observer)
{
    const juce::ScopedLock sl (lock);
    observers.insert (observer);
}

void InterfaceObservers::remove (CorvellaInterfaceObserver* observer)
{
    const juce::ScopedLock sl (lock);
    observers.erase (observer);
}

void InterfaceObservers::patchChanged()
{
    for (auto* observer : observers)
        observer->patchChanged();
}

void InterfaceObservers::patchRequested (const juce::String& name)
{
    for (auto* observer : observers)
        observer->patchRequested (name);
}

void InterfaceObservers::patchChosen (const juce::String& name)
{
    for (auto* observer : observers)
        observer->patchChosen (name);
}

void InterfaceObservers::showMessage (const juce::String& text)
{
    for (auto* observer : observers)
        observer->showMessage (text);
}

void InterfaceObservers::latencyChanged (int samples)
{
    for (auto* observer : observers)
        observer->latencyChanged (samples);
}

void InterfaceObservers::logLine (LogLevel level, const juce::String& text)
{
    const juce::ScopedLock sl (lock);

    for (auto* observer : observers)
        observer->logMessage (level, text);
}

#include "engine/Platform.h"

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

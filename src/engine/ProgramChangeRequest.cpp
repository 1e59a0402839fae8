#include "engine/ProgramChangeRequest.h"

ProgramChangeRequest::ProgramChangeRequest (int updates)
    : updatesUntilLoad (updates)
{
}

void ProgramChangeRequest::request (const juce::String& name)
{
    pendingName = name;
    requestedName = name;
    countdown = updatesUntilLoad;
}

juce::String ProgramChangeRequest::countDown()
{
    if (countdown == 0 || --countdown > 0)
        return {};

    return std::exchange (pendingName, {});
}

juce::String ProgramChangeRequest::endCountdown()
{
    pendingName.clear();
    countdown = 0;
    return requestedName;
}

void ProgramChangeRequest::forget()
{
    endCountdown();
    requestedName.clear();
}

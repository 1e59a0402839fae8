#include "engine/ProgramChangeRequest.h"

ProgramChangeRequest::ProgramChangeRequest (int updates)
    : updatesUntilLoad (updates)
{
}

juce::String ProgramChangeRequest::request (int program, PatchLibrary& patches)
{
    const auto& names = patches.getNames (true);
    auto name = patches.findNameForProgram (program);

    if (name.isEmpty() && ! names.isEmpty())
        name = names[program % names.size()];

    pendingName = name;
    requestedName = name;
    countdown = updatesUntilLoad;
    return name;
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

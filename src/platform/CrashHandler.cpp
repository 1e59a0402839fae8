#include "platform/CrashHandler.h"

#include <cstdlib>

bool installCrashHandler (juce::SystemStats::CrashHandlerFunction handler)
{
    if (const char* off = std::getenv (crashHandlerSwitchVariable); off != nullptr && *off != '\0')
        return false;

    juce::SystemStats::setApplicationCrashHandler (handler);
    return true;
}

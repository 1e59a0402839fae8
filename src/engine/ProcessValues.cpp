#include "engine/ProcessValues.h"

std::atomic<CorvellaInterface*> ProcessValues::currentController { nullptr };
bool ProcessValues::bassEdition = ! PELVANORE_GUITAR_EDITION;
bool ProcessValues::releaseBuild = true;
juce::String ProcessValues::productName;
juce::String ProcessValues::version;
juce::String ProcessValues::wrapperTypeName;
juce::String ProcessValues::hostName;

juce::String makeVersionText (const juce::String& version, bool forceBeta)
{
    if (! version.containsIgnoreCase ("beta") && ! forceBeta)
        return version;

    const int betaIndex = version.toLowerCase().lastIndexOf ("beta");
    const auto base = betaIndex >= 0 ? version.substring (0, betaIndex) : version;
    const int dot = base.lastIndexOfChar ('.');

    const auto major = dot >= 0 ? base.substring (0, dot) : base;
    const auto minor = dot >= 0 ? base.substring (dot + 1) : base;
    return major + "  BETA " + minor;
}

juce::String getInstrumentName()
{
    return ProcessValues::bassEdition ? "Bass" : "Guitar";
}

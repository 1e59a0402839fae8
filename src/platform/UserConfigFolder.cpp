#include "platform/UserConfigFolder.h"

#include <cstdlib>

juce::File getUserConfigFolder()
{
    if (const char* configHome = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (configHome);

        // Relative paths are invalid here and are ignored, as the convention asks.
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
}

juce::File getMakerFolder()
{
    return getUserConfigFolder().getChildFile (makerFolderName);
}

#include "shell/StandaloneStateFileStart.h"

namespace StandaloneStateFileStart
{
juce::File choose (const juce::String& lastStateFile, const juce::File& documentsFolder, const juce::File& homeFolder)
{
    if (juce::File::isAbsolutePath (lastStateFile))
    {
        const juce::File last (lastStateFile);

        if (last.isDirectory() || last.getParentDirectory().isDirectory())
            return last;
    }

    return documentsFolder.isDirectory() ? documentsFolder : homeFolder;
}

juce::File chooseFor (const juce::PropertySet& settings)
{
    return choose (settings.getValue (lastStateFileKey),
                   juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                   juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}
} // namespace StandaloneStateFileStart

#include "engine/LogFile.h"

juce::String makeLogFileName (const juce::String& productName, const juce::String& wrapperTypeName)
{
    return productName + " Log " + wrapperTypeName + ".txt";
}

std::unique_ptr<juce::FileLogger> openLogFile (const juce::File& folder, const juce::String& productName,
                                               const juce::String& version, const juce::String& wrapperTypeName,
                                               int instanceNumber)
{
    const auto welcome =
        productName + " " + version + " - " + wrapperTypeName + " (" + juce::String (instanceNumber) + ") 64-bit";

    return std::make_unique<juce::FileLogger> (folder.getChildFile (makeLogFileName (productName, wrapperTypeName)),
                                               welcome, maxInitialLogBytes);
}

// The factory the JUCE format wrappers call to create the plug-in's processor.

#include "shell/PassThroughProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PassThroughProcessor();
}

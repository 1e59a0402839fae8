// The factory the JUCE format wrappers call to create the plug-in's processor.

#include "shell/PageTable.h"
#include "shell/PassThroughProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    fillPageTable();
    return new PassThroughProcessor();
}

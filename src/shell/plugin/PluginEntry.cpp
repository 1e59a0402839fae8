// The factory the JUCE format wrappers call to create the plug-in's processor. The processor and
// the factory's work live in the core library (MCPlugin::create), so tests and tools build the
// same plug-in.

#include "shell/MCPlugin.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return MCPlugin::create().release();
}

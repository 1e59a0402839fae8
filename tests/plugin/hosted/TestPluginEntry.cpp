// The entry JUCE's format wrappers call to make a test plug-in: the kind and product name this
// plug-in was built with (TEST_PLUGIN_KIND, JucePlugin_Name), handed to the shared processor.
#include "TestPluginEntry.h"

juce::AudioProcessor* createPluginFilter();

juce::AudioProcessor* createPluginFilter()
{
    return makeTestPlugin (TEST_PLUGIN_KIND, JucePlugin_Name);
}

// What each test plug-in's entry asks of the one processor all six share (TestPlugin.cpp): a
// processor of its kind (1 to 6, listed there) under its product name. Declared without JUCE's
// headers, so that an entry compiles in no time.
#pragma once

namespace juce
{
class AudioProcessor;
}

juce::AudioProcessor* makeTestPlugin (int kind, const char* name);

#pragma once

// One list of the module catalogue: plug-in descriptions in the order they were added. Adding a
// description that duplicates one already listed (the same file-or-identifier and the same uid)
// replaces that entry in place, keeping its position; any other description is appended.
//
// Threads: the message thread builds the list; any thread may read it. Every call takes the
// list's own lock, so a reader never sees a half-made entry (it may see the list between two
// additions). Never used on the render thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <tuple>

class ModuleList
{
public:
    ModuleList() = default;

    /** Adds or replaces as the file comment says. True when the description was appended. */
    bool addType (const juce::PluginDescription& description);

    void clear();
    int getNumTypes() const;

    /** A copy of the entries, in order. */
    juce::Array<juce::PluginDescription> getTypes() const;

private:
    using Identity = std::tuple<juce::String, int, int>; // file or identifier, deprecated uid, uid

    juce::CriticalSection lock;
    juce::Array<juce::PluginDescription> types;
    std::map<Identity, int> positions; // of each identity in types

    JUCE_DECLARE_NON_COPYABLE (ModuleList)
};

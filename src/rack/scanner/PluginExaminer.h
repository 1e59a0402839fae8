#pragma once

// The second half of a plug-in scan: the examination of one screened entry, in whichever process
// runs it (the scanner's child process in a safe scan, the program itself in a fast scan). It
// creates the entry's marker file empty, lets the entry's format describe the plug-in and makes one
// instance of each description (so a plug-in that crashes or hangs does so here, leaving the empty
// marker behind), and writes one description file per plug-in made (PluginCache), beside those of
// plug-ins of the same name examined before (PluginCache::findDescriptionFile()). When no
// description's file is the marker itself, the marker receives a one-line note of what was found,
// so that a marker that stays empty always means a failed plug-in.
//
// The thread that owns the format manager (a fast scan: the message thread).

#include "rack/scanner/PluginScreening.h"

#include <memory>
#include <vector>

namespace PluginExaminer
{
/** What an examination found. */
struct Result
{
    int numDescriptions = 0;  // descriptions written
    bool alreadyDone = false; // the marker existed before: nothing was examined
    bool verified = false;    // the marker holds a verified plug-in afterwards
};

/** The instances an examination made, when its caller keeps them. */
using Instances = std::vector<std::unique_ptr<juce::AudioPluginInstance>>;

/** Creates the marker empty (unless it exists, when only the verdict is read) and examines the
    entry into the folder. Every instance made is deleted at once, or handed to keptInstances when
    given: the scanner's child keeps them until it ends, since some plug-ins crash when deleted
    before they have played, which no host does (and which says nothing of how they play). What a
    plug-in that could not be made said last is kept in the entry's reason file. */
Result examine (const PluginScreening::Entry& entry, const juce::File& folder, juce::AudioPluginFormatManager& formats,
                Instances* keptInstances = nullptr);
} // namespace PluginExaminer

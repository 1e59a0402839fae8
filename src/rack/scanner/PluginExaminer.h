#pragma once

// The second half of a plug-in scan: the examination of one screened entry, in whichever process
// runs it (the scanner's child process in a safe scan, the program itself in a fast scan). It
// creates the entry's marker file empty, lets the entry's format describe the plug-in and makes one
// instance of each description (so a plug-in that crashes or hangs does so here, leaving the empty
// marker behind), and writes one description file per plug-in made (PluginCache), beside those of
// plug-ins of the same name examined before (PluginCache::findDescriptionFile()). When no
// description's file is the marker itself, the marker receives a note of what was found (a line
// "Verified: N plug-in(s) in " + the identifier, then the name of each description file written, a
// line each), so that a marker that stays empty always means a failed plug-in, and the process
// that started the examination can name what it found (readFound()).
//
// The thread that owns the format manager (a fast scan: the message thread).

#include "rack/scanner/PluginScreening.h"

#include <memory>
#include <optional>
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

/** The descriptions an examination of the entry wrote into the folder, read back through its
    marker: the marker itself when it is a description, else the description files its note names
    (files of the folder only). Empty for an entry that failed or was not examined. */
juce::Array<juce::PluginDescription> readFound (const PluginScreening::Entry& entry, const juce::File& folder);
} // namespace PluginExaminer

#pragma once

// What a sample-bank install that never ended (the program was killed or crashed) leaves behind,
// and its removal at the next start: SampleBankInstaller's staging folders (stagingPrefix) and a
// bank it had moved aside (replacedPrefix) in the banks folder, and the downloaded archive in the
// "Temp" folder. Each such name starts with ownerTag(), the id of the process that made it, so a
// start removes only what no install is working on: what a process that no longer runs left, and
// what its own process left while no install of its own runs (an Install lives across each one,
// whatever thread the host builds a plug-in instance on). A bank moved aside goes back to its
// place when the place is empty (the install was killed between its two renames), else it is
// removed; an archive in "Temp" without an owner's tag (kept by an earlier version) is removed.
//
// Threads: message thread (or any single thread): it blocks on the file system.

#include <juce_core/juce_core.h>

namespace DownloadLeftovers
{
/** The user folders of the banks and of the downloads while they install. */
inline constexpr const char* banksFolderName = "SampleBanks";
inline constexpr const char* tempFolderName = "Temp";

/** "<process id>-": what the names of this process's leftovers start with after their prefix. */
juce::String ownerTag();

/** A new name in the folder: prefix + ownerTag() + random hex digits + suffix. */
juce::File uniqueName (const juce::File& folder, const juce::String& prefix, const juce::String& suffix = {});

/** Marks an install of this process as running while it lives. Any thread. */
class Install
{
public:
    Install();
    ~Install();

    JUCE_DECLARE_NON_COPYABLE (Install)
};

/** True when the text after a prefix starts with the tag of another process that still runs, or
    with this process's own while an Install lives. */
bool isInUse (const juce::String& nameAfterPrefix);

/** Removes the leftovers (see the file comment); one log line for each thing removed or put back. */
juce::StringArray removeAll (const juce::File& banksFolder, const juce::File& tempFolder);
} // namespace DownloadLeftovers

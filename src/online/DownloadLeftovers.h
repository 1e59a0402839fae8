#pragma once

// What a sample-bank install that never ended (the program was killed or crashed) leaves behind,
// and its removal at the next start: SampleBankInstaller's staging folders (stagingPrefix) and a
// bank it had moved aside (replacedPrefix) in the banks folder, and the downloaded archive in the
// "Temp" folder.
//
// An install claims each of these (Claim): a new name (the prefix, ownerTag() and random hex) and a
// lock (FileLock) that it holds until it has removed what it made: on the archive itself, and on
// lockFileName inside the staging folder, which lives until the swap is over (the new bank is
// staged in its sub-folder stagedBankName, so the lock file never reaches the bank). A lock ends
// with its process however that ends, and it is seen by every process that shares the folder, in
// any PID namespace or on another machine; so a start removes what nobody holds a lock on. What
// has no lock file (an earlier version's leftovers, or a staging folder whose install has just
// made it) is kept while the process its name records runs, or while an install of this process
// runs when the name is this process's own (an Install lives across each one, whatever thread the
// host builds a plug-in instance on). A bank moved aside carries its staging folder's name and
// counts as in use while that folder does; once abandoned it goes back to its place when the place
// is empty (the install was killed between its two renames), else it is removed. An archive in
// "Temp" without an owner's tag (kept by an earlier version) is removed. A "Temp" that is a
// symbolic link is never followed: nothing in or through it is removed.
//
// Threads: message thread (or any single thread): it blocks on the file system.

#include "platform/FileLock.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace DownloadLeftovers
{
/** The user folders of the banks and of the downloads while they install. */
inline constexpr const char* banksFolderName = "SampleBanks";
inline constexpr const char* tempFolderName = "Temp";

/** In a staging folder: the file whose lock its install holds, and the folder the bank is
    unpacked into. */
inline constexpr const char* lockFileName = ".install-lock";
inline constexpr const char* stagedBankName = "bank";

/** "<process id>-": what the names of this process's leftovers start with after their prefix. */
juce::String ownerTag();

/** A new name in the folder: prefix + ownerTag() + random hex digits + suffix. */
juce::File uniqueName (const juce::File& folder, const juce::String& prefix, const juce::String& suffix = {});

/** A new file or folder an install works on, under a new name (uniqueName), with its lock held
    while the object lives. Whoever made it removes it before the claim ends; the claim removes
    nothing. */
class Claim
{
public:
    enum class Kind
    {
        file,   // the lock is on the file itself
        folder, // the lock is on the folder's lockFileName
    };

    Claim (const juce::File& folder, const juce::String& prefix, const juce::String& suffix, Kind kind);

    /** True when the file or folder was made and its lock taken. */
    bool isHeld() const noexcept { return lock != nullptr; }

    /** The file or folder (none when it could not be made). */
    const juce::File& getFile() const noexcept { return item; }

    /** True while the lock is held on the file that the name leads to: nobody removed what the
        claim made (and made it again). */
    bool isIntact() const;

private:
    juce::File item;
    std::unique_ptr<FileLock> lock;

    JUCE_DECLARE_NON_COPYABLE (Claim)
};

/** Marks an install of this process as running while it lives. Any thread. */
class Install
{
public:
    Install();
    ~Install();

    JUCE_DECLARE_NON_COPYABLE (Install)
};

/** Removes the leftovers (see the file comment); one log line for each thing removed or put back,
    and one for a "Temp" left alone because it is a link. */
juce::StringArray removeAll (const juce::File& banksFolder, const juce::File& tempFolder);
} // namespace DownloadLeftovers

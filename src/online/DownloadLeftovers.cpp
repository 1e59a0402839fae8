#include "online/DownloadLeftovers.h"

#include "online/SampleBankInstaller.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int randomNameDigits = 16;
constexpr int maxProcessIdDigits = 10;
constexpr int claimAttempts = 8; // new names tried when a start removed the one just made
constexpr const char* archiveSuffix = ".zip";

std::atomic<int> installsRunning { 0 };

/** The process id a leftover's name starts with after its prefix; 0 when it has none. */
pid_t ownerOf (const juce::String& nameAfterPrefix)
{
    const auto digits = nameAfterPrefix.upToFirstOccurrenceOf ("-", false, false);

    if (digits.isEmpty() || digits.length() > maxProcessIdDigits || ! digits.containsOnly ("0123456789")
        || ! nameAfterPrefix.containsChar ('-'))
        return 0;

    const auto id = digits.getLargeIntValue();
    return id > 0 && id <= std::numeric_limits<pid_t>::max() ? (pid_t) id : 0;
}

/** True when the process the name records runs (seen from this process's PID namespace), or, for
    this process's own name, while an install of its own runs. */
bool ownerRuns (const juce::String& nameAfterPrefix)
{
    const auto owner = ownerOf (nameAfterPrefix);

    if (owner == 0)
        return false;

    if (owner == ::getpid())
        return installsRunning.load() > 0;

    return ::kill (owner, 0) == 0 || errno == EPERM;
}

/** True when someone holds the lock file's lock (or it cannot be opened to find out). When the
    file exists and its lock is free, the probe holds it afterwards, so that no install takes it
    while the caller removes what it guards. */
bool isLockedByAnother (FileLock& probe)
{
    return probe.getFile().existsAsFile() && ! probe.tryLock();
}

/** True when what an install made is in use: its lock is held, or its owner runs. */
bool isInUse (FileLock& probe, const juce::String& nameAfterPrefix)
{
    return isLockedByAnother (probe) || ownerRuns (nameAfterPrefix);
}

bool removeTree (const juce::File& item)
{
    // A link is removed, never followed.
    return item.isSymbolicLink() ? item.deleteFile() : item.deleteRecursively (false);
}

/** The owner and hex of a moved-aside bank's name (owner + "-" + hex + "-" + name), which are its
    staging folder's; empty when the name has another form. */
juce::String stagingNameOfReplaced (const juce::String& nameAfterPrefix)
{
    const auto owner = nameAfterPrefix.upToFirstOccurrenceOf ("-", true, false);
    const auto hex =
        nameAfterPrefix.fromFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("-", false, false);

    if (hex.length() != randomNameDigits || ! hex.containsOnly ("0123456789abcdef"))
        return {};

    return owner + hex;
}

/** The bank name of a moved-aside bank; empty when the name has another form. */
juce::String bankNameOfReplaced (const juce::String& nameAfterPrefix)
{
    const auto staging = stagingNameOfReplaced (nameAfterPrefix);
    return staging.isEmpty() ? juce::String() : nameAfterPrefix.substring (staging.length() + 1);
}

juce::StringArray removeFromBanks (const juce::File& banksFolder)
{
    juce::StringArray lines;
    const juce::String staging (SampleBankInstaller::stagingPrefix), replaced (SampleBankInstaller::replacedPrefix);
    const auto items = banksFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");

    // Staging folders first: a moved-aside bank is in use while its staging folder is.
    for (const auto& item : items)
    {
        const auto name = item.getFileName();

        if (! name.startsWith (staging))
            continue;

        FileLock probe (item.getChildFile (DownloadLeftovers::lockFileName), false);

        if (! isInUse (probe, name.substring (staging.length())) && removeTree (item))
            lines.add ("Removed the unfinished sample bank install " + item.getFullPathName());
    }

    for (const auto& item : items)
    {
        const auto name = item.getFileName();

        if (! name.startsWith (replaced))
            continue;

        const auto afterPrefix = name.substring (replaced.length());
        const auto stagingName = stagingNameOfReplaced (afterPrefix);
        FileLock probe (banksFolder.getChildFile (staging + stagingName).getChildFile (DownloadLeftovers::lockFileName),
                        false);

        if ((stagingName.isNotEmpty() && isLockedByAnother (probe)) || ownerRuns (afterPrefix))
            continue;

        const auto bankName = bankNameOfReplaced (afterPrefix);
        const auto place = banksFolder.getChildFile (bankName);

        if (bankName.isNotEmpty() && place.getParentDirectory() == banksFolder && ! place.exists()
            && ! place.isSymbolicLink() && item.moveFileTo (place))
            lines.add ("Put the sample bank " + bankName + " back in its place");
        else if (removeTree (item))
            lines.add ("Removed the replaced sample bank " + item.getFullPathName());
    }

    return lines;
}

juce::StringArray removeFromTemp (const juce::File& tempFolder)
{
    juce::StringArray lines;
    const juce::String download (SampleBankInstaller::downloadPrefix);

    for (const auto& item : tempFolder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        const auto name = item.getFileName();

        if (! name.endsWithIgnoreCase (archiveSuffix))
            continue;

        FileLock probe (item, false);

        if (name.startsWith (download) && isInUse (probe, name.substring (download.length())))
            continue;

        if (item.deleteFile())
            lines.add ("Removed the downloaded archive " + item.getFullPathName());
    }

    return lines;
}
} // namespace

namespace DownloadLeftovers
{
juce::String ownerTag()
{
    return juce::String ((juce::int64)::getpid()) + "-";
}

juce::File uniqueName (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    auto& random = juce::Random::getSystemRandom();

    for (;;)
    {
        auto name = prefix + ownerTag();

        for (int i = 0; i < randomNameDigits; ++i)
            name << juce::String::toHexString (random.nextInt (16));

        const auto candidate = folder.getChildFile (name + suffix);

        if (! candidate.exists() && ! candidate.isSymbolicLink())
            return candidate;
    }
}

Claim::Claim (const juce::File& folder, const juce::String& prefix, const juce::String& suffix, Kind kind)
{
    // A start of another process may take a folder whose lock file is not made yet for a leftover
    // and remove it; the lock is then on a file no longer there, and another name is tried.
    for (int attempt = 0; attempt < claimAttempts && lock == nullptr; ++attempt)
    {
        const auto candidate = uniqueName (folder, prefix, suffix);

        if (kind == Kind::folder && ::mkdir (candidate.getFullPathName().toRawUTF8(), 0755) != 0)
            continue;

        auto held = std::make_unique<FileLock> (kind == Kind::file ? candidate : candidate.getChildFile (lockFileName));

        if (held->tryLock() && held->isOnItsFile())
        {
            item = candidate;
            lock = std::move (held);
        }
        else if (kind == Kind::file)
        {
            candidate.deleteFile();
        }
        else
        {
            candidate.deleteRecursively (false);
        }
    }
}

bool Claim::isIntact() const
{
    return lock != nullptr && lock->isOnItsFile();
}

Install::Install()
{
    installsRunning.fetch_add (1);
}

Install::~Install()
{
    installsRunning.fetch_sub (1);
}

juce::StringArray removeAll (const juce::File& banksFolder, const juce::File& tempFolder)
{
    juce::StringArray lines;

    if (banksFolder.isDirectory())
        lines.addArray (removeFromBanks (banksFolder));

    // A link is never followed: what lies at its target is not the program's.
    if (tempFolder.isSymbolicLink())
        lines.add ("Left " + tempFolder.getFullPathName() + " alone: it is a link to "
                   + tempFolder.getLinkedTarget().getFullPathName());
    else if (tempFolder.isDirectory())
        lines.addArray (removeFromTemp (tempFolder));

    return lines;
}
} // namespace DownloadLeftovers

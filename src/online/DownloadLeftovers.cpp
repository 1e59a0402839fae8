#include "online/DownloadLeftovers.h"

#include "online/SampleBankInstaller.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace
{
constexpr int randomNameDigits = 16;
constexpr int maxProcessIdDigits = 10;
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

bool removeTree (const juce::File& item)
{
    // A link is removed, never followed.
    return item.isSymbolicLink() ? item.deleteFile() : item.deleteRecursively (false);
}

/** The bank name of a moved-aside bank (prefix + owner + "-" + hex + "-" + name); empty when the
    name has another form. */
juce::String bankNameOfReplaced (const juce::String& nameAfterPrefix)
{
    const auto afterOwner = nameAfterPrefix.fromFirstOccurrenceOf ("-", false, false);
    const auto hex = afterOwner.upToFirstOccurrenceOf ("-", false, false);

    if (hex.length() != randomNameDigits || ! hex.containsOnly ("0123456789abcdef"))
        return {};

    return afterOwner.fromFirstOccurrenceOf ("-", false, false);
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

Install::Install()
{
    installsRunning.fetch_add (1);
}

Install::~Install()
{
    installsRunning.fetch_sub (1);
}

bool isInUse (const juce::String& nameAfterPrefix)
{
    const auto owner = ownerOf (nameAfterPrefix);

    if (owner == 0)
        return false;

    if (owner == ::getpid())
        return installsRunning.load() > 0;

    return ::kill (owner, 0) == 0 || errno == EPERM;
}

juce::StringArray removeAll (const juce::File& banksFolder, const juce::File& tempFolder)
{
    juce::StringArray lines;
    const juce::String staging (SampleBankInstaller::stagingPrefix), replaced (SampleBankInstaller::replacedPrefix);

    if (banksFolder.isDirectory())
    {
        for (const auto& item : banksFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        {
            const auto name = item.getFileName();

            if (name.startsWith (staging) && ! isInUse (name.substring (staging.length())))
            {
                if (removeTree (item))
                    lines.add ("Removed the unfinished sample bank install " + item.getFullPathName());
            }
            else if (name.startsWith (replaced) && ! isInUse (name.substring (replaced.length())))
            {
                const auto bankName = bankNameOfReplaced (name.substring (replaced.length()));
                const auto place = banksFolder.getChildFile (bankName);

                if (bankName.isNotEmpty() && place.getParentDirectory() == banksFolder && ! place.exists()
                    && ! place.isSymbolicLink() && item.moveFileTo (place))
                    lines.add ("Put the sample bank " + bankName + " back in its place");
                else if (removeTree (item))
                    lines.add ("Removed the replaced sample bank " + item.getFullPathName());
            }
        }
    }

    if (tempFolder.isDirectory())
    {
        for (const auto& item : tempFolder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            const auto name = item.getFileName();

            if (! name.endsWithIgnoreCase (archiveSuffix))
                continue;

            const auto tagged = name.startsWith (SampleBankInstaller::downloadPrefix);

            if (tagged && isInUse (name.substring ((int) std::strlen (SampleBankInstaller::downloadPrefix))))
                continue;

            if (item.deleteFile())
                lines.add ("Removed the downloaded archive " + item.getFullPathName());
        }
    }

    return lines;
}
} // namespace DownloadLeftovers

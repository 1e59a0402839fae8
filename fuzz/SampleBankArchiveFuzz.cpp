// libFuzzer target for the installer of downloaded sample banks: the input is the archive a
// bank's download address answers with, installed as the bank "Bank" into a banks folder that
// already holds an installed "Bank" and a bank beside it.
//
// Checked on every input: no memory or undefined-behaviour fault; whatever the archive holds,
// nothing is written outside the banks folder's "Bank" (no file above it, beside it, or at an
// absolute path it names), no staging folder is left behind, and an archive that is not
// installed leaves the installed "Bank" and its neighbour exactly as they were.
//
// Build and run with the harness: scripts/fuzz.sh --target sample-bank-archive [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "fuzz/support/RemovedAtExit.h"
#include "online/SampleBankInstaller.h"

#include <cstdint>
#include <cstdlib>

namespace
{
juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    paths.sort (false);
    return paths;
}

const juce::File& root()
{
    static const juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("pelvanore-bank-fuzz-" + juce::String (juce::Random().nextInt64()));
    static const fuzzing::RemovedAtExit removal (folder);
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& home = root();
    home.deleteRecursively();

    const auto banks = home.getChildFile ("SampleBanks");
    require (banks.getChildFile ("Bank").createDirectory() && banks.getChildFile ("Other").createDirectory());
    require (banks.getChildFile ("Bank/Bank.sfz").replaceWithText ("<region> sample=a.wav"));
    require (banks.getChildFile ("Other/Other.sfz").replaceWithText ("<region> sample=b.wav"));

    const auto archive = home.getChildFile ("Bank.zip");
    require (archive.replaceWithData (data, size));

    const auto before = listTree (home);
    const auto result = SampleBankInstaller::install (archive, banks, "Bank");
    const auto after = listTree (home);

    if (result.outcome == SampleBankInstaller::Outcome::installed)
    {
        for (const auto& path : after)
            require (path == "Bank.zip" || path == "SampleBanks" || path.startsWith ("SampleBanks/Bank")
                     || path.startsWith ("SampleBanks/Other"));

        require (banks.getChildFile ("Other/Other.sfz").loadFileAsString() == "<region> sample=b.wav");
    }
    else
    {
        require (after == before);
        require (banks.getChildFile ("Bank/Bank.sfz").loadFileAsString() == "<region> sample=a.wav");
    }

    for (const auto& path : after)
        require (! path.contains ("/" + juce::String (SampleBankInstaller::stagingPrefix))
                 && ! path.contains ("/" + juce::String (SampleBankInstaller::replacedPrefix)));

    home.deleteRecursively();
    return 0;
}

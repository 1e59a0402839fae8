#include "rack/scanner/ScannerChild.h"

#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/SinglePluginFile.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/prctl.h>

namespace
{
/** The temporary directory this child took inside its folder (useTemporaryFolderIn). */
juce::File& ownTemporaryFolder()
{
    static juce::File folder;
    return folder;
}

/** Makes the temporary directory of this process (TMPDIR) a folder of its own inside the folder
    it writes to, before anything asks for it. */
void useTemporaryFolderIn (const juce::File& folder)
{
    const auto temporary = folder.getChildFile (ScannerChild::temporaryFolderName);

    if (temporary.createDirectory().wasOk())
    {
        ownTemporaryFolder() = temporary;
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    }
}

void removeOwnTemporaryFolder()
{
    if (ownTemporaryFolder() != juce::File())
        ownTemporaryFolder().deleteRecursively (false);
}

/** Ends the process at once with the code, its results in their files: before JUCE's shutdown
    would unload the plug-ins' libraries under the threads of the instances kept (a JUCE plug-in's
    message thread among them), which crashed a child on its way out. What the child left in its
    temporary directory goes first. */
[[noreturn]] void endWithResults (int exitCode)
{
    removeOwnTemporaryFolder();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit (exitCode);
}

/** Makes the system end this child with the program that started it: a child that hangs in a
    plug-in never outlives the program that waits for it (closed or crashed meanwhile). */
void endWithParent()
{
    ::prctl (PR_SET_PDEATHSIG, SIGKILL);
}
} // namespace

juce::String ScannerChild::getVersionText()
{
    return juce::String (versionWord) + PELVANORE_PRODUCT_NAME + " " + PELVANORE_VERSION_STRING + " " + bitness;
}

bool ScannerChild::isChildMode (const juce::StringArray& arguments)
{
    return ! arguments.isEmpty()
           && (arguments[0] == versionArgument || arguments[0] == scanArgument || arguments[0] == screenLv2Argument
               || arguments[0] == describeLv2Argument || arguments[0] == describeVst3Argument);
}

int ScannerChild::run (const juce::StringArray& arguments)
{
    endWithParent();

    if (arguments[0] == versionArgument)
    {
        std::cout << getVersionText() << std::endl;
        return 0;
    }

    if (arguments[0] == screenLv2Argument)
    {
        if (arguments.size() != 2)
            return exitBadArguments;

        // The standard folders, then the LV2 folders of the search path, bundle by bundle, so that
        // a bundle that ends this process is named in the progress file.
        const juce::File folder (arguments[1]);
        auto folders = Lv2Bundles::getStandardFolders();
        const auto own = PluginScreening::searchPathOfFormat (PluginCache::lv2FormatName,
                                                              PluginScreening::readSearchPathFile (folder));

        for (int i = 0; i < own.getNumPaths(); ++i)
            folders.addIfNotAlreadyThere (own[i]);

        const auto identifiers =
            Lv2Bundles::listPlugins (folders, folder.getChildFile (PluginScreening::lv2ProgressFileName));
        return PluginScreening::writeLv2ScreeningFile (folder, identifiers) ? exitScanned : exitBadArguments;
    }

    if (arguments[0] == describeLv2Argument || arguments[0] == describeVst3Argument)
    {
        if (arguments.size() != 3)
            return exitBadArguments;

        const juce::File bundle (arguments[1]), folder (arguments[2]);
        useTemporaryFolderIn (folder);
        const juce::ScopedJuceInitialiser_GUI juce;
        const bool described = arguments[0] == describeLv2Argument
                                   ? SinglePluginFile::examineLv2Bundle (bundle, folder)
                                   : SinglePluginFile::examineVst3Bundle (bundle, folder);
        endWithResults (described ? exitScanned : exitNothingToScan);
    }

    if (arguments[0] != scanArgument || arguments.size() > 2)
        return exitBadArguments;

    const auto folder =
        arguments.size() == 2 ? juce::File (arguments[1]) : PluginCache::getStagingFolder (PluginCache::getFolder());
    useTemporaryFolderIn (folder);

    const juce::ScopedJuceInitialiser_GUI juce;

    const auto list = PluginScreening::readScreeningFile (folder);
    auto next = PluginScreening::findNextUnscanned (list, folder);

    if (! next.has_value())
    {
        removeOwnTemporaryFolder();
        return exitNothingToScan;
    }

    // The LV2 format reads every LV2 bundle when it is made: only a child that examines an LV2
    // plug-in makes it, so that a damaged bundle costs the LV2 entries only.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    bool lv2Made = false;

    // The next entry, then more while the budget lasts: each marker is made before its plug-in
    // loads, so a plug-in that ends this process leaves every entry before it done.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) batchBudgetMs;

    // The instances made stay until the process ends: it ends without deleting them.
    auto* kept = new PluginExaminer::Instances();

    do
    {
        if (! lv2Made && next->key.startsWithIgnoreCase (juce::String (PluginCache::lv2FormatName) + "_"))
        {
            formats.addFormat (new juce::LV2PluginFormat());
            PluginScreening::findIdentifiedPlugins (formats, PluginScreening::readSearchPathFile (folder));
            lv2Made = true;
        }

        PluginExaminer::examine (*next, folder, formats, kept);
        next = PluginScreening::findNextUnscanned (list, folder);
    } while (next.has_value() && juce::Time::getMillisecondCounter() < end);

    // Every result is in its file.
    endWithResults (exitScanned);
}

bool ScannerChild::isValidStandaloneExecutable (const juce::String& path, int timeoutMs)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    juce::ChildProcess child;

    if (! child.start (juce::StringArray { path, versionArgument }, juce::ChildProcess::wantStdOut))
        return false;

    if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        child.waitForProcessToFinish (timeoutMs);
        return false;
    }

    return child.readAllProcessOutput().contains (getVersionText());
}

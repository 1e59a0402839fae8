#include "engine/StartupPatchGuard.h"

#include "model/FolderWalk.h"
#include "model/UserFile.h"

namespace
{
constexpr const char* unnamedPatch = "(unnamed)";

/** A marker holds a patch's name; anything longer is no marker of ours. */
constexpr juce::int64 maxMarkerBytes = 64 * 1024;

/** True when nobody holds the marker and its owner did not remove it: the owner ended during its
    load. An owner removes its marker before it lets go of the lock, so a marker that has gone by
    the time the lock is taken was finished with. */
bool wasLeftBehind (const juce::File& marker)
{
    FileLock lock (marker, false);
    return lock.tryLock() && marker.existsAsFile();
}
} // namespace

StartupPatchGuard::StartupPatchGuard (const juce::File& settingsFolder, const juce::String& product)
    : folder (settingsFolder),
      productName (product)
{
}

StartupPatchGuard::~StartupPatchGuard()
{
    endLoad();
}

juce::Array<juce::File> StartupPatchGuard::findMarkers (const juce::String& suffix) const
{
    juce::Array<juce::File> markers;

    FolderWalk::Request request;
    request.wildcard = productName + ".*" + suffix;
    request.depth = FolderWalk::Depth::thisFolder;
    request.includeHidden = true;

    for (const auto& file : FolderWalk::find (folder, request).files)
        if (file.getFileName().endsWith (suffix))
            markers.add (file);

    return markers;
}

juce::String StartupPatchGuard::takeInterruptedLoad()
{
    juce::String interrupted;

    for (const auto& file : findMarkers (markerSuffix))
    {
        if (! wasLeftBehind (file))
            continue;

        juce::String name, problem;
        UserFile::readText (file, maxMarkerBytes, name, problem);
        name = name.trim();

        if (interrupted.isEmpty())
            interrupted = name.isNotEmpty() ? name : juce::String (unnamedPatch);

        file.deleteFile();
    }

    // Half-made markers of processes that ended while making them are only removed.
    for (const auto& file : findMarkers (newMarkerSuffix))
        if (wasLeftBehind (file))
            file.deleteFile();

    return interrupted;
}

void StartupPatchGuard::beginLoad (const juce::String& patchName)
{
    endLoad();

    const auto stem = productName + "." + juce::Uuid().toString();
    const auto made = folder.getChildFile (stem + newMarkerSuffix);
    auto lock = std::make_unique<FileLock> (made);

    // Without a marker the load runs unprotected, as it does where the folder cannot be written.
    if (! lock->tryLock())
        return;

    const auto placed = folder.getChildFile (stem + markerSuffix);

    // The lock belongs to the open file, so it holds across the rename.
    if (! made.appendText (patchName, false, false, "\n") || ! made.moveFileTo (placed))
    {
        made.deleteFile();
        return;
    }

    markerFile = placed;
    marker = std::move (lock);
}

void StartupPatchGuard::endLoad()
{
    if (marker == nullptr)
        return;

    // Removed before the lock is let go: see wasLeftBehind().
    markerFile.deleteFile();
    marker.reset();
    markerFile = juce::File();
}

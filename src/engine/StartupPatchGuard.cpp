#include "engine/StartupPatchGuard.h"

#include "model/FolderWalk.h"
#include "model/UserFile.h"

namespace
{
constexpr const char* unnamedPatch = "(unnamed)";

/** A marker holds a patch's name; anything longer is no marker of ours. */
constexpr juce::int64 maxMarkerBytes = 64 * 1024;

/** How long a start waits for another start that is looking at the marker it makes (and may take
    it for a half-made marker left behind, and remove it). */
constexpr int makingLockTimeoutMs = 1000;

/** Locks a marker nobody holds: its owner ended during its load. An owner removes its marker
    before it lets go of the lock, and a lock is only taken on the file its name leads to
    (FileLock), so a marker that has gone by the time the lock is taken is never taken for one
    left behind. Null when someone holds the marker or it has gone. */
std::unique_ptr<FileLock> lockLeftMarker (const juce::File& marker)
{
    auto lock = std::make_unique<FileLock> (marker, false);
    return lock->tryLock() ? std::move (lock) : nullptr;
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

    // Each marker left behind is removed while it is locked: a lock let go before the removal
    // would let a start that makes a marker of the same name lock it first, and lose it.
    for (const auto& file : findMarkers (markerSuffix))
    {
        const auto lock = lockLeftMarker (file);

        if (lock == nullptr)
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
        if (const auto lock = lockLeftMarker (file))
            file.deleteFile();

    return interrupted;
}

void StartupPatchGuard::beginLoad (const juce::String& patchName)
{
    endLoad();

    const auto stem = productName + "." + juce::Uuid().toString();
    const auto made = folder.getChildFile (stem + newMarkerSuffix);
    auto lock = std::make_unique<FileLock> (made);

    // Another start may hold the new marker for a moment, taking it for one left behind: it is
    // then made again once that start lets go. Without a marker the load runs unprotected, as it
    // does where the folder cannot be written.
    if (! lock->lock (makingLockTimeoutMs))
        return;

    const auto placed = folder.getChildFile (stem + markerSuffix);

    // Nobody removes a marker while it is locked, so the name still leads to the locked file; the
    // lock belongs to the open file, so it holds across the rename.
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

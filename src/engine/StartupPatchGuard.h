#pragma once

// Crash protection for the patch the start-up loads. A start that crashes (or is killed) while it
// loads its patch must not crash the next start the same way: the next start uses the empty patch
// instead, once, and says so. Nothing else changes which patch starts next: the setting "patch"
// is never blanked, so overlapping instances, and instances that end without a clean exit at any
// other moment, leave the user's choice alone.
//
// While a start-up load runs, its instance holds a marker file in the settings folder,
// "<product>.<unique id>.patch-loading", holding the patch's name, with a FileLock on it; the
// marker goes when the load is over. A marker nobody holds a lock on was left by a process that
// ended during its load. Each start-up looks for such markers before it loads, removes them, and
// falls back to the empty patch when it found one. A marker is made under a temporary name
// (".patch-loading-new") and renamed once it is locked, so no other instance can take a marker
// for a left one while it is being made; a start that finds a marker left behind removes it
// while it holds its lock, so that the removal can never reach another start's new marker.
//
// Message thread.

#include "platform/FileLock.h"

#include <juce_core/juce_core.h>

#include <memory>

class StartupPatchGuard
{
public:
    static constexpr const char* markerSuffix = ".patch-loading";
    static constexpr const char* newMarkerSuffix = ".patch-loading-new";

    StartupPatchGuard (const juce::File& settingsFolder, const juce::String& productName);
    ~StartupPatchGuard();

    /** Removes the markers of loads whose process ended during them; the name of a patch one of
        them was loading, or empty when there was none. Markers of loads running now (in this
        process or another) are left alone. */
    juce::String takeInterruptedLoad();

    /** Marks the load of this patch as running, until endLoad() (or this object's end). */
    void beginLoad (const juce::String& patchName);
    void endLoad();

    /** True between beginLoad() and endLoad(). */
    bool isLoading() const noexcept { return marker != nullptr; }

private:
    juce::Array<juce::File> findMarkers (const juce::String& suffix) const;

    const juce::File folder;
    const juce::String productName;
    juce::File markerFile;            // the marker of the running load
    std::unique_ptr<FileLock> marker; // its lock, taken while it had its temporary name

    JUCE_DECLARE_NON_COPYABLE (StartupPatchGuard)
};

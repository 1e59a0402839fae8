#pragma once

// The native module libraries the test build makes (tests/effects/native/modules), and the means to
// load them as a user's: copies under fresh names in a fresh folder (each copy is a library of its
// own, with its own global state), and a handle on the hostile module through which a test chooses
// its misdeeds before the host loads it.

#include "support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace fixtures
{
/** A module library of the test build by its file name without ".so" ("Warm", "kind-prepare-eq"). */
inline juce::File testModule (const juce::String& name)
{
    return juce::File (PELVANORE_TEST_MODULES_DIR).getChildFile (name + ".so");
}

/** A fresh folder for module files, removed with it. */
class ModuleFolder
{
public:
    ModuleFolder()
        : folder (makeTemporaryFolder ("pelvanore-modules-"))
    {
    }

    ~ModuleFolder() { folder.deleteRecursively(); }

    /** Copies a test module into the folder under the given file name. */
    juce::File copy (const juce::String& module, const juce::String& fileName) const
    {
        const auto target = folder.getChildFile (fileName);
        testModule (module).copyFileTo (target);
        return target;
    }

    /** A file of text in the folder. */
    juce::File text (const juce::String& fileName, const juce::String& content) const
    {
        const auto target = folder.getChildFile (fileName);
        target.replaceWithText (content);
        return target;
    }

    const juce::File& get() const noexcept { return folder; }

    ModuleFolder (const ModuleFolder&) = delete;
    ModuleFolder& operator= (const ModuleFolder&) = delete;

private:
    juce::File folder;
};

/** The hostile module's misdeeds (see HostileModule.c). */
enum HostileMisdeed : unsigned
{
    endlessNames = 1u << 0,
    longName = 1u << 1,
    nameAtPageEnd = 1u << 2,
    overlongText = 1u << 3,
    garbageNumbers = 1u << 4,
    hugeProgramCount = 1u << 5,
    panelOverrun = 1u << 6,
    panelNegative = 1u << 7,
    labelPastEnd = 1u << 8,
    garbageEq = 1u << 9,
    crashInConstruct = 1u << 10,
    crashInProcessEq = 1u << 11,
    crashInName = 1u << 12,
    keepPointers = 1u << 13,
    divideByZero = 1u << 14,
    garbageSmoothing = 1u << 15,
    abortInPrepare = 1u << 16,
    waitInProcessEq = 1u << 19
};

/** A copy of the hostile module under a fresh name, opened by the test itself so that it can set
    the misdeeds; the host's load of the same file shares the library. */
class HostileModule
{
public:
    explicit HostileModule (unsigned misdeeds, const juce::String& fileName = "Hostile.so")
        : file (folder.copy ("Hostile", fileName)),
          handle (dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        if (auto* set = reinterpret_cast<void (*) (unsigned)> (dlsym (handle, "TestSetBehaviour")))
            set (misdeeds);
    }

    ~HostileModule()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    int processEqCalls() const { return call ("TestProcessEqCalls"); }
    int nameCalls() const { return call ("TestNameCalls"); }

    bool isOpen() const noexcept { return handle != nullptr; }

    ModuleFolder folder;
    juce::File file;

private:
    int call (const char* name) const
    {
        auto* function = reinterpret_cast<int (*)()> (dlsym (handle, name));
        return function != nullptr ? function() : -1;
    }

    void* handle;
};
} // namespace fixtures

#pragma once

// Script machines for the tests: a temporary "MIDIMachines" folder to write scripts into, a
// binding over a frame of its own, and the console read back as lines. The bindings and machines
// play as in an offline render unless a test asks for live play: the work between blocks is done
// at the start of each block, on the test's thread, so that what a test sees does not depend on
// when the collector's thread runs (LuaAPI::setRenderingOffline()).

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/ScriptLoader.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"
#include "support/TemporaryFolder.h"

#include <memory>
#include <string>

namespace fixtures
{
/** A block (in milliseconds) whose share of time no busy machine spends before a test's call is
    done: in live play the clock is read, and stops no call. */
inline constexpr double unhurriedBlockMs = 600000.0;

/** Limits small enough that runaway scripts end quickly. */
inline LuaLimits testLimits()
{
    LuaLimits limits;
    limits.memoryBytes = 8u << 20;
    limits.blockInstructions = 100000;
    limits.callInstructions = 1000000;
    return limits;
}

/** The test limits with the instruction budget as the only bound: for tests about other things,
    whose calls a sanitizer's pauses on a loaded machine may take past a bound on processor time
    (those bounds have tests of their own). */
inline LuaLimits countedLimits()
{
    auto limits = testLimits();
    limits.offlineBlockMs = 0.0;
    limits.callProcessorMs = 0.0;
    return limits;
}

/** A folder of scripts, removed afterwards. */
class ScriptFolder
{
public:
    ScriptFolder()
        : folder (makeTemporaryFolder ("pelvanore-scripts-"))
    {
    }

    ~ScriptFolder() { folder.deleteRecursively(); }

    /** Writes the bytes as the named file (sub-folders made as needed). */
    juce::File write (const juce::String& name, const std::string& bytes) const
    {
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        if (bytes.empty()) // replaceWithData() would delete the file
            file.deleteFile(), file.create();
        else
            file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    const juce::File& get() const noexcept { return folder; }

    ScriptFolder (const ScriptFolder&) = delete;
    ScriptFolder& operator= (const ScriptFolder&) = delete;

private:
    juce::File folder;
};

/** Every line the console holds, oldest first (the console is empty afterwards). */
inline juce::StringArray consoleOf (LuaAPI& api)
{
    juce::StringArray lines;
    juce::String line;
    while (api.popConsoleLine (line))
        lines.add (line);
    return lines;
}

/** A binding running a script over a frame of its own, as a machine's output frame. */
struct ScriptRig
{
    explicit ScriptRig (const std::string& script, const LuaLimits& limits = testLimits(), bool live = false)
        : api (folder.get(), &frame, limits)
    {
        api.setRenderingOffline (! live);
        loaded = api.runScript (script, error);
    }

    juce::StringArray console() { return consoleOf (api); }

    /** A block with one OnNote call, of a note's start; answers how often it took from or gave
        back to the heap. */
    long heapTrafficOfANoteStart()
    {
        const AllocationGuard guard;
        api.beginBlock();
        api.callNote (1, 60, 100, 0.0);
        return guard.allocations() + guard.frees();
    }

    ScriptFolder folder;
    TarvexFrame frame;
    LuaAPI api;
    bool loaded = false;
    juce::String error;
};

/** A machine made from a script written into a folder of its own. */
struct ScriptMachine
{
    explicit ScriptMachine (const std::string& script, const juce::String& fileName = "Script.lua",
                            const LuaLimits& limits = testLimits(), bool live = false)
        : isLive (live)
    {
        machine = createLuaMidiProcessor (folder.write (fileName, script), folder.get(), error, limits);
        if (machine != nullptr)
            machine->setRenderingOffline (! live);
    }

    juce::StringArray console() { return machine != nullptr ? consoleOf (*machine->getAPI()) : juce::StringArray(); }

    ScriptFolder folder;
    LuaMidiProcessor::Ptr machine;
    juce::String error;
    bool isLive = false;
};

/** A script machine fed one frame per block, as the player feeds it. */
struct ScriptBlocks : ScriptMachine
{
    explicit ScriptBlocks (const std::string& script, const LuaLimits& limits = testLimits(),
                           const juce::String& fileName = "Script.lua", bool live = false)
        : ScriptMachine (script, fileName, limits, live)
    {
        input.frameDuration = 5.8f;
    }

    /** One block of these notes (and messages, at sample 0); the output's pitches. In live play
        the block first waits for the script lock, which the collector's thread may hold for a
        moment between blocks: a block of a test never goes without the script (a host's does, and
        says so: LuaRenderThreadTest). */
    std::vector<int> block (std::vector<TrackedNote> notes, std::initializer_list<juce::MidiMessage> messages = {})
    {
        input.notes = std::move (notes);
        input.midi.clear();
        for (const auto& message : messages)
            input.midi.addEvent (message, 0);

        const std::unique_ptr<juce::ScopedLock> held (
            isLive ? std::make_unique<juce::ScopedLock> (machine->getAPI()->getScriptLock()) : nullptr);
        machine->process (audio, &input);
        return pitchesOf (output());
    }

    const std::vector<TrackedNote>& output() const { return machine->outputFrame.notes; }
    std::vector<std::vector<int>> midiOut() const { return bytesOf (machine->outputFrame.midi); }

    TarvexFrame input;
    juce::AudioBuffer<float> audio;
};
} // namespace fixtures

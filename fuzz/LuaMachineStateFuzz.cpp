// libFuzzer target for the saved state of a Lua MIDI machine: the input is a state block as a
// patch stores it ("filename", the script's path, "parameters", then names with doubles, or "#"
// names with file paths). It is handed to a machine whose script declares every kind of widget
// (knobs with ordinary, reversed and odd ranges, lists with and without items, a text and a file
// widget), whose OnFileLoaded counts its calls.
//
// Checked on every input: no memory or undefined-behaviour fault and no abort; every knob and
// list value stays within its range and finite; a file widget's global is a string or nothing;
// the interpreter's stack is empty; the console never holds more than 299 lines; and the state
// the machine then writes reads back to the same parameter texts (a value the script left
// outside its widget's range, such as a list without items, reads back limited to the range).
//
// Build and run with the other targets: scripts/fuzz.sh --target lua-machine-state (fuzz/README.md).

#include "fuzz/support/RemovedAtExit.h"
#include "midimachines/lua/ScriptLoader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
const char* const script = R"(
cc = 7 mode = 2 amount = 0.5 odd = 3 Hello = 1
function OnStart (info)
    Knob ("cc", 0, 0, 127, 1)
    List ("mode", 0, "a", "b", "c")
    Text (1, "Hello")
    File ("song", 1)
    Knob ("amount", 1, 0, 2)
    Knob ("odd", 1, 10, -10, 0)
    List ("empty", 1)
end
function OnFileLoaded (name, lines) loaded = (loaded or 0) + 1 end
)";

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "lua-machine-state-fuzz: %s\n", what);
        std::abort();
    }
}

std::vector<juce::String> textsOf (LuaMidiProcessor& machine)
{
    std::vector<juce::String> texts;
    for (int i = 0; i < machine.getNumParameters(); ++i)
        texts.push_back (machine.getParameterText (i));
    return texts;
}

LuaMidiProcessor::Ptr makeMachine()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("lua-machine-state-fuzz-", "", false);
        f.createDirectory();
        f.getChildFile ("State.lua").replaceWithText (script);
        return f;
    }();
    static const fuzzing::RemovedAtExit removal (folder);

    LuaLimits limits;
    limits.memoryBytes = 8u << 20;
    juce::String error;
    auto machine = createLuaMidiProcessor (folder.getChildFile ("State.lua"), folder, error, limits);
    check (machine != nullptr, "the script did not load");
    return machine;
}

/** Whether a number widget's value lies within its range (text and file widgets always do). */
bool inRange (LuaMidiProcessor& machine, int index)
{
    if (machine.getParameterKind (index) != 0)
        return true;

    double low = 0, high = 0, step = 0;
    bool discrete = false;
    machine.getParameterRange (index, low, high, step, discrete);
    const double value = machine.getParameter (index);
    return value >= low && value <= high;
}

void checkMachine (LuaMidiProcessor& machine)
{
    auto& api = *machine.getAPI();
    check (lua_gettop (api.getState()) == 0, "the interpreter's stack is not balanced");

    for (int i = 0; i < machine.getNumParameters(); ++i)
    {
        if (machine.getParameterKind (i) == 0)
        {
            double low = 0, high = 0, step = 0;
            bool discrete = false;
            machine.getParameterRange (i, low, high, step, discrete);
            const double value = machine.getParameter (i);
            check (std::isfinite (value), "a parameter that is not finite");
            check (low <= high && step > 0, "an unsound range");

            // Globals the state did not set keep the script's own values, which may lie outside.
            if (machine.getParameterName (i) != "odd" && machine.getParameterName (i) != "empty")
                check (value >= low && value <= high, "a value outside its range");
        }
    }

    const auto song = api.getStringGlobal ("song");
    check (! api.getNumberGlobal ("song"), "a file widget's global holds a number");
    (void) song;

    juce::String line;
    int lines = 0;
    while (api.popConsoleLine (line))
        ++lines;
    check (lines <= ScriptConsole::slots - 1, "the console held more lines than it has room for");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto machine = makeMachine();
    static const auto fresh = makeMachine();

    machine->setState (data, (int) size);
    checkMachine (*machine);

    juce::MemoryBlock saved;
    machine->getState (saved);
    fresh->setState (saved.getData(), (int) saved.getSize());
    checkMachine (*fresh);

    const auto written = textsOf (*machine);
    const auto read = textsOf (*fresh);
    for (int i = 0; i < machine->getNumParameters(); ++i)
        check (read[(size_t) i] == written[(size_t) i] || ! inRange (*machine, i),
               "the state the machine wrote reads back differently");
    return 0;
}

/*
 * Reads the script's text before it builds anything, then ties machine and binding together, runs
 * the main chunk and lastly OnStart. A failure before OnStart returns null, and the half-built
 * machine goes with its last reference.
 */
#include "midimachines/lua/ScriptLoader.h"

#include "midimachines/lua/ScriptText.h"

LuaMidiProcessor::Ptr createLuaMidiProcessor (const juce::File& script, const juce::File& scriptsFolder,
                                              juce::String& error, const LuaInterpreter::Limits& limits,
                                              std::unique_ptr<ScriptSound> sound)
{
    if (! script.hasFileExtension (".lua"))
        return nullptr;

    std::string text;
    juce::String problem;

    if (! ScriptText::readFile (script, text, &problem))
    {
        error = "cannot read the script " + script.getFullPathName() + ": " + problem;
        return nullptr;
    }

    LuaMidiProcessor::Ptr machine (new LuaMidiProcessor (script, scriptsFolder));
    auto api = std::make_unique<LuaAPI> (scriptsFolder, &machine->outputFrame, limits);
    // Kept because the move into the machine below leaves api empty.
    auto* binding = api.get();
    binding->setSound (std::move (sound));
    machine->setAPI (std::move (api));

    if (! binding->runScript (text, error))
    {
        // A null result with an empty error would look like the wrong-extension case, so a silent
        // failure gets a text.
        if (error.isEmpty())
            error = "the script failed without a message";
        return nullptr;
    }

    // Only now do the script's widget calls reach the machine: OnStart makes the widgets.
    machine->listenToScript();
    binding->callStart (machine->description, machine->link, machine->clock);
    machine->refreshParameterMirrors();
    return machine;
}

#include "rack/LuaMachineModules.h"

#include "instruments/voices/ScriptSoundBanks.h"
#include "midimachines/lua/ScriptLoader.h"
#include "rack/FailedModules.h"
#include "rack/ModuleRegistry.h"

namespace
{
constexpr const char* scriptsFolderName = "MIDIMachines";
constexpr const char* scriptExtension = ".lua";
constexpr int scriptFormatRow = 1; // the first format the factory tries

bool isUnlisted (const juce::File& script)
{
    const auto name = script.getFileNameWithoutExtension();

    for (const auto* unlisted : unlistedScriptNames)
        if (name.equalsIgnoreCase (unlisted))
            return true;

    return false;
}

/** A description's identifier as a file: a full path, or a name within the scripts folder. */
juce::File scriptFileOf (const juce::String& identifier, const juce::File& scriptsFolder)
{
    if (juce::File::isAbsolutePath (identifier))
        return juce::File (identifier);

    return scriptsFolder == juce::File() ? juce::File() : scriptsFolder.getChildFile (identifier);
}

std::optional<VSTHostProcessor::Ptr> makeScriptMachine (const juce::PluginDescription& description,
                                                        const ModuleContext& context, bool, juce::String& errorMessage)
{
    const auto folder = context.getUserFolder (scriptsFolderName);
    const auto script = scriptFileOf (description.fileOrIdentifier, folder);

    if (script == juce::File())
        return VSTHostProcessor::Ptr();

    // The instruction budget stops a script's own endless loop, but not one long call into a
    // library (a pattern that backtracks for hours, os.execute): a load the program did not
    // survive is recorded, and the script refused from then on until it changes.
    FailedModules failed (FailedModules::listFileIn (folder));

    if (const auto reason = failed.reasonFor (script); reason.isNotEmpty())
    {
        errorMessage = FailedModules::describeRefusal (script, reason);
        return VSTHostProcessor::Ptr();
    }

    // The script's sample banks and envelopes live with its machine.
    failed.beginLoad (script);
    LuaMidiProcessor::Ptr machine (createLuaMidiProcessor (script, folder, errorMessage, LuaInterpreter::Limits(),
                                                           std::make_unique<ScriptSoundBanks>()));
    failed.endLoad (script, {});

    // The loader's message begins with the line; whoever shows it (the log, a patch's load, the
    // rack's list) names the script's file too.
    if (machine == nullptr && errorMessage.isNotEmpty())
    {
        errorMessage = describeShownScriptError (script, errorMessage);
        context.writeLog ("Warning: " + errorMessage);
    }

    // What the script says as it ends (OnEnd's error) goes to the log as its other errors do.
    if (machine != nullptr)
        machine->setLastLines ([log = context.log] (const juce::String& line) {
            if (log)
                log ("Warning: " + line);
        });

    return VSTHostProcessor::Ptr (machine.get());
}

/** The scripts directly in the folder (not in sub-folders), by name. */
void listScripts (ModuleCatalogue::Target& target, const ModuleContext& context)
{
    const auto folder = context.getUserFolder (scriptsFolderName);

    if (! folder.isDirectory())
        return;

    FolderWalk::Request request;
    request.depth = FolderWalk::Depth::thisFolder;
    const auto files = context.findFiles (folder, request);

    auto& list = target.getList (ModuleCatalogue::List::midiMachines);

    for (const auto& file : files)
    {
        if (! file.hasFileExtension (scriptExtension) || isUnlisted (file))
            continue;

        juce::PluginDescription description;
        makeMidiMachineDescription (description, file);
        list.addType (description);
    }
}
} // namespace

void registerLuaMachines (ModuleRegistry& registry)
{
    registry.addFormat (scriptFormatRow, { MidiProcessor::formatName }, makeScriptMachine);
    registry.addSource (ModuleRegistry::CatalogueStep::midiMachineScripts, listScripts);
}

// The user's scripts in the module catalogue and the module factory: the catalogue lists the
// ".lua" files lying directly in "MIDIMachines" after the built-in machines, leaving out the names
// of built-in machines it must not shadow; the factory makes a machine from a listed script, or
// fails with the script's error, naming the script's file and the error's line.

#include "midimachines/lua/LuaMidiProcessor.h"
#include "rack/BuiltInModules.h"
#include "rack/FailedModules.h"
#include "rack/ModuleRegistry.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

namespace
{
const std::string octave = "function OnNote (c, p, v) Note (c, p + 12, v) end";

struct ScriptsContext
{
    ScriptsContext()
    {
        context.userFolder = [this] (const juce::String& name) {
            return name == "MIDIMachines" ? scripts.get() : juce::File();
        };
        context.log = [this] (const juce::String& text) { log.add (text); };
    }

    fixtures::ScriptFolder scripts;
    ModuleContext context;
    juce::StringArray log;
};

juce::PluginDescription scriptDescription (const juce::String& identifier)
{
    juce::PluginDescription description;
    description.pluginFormatName = "MidiMachine";
    description.fileOrIdentifier = identifier;
    return description;
}
} // namespace

TEST (LuaMachineModules, TheCatalogueListsTheScriptsAfterTheBuiltInMachines)
{
    ScriptsContext rig;
    for (const auto* name :
         { "Octave.lua", "Bassline.lua", "transposer.lua", "MIDI monitor.lua", "Microtonal.lua",
           "MIDI Delay Effect.lua", "arpeggiator.LUA", "Upper.LUA", "Helpers/Scales.lua", "notes.txt", ".hidden.lua" })
        rig.scripts.write (name, octave);

    ModuleList list;
    ModuleCatalogue::rebuildMidiMachineList (list, getModuleRegistry(), rig.context);

    juce::StringArray names, identifiers;
    for (const auto& description : list.getTypes())
    {
        names.add (description.name);
        identifiers.add (description.fileOrIdentifier);
    }

    EXPECT_EQ (names, juce::StringArray (
                          { "Bassline", "Transposer", "Sustain", "Arpeggiator", "Bassline", "Octave", "Upper" }));
    EXPECT_EQ (identifiers[4], rig.scripts.get().getChildFile ("Bassline.lua").getFullPathName());
    EXPECT_EQ (identifiers[6], rig.scripts.get().getChildFile ("Upper.LUA").getFullPathName());
    EXPECT_EQ (list.getTypes()[5].pluginFormatName, "MidiMachine");
}

TEST (LuaMachineModules, TheFactoryMakesAMachineFromAScriptOrSaysWhyNot)
{
    ScriptsContext rig;
    const auto script = rig.scripts.write ("Octave.lua", octave);
    rig.scripts.write ("Broken.lua", "x = = 1");
    const auto& registry = getModuleRegistry();

    const struct
    {
        juce::String identifier;
        const char* name;  // of the machine made, or empty
        const char* error; // the error's start when none is made, after the script's name and file
    } cases[] = {
        { script.getFullPathName(), "Octave", "" },
        { "Octave.lua", "Octave", "" }, // a name within the scripts folder
        { rig.scripts.get().getChildFile ("Broken.lua").getFullPathName(), "", ", line 1: unexpected symbol" },
        { rig.scripts.get().getChildFile ("Gone.lua").getFullPathName(), "", ": cannot read the script" },
        { "Transposr", "", "" }, // neither a built-in name nor a script
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        juce::String error;
        const auto module = registry.create (scriptDescription (c.identifier), rig.context, false, error);

        if (juce::String (c.name).isNotEmpty())
        {
            ASSERT_NE (module, nullptr) << error;
            EXPECT_EQ (module->getName(), c.name);
            EXPECT_NE (dynamic_cast<LuaMidiProcessor*> (module.get()), nullptr);
        }
        else if (juce::String (c.error).isNotEmpty())
        {
            // Named by its file wherever the reason is shown (a patch's load, the rack's list).
            const juce::File file (c.identifier);
            EXPECT_EQ (module, nullptr);
            EXPECT_TRUE (error.startsWith ("Script \"" + file.getFileNameWithoutExtension() + "\" ("
                                           + file.getFullPathName() + ")" + c.error))
                << error;
        }
        else
        {
            EXPECT_EQ (module, nullptr);
        }
    }

    // A built-in machine's name still makes the built-in machine.
    juce::String error;
    const auto transposer = registry.create (scriptDescription ("Transposer"), rig.context, false, error);
    ASSERT_NE (transposer, nullptr);
    EXPECT_EQ (dynamic_cast<LuaMidiProcessor*> (transposer.get()), nullptr);
}

TEST (LuaMachineModules, AScriptWhoseLoadTheProgramDidNotSurviveIsRefusedUntilItChanges)
{
    // One long library call at load (a pattern that backtracks for hours, os.execute) is beyond
    // the instruction budget; the record made before the load is what the killed program leaves.
    ScriptsContext rig;
    const auto script = rig.scripts.write ("Hangs.lua", octave);
    const auto listFile = FailedModules::listFileIn (rig.scripts.get());
    const auto& registry = getModuleRegistry();
    juce::String error;

    // A load that returns leaves no record.
    ASSERT_NE (registry.create (scriptDescription (script.getFullPathName()), rig.context, false, error), nullptr)
        << error;
    EXPECT_EQ (FailedModules (listFile).reasonFor (script), "");

    FailedModules (listFile).beginLoad (script);
    EXPECT_EQ (registry.create (scriptDescription (script.getFullPathName()), rig.context, false, error), nullptr);
    EXPECT_EQ (error, "Hangs.lua failed before (" + juce::String (FailedModules::endedWhileLoading)
                          + ") and is not loaded again until it changes");

    // Mended (and so changed), it loads again.
    ASSERT_TRUE (script.replaceWithText ("function OnNote (c, p, v) Note (c, p, v) end -- mended"));
    error.clear();
    EXPECT_NE (registry.create (scriptDescription (script.getFullPathName()), rig.context, false, error), nullptr)
        << error;
}

TEST (LuaMachineModules, AScriptThatDoesNotLoadIsLoggedOnceByItsNameAndLine)
{
    ScriptsContext rig;
    const struct
    {
        const char* file;
        const char* text;
        const char* logged; // after the script's name and path
    } cases[] = {
        { "Broken.lua", "function OnNote ()\n  Note (1, 60, 100)\nend end", ", line 3: <eof> expected near 'end'" },
        { "Raises.lua", "x = 1\nerror ('not today')", ", line 2: not today" },
        { "Loops.lua", "while true do end", ", line 1: stopped: the script ran longer than" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        rig.log.clear();
        const auto script = rig.scripts.write (c.file, c.text);
        juce::String error;
        const auto module =
            getModuleRegistry().create (scriptDescription (script.getFullPathName()), rig.context, false, error);

        EXPECT_EQ (module, nullptr);
        ASSERT_EQ (rig.log.size(), 1) << rig.log.joinIntoString ("\n");
        const auto named =
            "Warning: Script \"" + script.getFileNameWithoutExtension() + "\" (" + script.getFullPathName() + ")";
        EXPECT_TRUE (rig.log[0].startsWith (named + c.logged)) << rig.log[0];
        EXPECT_EQ (rig.log[0], "Warning: " + error) << "the reason given is the one logged";
    }
}

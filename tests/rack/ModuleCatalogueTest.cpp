// The catalogue of a program with nothing in its user folders, as one table per list: every entry
// in its order and with every field of its family's description (name, descriptive name, format,
// category, maker, version, identifier, file time, update time, uid, instrument flag, channels,
// shared container). A rebuild gives the same lists again; the MIDI machine list alone is appended
// to, not cleared.

#include "rack/ModuleCatalogue.h"
#include "rack/BuiltInModules.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using List = ModuleCatalogue::List;

struct Row
{
    const char* name;
    const char* descriptiveName;
    const char* format;
    const char* category;
    const char* identifier;
    int uid;
    bool instrument;
    int inputs, outputs;
    int year; // of the file time: 1 February, 01:01:00 local time
};

juce::String describe (const juce::PluginDescription& d)
{
    return d.name + " | " + d.descriptiveName + " | " + d.pluginFormatName + " | " + d.category + " | "
           + d.manufacturerName + " | " + d.version + " | " + d.fileOrIdentifier + " | "
           + juce::String (d.lastFileModTime.toMilliseconds()) + " | "
           + juce::String (d.lastInfoUpdateTime.toMilliseconds()) + " | " + juce::String (d.uniqueId) + " | "
           + (d.isInstrument ? "instrument" : "-") + " | " + juce::String (d.numInputChannels) + "/"
           + juce::String (d.numOutputChannels) + " | " + (d.hasSharedContainer ? "shared" : "-");
}

juce::String describe (const Row& r)
{
    juce::PluginDescription d;
    d.name = r.name;
    d.descriptiveName = r.descriptiveName;
    d.pluginFormatName = r.format;
    d.category = r.category;
    d.manufacturerName = "Pelvanore";
    d.version = "1.0";
    d.fileOrIdentifier = r.identifier;
    d.lastFileModTime = juce::Time (r.year, 1, 1, 1, 1, 0, 0, true);
    d.lastInfoUpdateTime = juce::Time (0);
    d.uniqueId = r.uid;
    d.isInstrument = r.instrument;
    d.numInputChannels = r.inputs;
    d.numOutputChannels = r.outputs;
    d.hasSharedContainer = false;
    return describe (d);
}

Row synth (const char* name, const char* type)
{
    return { name, type, "Built-in", "Synths", name, 0, true, 0, 2, 2016 };
}
Row effect (const char* name, const char* type)
{
    return { name, type, "Built-in", "Effects", name, 4, false, 2, 2, 2015 };
}
Row machine (const char* name)
{
    return { name, name, "MidiMachine", "MidiMachine", name, 0, false, 0, 0, 2015 };
}
Row cabinet (const char* name, const char* identifier)
{
    return { name, name, "Built-in", "Cabinet", identifier, 2, false, 2, 2, 2015 };
}

/** A context whose user folders are empty folders of a fresh home and whose settings are empty. */
struct EmptyUserFolders
{
    EmptyUserFolders()
    {
        context.userFolder = [this] (const juce::String& name) {
            const auto folder = home.getChildFile (name);
            folder.createDirectory();
            return folder;
        };
        context.log = [this] (const juce::String& text) { log.add (text); };
        context.setting = [] (const juce::String&) { return juce::String(); };
    }

    ~EmptyUserFolders() { home.deleteRecursively(); }

    juce::File home = fixtures::makeTemporaryFolder ("catalogue-home");
    ModuleContext context;
    juce::StringArray log;
};
} // namespace

TEST (ModuleCatalogue, WithEmptyFoldersHoldsExactlyTheBuiltInEntriesWithEveryField)
{
    EmptyUserFolders folders;
    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), folders.context);

    const std::map<List, std::vector<Row>> expected {
        { List::instruments,
          { synth ("MDA E-Piano", "E-Piano/Rhodes"), synth ("MDA Piano", "Piano"),
            synth ("JX10 AM Synth", "JX10 AM Synth"), synth ("DX10 FM Synth", "DX10 FM Synth") } },
        { List::effects,
          {
              { "Varu Dorezizoz", "", "NHX", "NHX", "Varu Dorezizoz", 4, false, 2, 2, 2015 },
              { "Duzu Razedava ZA", "", "EQX", "EQX", "Duzu Razedava ZA", 4, false, 2, 2, 2015 },
              effect ("Direct", "Direct throughput"),
              effect ("Tube Amp", "Tube Amp"),
              effect ("Solid State Amp", "Solid State Amp"),
              effect ("VD1 Overdrive", "Overdrive Pedal"),
              effect ("VS9 Screamer", "Overdrive Pedal"),
              effect ("Chorus", "Chorus"),
              effect ("Delay", "Delay"),
              effect ("Flanger", "Flanger"),
          } },
        { List::cabinets,
          { cabinet ("Cabinet 1", "1_1801053456648607582"), cabinet ("Cabinet 2", "1_1681741292344781854"),
            cabinet ("Cabinet 3", "1_3756670761186685747"), cabinet ("Cabinet 4", "1_3198799312243377214"),
            cabinet ("Cabinet 5", "1_7208130393260858084"), cabinet ("Cabinet 6", "1_2352597776958060087") } },
        { List::reverbs,
          { { "Reverb", "Reverb", "Reverb", "Reverb", "2751769258435193524", 100, false, 2, 2, 2016 } } },
        { List::midiMachines,
          { machine ("Bassline"), machine ("Transposer"), machine ("Sustain"), machine ("Arpeggiator") } },
        { List::tools,
          { machine ("Poly Tuner"), machine ("Chord Wheel"), machine ("Keyboard"), machine ("Waveform"),
            machine ("MIDI Monitor") } },
    };

    for (const auto& [list, rows] : expected)
    {
        SCOPED_TRACE ((int) list);
        const auto entries = catalogue.getList (list).getTypes();
        ASSERT_EQ ((size_t) entries.size(), rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (describe (entries[(int) i]), describe (rows[i]));
    }

    // The hosted step and the folder steps say what they do; of the folders only the sample banks'
    // exists (user folders are made when asked for), the unset cabinet and reverb folders do not.
    const juce::StringArray expectedLog { "Reading plugins List", "  - Sfz samplebanks",
                                          "Loading SFZ samplebanks from: "
                                              + folders.home.getChildFile ("SampleBanks").getFullPathName(),
                                          "  - Cabinets", "  - Reverbs" };
    EXPECT_EQ (folders.log, expectedLog);
}

TEST (ModuleCatalogue, ARebuildGivesTheSameListsAndTheMachineListAloneIsAppendedTo)
{
    EmptyUserFolders folders;
    ModuleCatalogue catalogue;
    catalogue.rebuild (getModuleRegistry(), folders.context);

    const auto all = [&catalogue] {
        juce::StringArray lines;
        for (int l = 0; l < ModuleCatalogue::numLists; ++l)
            for (const auto& d : catalogue.getList ((List) l).getTypes())
                lines.add (juce::String (l) + ": " + describe (d));
        return lines;
    };

    const auto first = all();
    catalogue.rebuild (getModuleRegistry(), folders.context);
    EXPECT_EQ (all(), first);

    // Appended to: the built-in machines replace themselves in place (same identifier and uid).
    auto& machines = catalogue.getList (List::midiMachines);
    ModuleCatalogue::rebuildMidiMachineList (machines, getModuleRegistry(), folders.context);
    EXPECT_EQ (machines.getNumTypes(), 4);
}

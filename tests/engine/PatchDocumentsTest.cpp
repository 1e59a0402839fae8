// The fifteen patch documents the program ships, item by item: the three built-in patches as the
// patch library reads them, and the bass edition's twelve presets as they are written to their
// files and read back. Module states are decoded and compared as the floats they hold; the states
// the program makes when it writes the presets (synth programs, the script machine's knob) are
// given to fresh modules, which must take them.

#include "engine/PatchLibrary.h"
#include "engine/PresetPatches.h"
#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/DefaultScripts.h"
#include "midimachines/lua/LuaMachineState.h"
#include "midimachines/lua/LuaMidiProcessor.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleStateText.h"
#include "support/GuiEnvironment.h"
#include "support/ShippedPatches.h"
#include "support/ShortWrites.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

namespace
{
using fixtures::shipped::DocumentCase;
using fixtures::shipped::documents;
using fixtures::shipped::SlotCase;

bool isPairKey (const juce::String& key)
{
    return juce::StringArray (
               { "instrument", "instrument-effect", "stomp-effect", "amp", "amp-effect", "master-effect" })
        .contains (key);
}

/** A child's "value"; nothing when the child is missing. */
std::optional<juce::String> valueOf (const juce::XmlElement& document, const juce::String& key)
{
    if (const auto* child = document.getChildByName (key))
        return child->getStringAttribute ("value");

    return std::nullopt;
}

juce::MemoryBlock decode (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::String problem;
    EXPECT_TRUE (ModuleStateText::decode (text, block, problem)) << text << ": " << problem;
    return block;
}

float floatAt (const juce::MemoryBlock& block, size_t index)
{
    float value = 0;
    std::memcpy (&value, static_cast<const char*> (block.getData()) + 4 * index, 4);
    return value;
}

class PatchDocuments : public GuiTest
{
protected:
    PatchDocuments()
    {
        context.userFolder = [this] (const juce::String& name) {
            auto folder = user.getChildFile (name);
            folder.createDirectory();
            return folder;
        };
        context.log = [this] (const juce::String& text) { log.add (text); };
    }

    ~PatchDocuments() override { user.deleteRecursively(); }

    juce::File patchesFolder() const { return user.getChildFile ("Patches"); }

    /** The edition's presets written as the user's restore writes them (the record of what was
        shipped is left unwritten); how many were written. */
    int writePresets (Edition edition)
    {
        ShippedFiles shipped (patchesFolder());
        return PresetPatches::writeAll (shipped, edition, context);
    }

    VSTHostProcessor::Ptr make (const juce::String& module)
    {
        juce::PluginDescription description;

        if (module == "Add Bass Note")
            makeMidiMachineDescription (description,
                                        context.getUserFolder ("MIDIMachines").getChildFile ("Add Bass Note.lua"));
        else
            description.fileOrIdentifier = module;

        juce::String error;
        auto made = getModuleRegistry().create (description, context, true, error);
        EXPECT_NE (made, nullptr) << module << ": " << error;
        return made;
    }

    void checkState (const SlotCase& slot, const juce::String& text)
    {
        SCOPED_TRACE (juce::String (slot.key) + " " + slot.module);

        switch (slot.kind)
        {
            case SlotCase::empty:
                EXPECT_EQ (text, "");
                return;

            case SlotCase::exact:
                EXPECT_EQ (text, slot.text);
                EXPECT_EQ (decode (text).getSize(), 13u); // a reverb state
                return;

            case SlotCase::floats:
            {
                const auto block = decode (text);
                const juce::String tail (slot.text);
                const auto tailBytes = tail.isEmpty() ? 0u : (size_t) tail.getNumBytesAsUTF8() + 1;
                ASSERT_EQ (block.getSize(), 4 * slot.values.size() + tailBytes);

                for (size_t i = 0; i < slot.values.size(); ++i)
                    EXPECT_NEAR (floatAt (block, i), slot.values[i], 1.0e-6) << "float " << i;

                if (tail.isNotEmpty())
                    EXPECT_EQ (
                        juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 4 * slot.values.size()),
                        tail);
                return;
            }

            case SlotCase::program:
            {
                const auto block = decode (text);
                ASSERT_GE (block.getSize(), 4u + 24u);
                juce::int32 index = -1;
                std::memcpy (&index, block.getData(), 4);
                EXPECT_EQ (index, slot.programIndex);

                // The program's name, in 24 bytes, closes the state; what follows its zero byte is
                // not read (the built-in texts hold stray bytes there).
                constexpr size_t nameBytes = 24;
                const auto* name = static_cast<const char*> (block.getData()) + block.getSize() - nameBytes;
                ASSERT_NE (std::memchr (name, 0, nameBytes), nullptr);
                EXPECT_EQ (juce::String (name), slot.text);

                for (size_t i = 0; i < slot.values.size(); ++i)
                    EXPECT_NEAR (floatAt (block, i + 1), slot.values[i], 1.0e-6) << "value " << i;

                // A fresh synth takes the state: the program is chosen and the state reads back.
                auto synth = make (slot.module);
                ASSERT_NE (synth, nullptr);
                synth->setState (block.getData(), (int) block.getSize());
                EXPECT_EQ (synth->getCurrentProgramName(), slot.text);
                juce::MemoryBlock again;
                synth->getState (again);
                ASSERT_EQ (again.getSize(), block.getSize());
                EXPECT_EQ (std::memcmp (again.getData(), block.getData(), block.getSize() - nameBytes), 0);
                EXPECT_EQ (juce::String (static_cast<const char*> (again.getData()) + block.getSize() - nameBytes),
                           slot.text);
                return;
            }

            case SlotCase::knob:
            {
                const auto block = decode (text);
                LuaMachineState::Reader reader (block.getData(), block.getSize());
                EXPECT_EQ (reader.string(), "filename");
                EXPECT_EQ (reader.string(), user.getChildFile ("MIDIMachines/Add Bass Note.lua").getFullPathName());
                EXPECT_EQ (reader.string(), "parameters");
                EXPECT_EQ (reader.string(), "velocity_multiplier");
                EXPECT_NEAR (reader.number().value_or (-1.0), slot.knobValue, 1.0e-9);
                EXPECT_TRUE (reader.atEnd());

                // A fresh machine of the script takes the value from the state.
                auto machine = make (slot.module);
                ASSERT_NE (machine, nullptr);
                machine->setState (block.getData(), (int) block.getSize());
                ASSERT_EQ (machine->getParameterName (0), "velocity_multiplier");
                EXPECT_NEAR (machine->getParameter (0), slot.knobValue, 1.0e-9);
                return;
            }

            case SlotCase::nameOnly:
                return;
        }
    }

    void checkDocument (const DocumentCase& expected, const juce::XmlElement& document)
    {
        SCOPED_TRACE (expected.name);
        EXPECT_TRUE (document.hasTagName ("patch"));
        EXPECT_EQ (document.getNumAttributes(), 0);
        int items = 1; // the description

        for (const auto& slot : expected.slots)
        {
            const juce::String key (slot.key);

            if (slot.kind == SlotCase::nameOnly)
            {
                EXPECT_EQ (valueOf (document, key), juce::String (slot.module)) << key;
                EXPECT_FALSE (valueOf (document, key + "-state").has_value()) << key;
                items += 1;
            }
            else if (isPairKey (key))
            {
                // Both halves of a pair slot hold the same module and state.
                for (const auto* half : { "-32", "-64" })
                    EXPECT_EQ (valueOf (document, key + half), juce::String (slot.module)) << key << half;

                const auto state = valueOf (document, key + "-state-64");
                ASSERT_TRUE (state.has_value()) << key;
                EXPECT_EQ (valueOf (document, key + "-state-32"), state) << key;
                EXPECT_FALSE (valueOf (document, key).has_value()) << key;
                checkState (slot, *state);
                items += 4;
            }
            else
            {
                EXPECT_EQ (valueOf (document, key), juce::String (slot.module)) << key;
                const auto state = valueOf (document, key + "-state");
                ASSERT_TRUE (state.has_value()) << key;
                checkState (slot, *state);
                items += 2;
            }
        }

        for (const auto& [key, value] : expected.controls)
        {
            const auto text = valueOf (document, key);
            ASSERT_TRUE (text.has_value()) << key;
            EXPECT_EQ ((float) text->getDoubleValue(), (float) value) << key << " " << *text;

            if (juce::StringArray ({ "polyphony", "pitch-bends", "pitch-bend-range", "after-touch", "legato" })
                    .contains (key))
                EXPECT_TRUE (text->containsOnly ("0123456789")) << key << " is an int: " << *text;
        }

        for (const auto& [key, value] : expected.others)
            EXPECT_EQ (valueOf (document, key), juce::String (value)) << key;

        items += (int) (expected.controls.size() + expected.others.size());

        if (! expected.midiLearn.empty())
        {
            const auto* learned = document.getChildByName ("midilearn");
            ASSERT_NE (learned, nullptr);
            EXPECT_FALSE (learned->hasAttribute ("value"));
            EXPECT_EQ (learned->getNumChildElements(), (int) expected.midiLearn.size());

            for (const auto& [key, controller] : expected.midiLearn)
                EXPECT_EQ (valueOf (*learned, key), juce::String (controller)) << key;

            ++items;
        }

        EXPECT_EQ (valueOf (document, "description"), juce::String (expected.description));

        // Nothing else: controls not listed read as their defaults, slots not listed are empty.
        EXPECT_EQ (document.getNumChildElements(), items);
    }

    juce::File user { fixtures::makeTemporaryFolder ("pelvanore-presets-") };
    ModuleContext context;
    juce::StringArray log;
};
} // namespace

TEST_F (PatchDocuments, BuiltInPatchesHoldTheirItemsAndReadNoFile)
{
    // Files of the built-in patches' names are never read, not even broken ones.
    patchesFolder().createDirectory();

    for (const auto* name : { "Default", "Test Piano", "Rhodes" })
        ASSERT_TRUE (patchesFolder().getChildFile (juce::String (name) + ".opatch").replaceWithText ("<not a patch"));

    PatchLibrary library ([this] { return patchesFolder(); }, "Rhodes");

    for (const auto& expected : documents())
    {
        if (! expected.builtIn)
            continue;

        juce::String problem;
        const auto document = library.read (expected.name, problem);
        ASSERT_NE (document, nullptr) << expected.name << ": " << problem;
        checkDocument (expected, *document);
    }

    // The empty name is "Default"; the names are exact, so other spellings are files.
    juce::String problem;
    const auto unnamed = library.read ({}, problem);
    ASSERT_NE (unnamed, nullptr);
    EXPECT_EQ (valueOf (*unnamed, "description"), juce::String (documents().back().description));

    for (const auto* file : { "rhodes", "default", "Test piano" })
    {
        ASSERT_TRUE (patchesFolder().getChildFile (juce::String (file) + ".opatch").replaceWithText ("<not a patch"));
        EXPECT_EQ (library.read (file, problem), nullptr) << file;
        EXPECT_TRUE (problem.isNotEmpty()) << file;
    }
}

TEST_F (PatchDocuments, PresetFilesHoldTheirItems)
{
    ASSERT_EQ (writePresets (Edition::bass), 12);
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString ("\n");

    PatchLibrary library ([this] { return patchesFolder(); }, "Rhodes");
    juce::StringArray order;

    for (const auto& expected : documents())
    {
        if (expected.builtIn)
            continue;

        order.add (expected.name);
        const auto file = patchesFolder().getChildFile (juce::String (expected.name) + ".opatch");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << expected.name;

        // JUCE's layout with CR LF line ends, as a saved patch is written: nothing after the text.
        ASSERT_EQ (std::memchr (bytes.getData(), 0, bytes.getSize()), nullptr) << expected.name;
        const auto text = bytes.toString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<patch>\r\n  <"));
        EXPECT_TRUE (text.endsWith ("\r\n</patch>\r\n"));
        EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), bytes.getSize()) << expected.name;

        juce::String problem;
        const auto document = library.read (expected.name, problem);
        ASSERT_NE (document, nullptr) << expected.name << ": " << problem;
        checkDocument (expected, *document);
    }

    // The presets are written in the table's order.
    juce::StringArray written;

    for (const auto& preset : PresetPatchTable::presets())
        written.add (preset.name);

    EXPECT_EQ (written, order);
}

TEST_F (PatchDocuments, TheGuitarEditionWritesNoPresets)
{
    EXPECT_EQ (writePresets (Edition::guitar), 0);
    EXPECT_TRUE (patchesFolder().findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty());
}

TEST_F (PatchDocuments, PresetsReplaceTheirFilesOnlyAndKeepTheUsersScript)
{
    // A user's changes to a preset are replaced; other patches stay.
    patchesFolder().createDirectory();
    const auto weeping = patchesFolder().getChildFile ("Weeping.opatch");
    const auto mine = patchesFolder().getChildFile ("Mine.opatch");
    ASSERT_TRUE (weeping.replaceWithText ("<patch><legato value=\"7\"/></patch>"));
    ASSERT_TRUE (mine.replaceWithText ("<patch/>"));

    // A user's own version of the script machine is what its state names, with its knob.
    const auto script = context.getUserFolder ("MIDIMachines").getChildFile ("Add Bass Note.lua");
    const juce::String own ("v = 1\nvelocity_multiplier = 1\nfunction OnStart(info)\n"
                            "    Knob(\"velocity_multiplier\", 0, 0, 4, 0.01)\nend\n");
    ASSERT_TRUE (script.replaceWithText (own));
    const auto ownBytes = script.loadFileAsString();

    ASSERT_EQ (writePresets (Edition::bass), 12);
    EXPECT_EQ (script.loadFileAsString(), ownBytes);
    EXPECT_EQ (mine.loadFileAsString(), "<patch/>");

    juce::String problem;
    const auto document = PatchLibrary ([this] { return patchesFolder(); }, "Rhodes").read ("Weeping", problem);
    ASSERT_NE (document, nullptr) << problem;
    checkDocument (documents()[3], *document);
}

TEST_F (PatchDocuments, APresetWriteCutShortKeepsTheOldFileAndLeavesNoPartOfTheNewOne)
{
    patchesFolder().createDirectory();
    const auto weeping = patchesFolder().getChildFile ("Weeping.opatch");
    ASSERT_TRUE (weeping.replaceWithText ("<patch><legato value=\"7\"/></patch>"));
    const auto before = weeping.loadFileAsString();
    ShippedFiles scripts (context.getUserFolder ("MIDIMachines"));
    ASSERT_GT (DefaultScripts::writeAll (scripts, ShippedFiles::Existing::replace), 0);

    {
        // Every file write of the process stops after a few bytes, as on a full disk.
        fixtures::ShortWrites fullDisk;
        EXPECT_EQ (writePresets (Edition::bass), 0);
    }

    EXPECT_EQ (weeping.loadFileAsString(), before);
    EXPECT_EQ (patchesFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
    EXPECT_EQ (log.size(), 12) << log.joinIntoString ("\n");
    EXPECT_TRUE (log[0].startsWith ("Error: could not write the preset patch Bassline Playalong")) << log[0];

    // Once the disk takes files again, every preset is written.
    log.clear();
    EXPECT_EQ (writePresets (Edition::bass), 12);
}

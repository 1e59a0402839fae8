// The fifteen patch documents the program ships, item by item: the three built-in patches as the
// patch library reads them, and the bass edition's twelve presets as they are written to their
// files and read back. Module states are decoded and compared as the floats they hold; the states
// the program makes when it writes the presets (synth programs, the script machine's knob) are
// given to fresh modules, which must take them.

#include "engine/PatchLibrary.h"
#include "engine/PresetPatches.h"
#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/LuaMachineState.h"
#include "midimachines/lua/LuaMidiProcessor.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleStateText.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace
{
struct SlotCase
{
    enum Kind
    {
        floats,   // the state's floats (then, with a text, that text and a zero byte)
        exact,    // the state text itself
        empty,    // a module without state
        nameOnly, // a cabinet: the name, no state key
        program,  // a synth state of the program (with values: its values)
        knob      // the script machine with "velocity_multiplier" at the value
    };

    Kind kind;
    const char* key;
    const char* module;
    std::vector<float> values {};
    const char* text = nullptr;
    int programIndex = 0;
    double knobValue = 0.0;
};

SlotCase floats (const char* key, const char* module, std::vector<float> values, const char* tail = nullptr)
{
    return { SlotCase::floats, key, module, std::move (values), tail };
}

SlotCase exact (const char* key, const char* module, const char* text)
{
    return { SlotCase::exact, key, module, {}, text };
}

SlotCase empty (const char* key, const char* module)
{
    return { SlotCase::empty, key, module };
}

SlotCase cabinet (const char* key)
{
    return { SlotCase::nameOnly, key, "Cabinet 1 (1_1801053456648607582)" };
}

SlotCase program (const char* module, int index, const char* name, std::vector<float> values = {})
{
    return { SlotCase::program, "instrument", module, std::move (values), name, index };
}

SlotCase knob (const char* key, double value)
{
    return { SlotCase::knob, key, "Add Bass Note", {}, nullptr, 0, value };
}

struct DocumentCase
{
    const char* name;
    bool builtIn;
    std::vector<SlotCase> slots;
    std::vector<std::pair<const char*, double>> controls;
    std::vector<std::pair<const char*, const char*>> others;
    std::vector<std::pair<const char*, int>> midiLearn;
    const char* description;
};

const std::vector<std::pair<const char*, double>> usualControls (double gate, double gain, double tone, double curve,
                                                                 int legato, double instrument, double amp, double mix,
                                                                 double sync, double master, bool withBends = true)
{
    std::vector<std::pair<const char*, double>> list {
        { "noise-gate", gate },    { "polyphony", 1 },          { "velocity-gain", gain },
        { "velocity-tone", tone }, { "velocity-curve", curve }, { "pitch-bend-range", 2 },
        { "legato", legato },      { "after-touch", 0 },        { "instrument-gain", instrument },
        { "amp-gain", amp },       { "master-mix", mix },       { "master-sync", sync },
        { "master-gain", master }
    };
    if (withBends)
        list.push_back ({ "pitch-bends", 0 });

    return list;
}

const std::vector<std::pair<const char*, const char*>> tunings { { "tuning-guitar", "71005507584" },
                                                                 { "tuning-bass", "33825" } };
constexpr float e = 1.0f / 127.0f;
constexpr float eleventh = 1.0f / 11.0f;
const char* const sustain = "Sustain";
const char* const transposer = "Transposer";
const char* const jx10 = "JX10 AM Synth";

const std::vector<DocumentCase>& documents()
{
    static const std::vector<DocumentCase> list {
        { "Bassline Playalong",
          false,
          { floats ("midimachine1", "Bassline", { 36 * e, 110 * e, 1, 1, 1, 0.0625f, 64 * e }),
            knob ("midimachine2", 0.92), empty ("tool", "Keyboard"), program (jx10, 14, "303 Square Bass"),
            floats ("instrument-effect", "Flanger", { 1, 0.5f, 0.5f, 0.47f }),
            floats ("stomp-effect", "VS9 Screamer", { 0.5f, 1 }), floats ("amp", "Delay", { 1, 0.5f, 0.32f, 0, 0.2f }),
            cabinet ("amp-cabinet"), exact ("reverb", "Reverb", "13.kQ7qAYIJjo.YtdTX9.") },
          usualControls (0.11, 0.5, 0.5, 0, 0, 0.54, 1, 0.34, 20, 1.48),
          { { "tuning-guitar", "71005507584" }, { "master-wet", "0.5" }, { "tuning-bass", "33825" } },
          {},
          "The BASSLINE module automatically holds low bass notes notes that are played hard.\n\nNow you can play "
          "synth over the bass.\n\nTo avoid accidental change of synth bassnotes, you can adjust the Bass Velocity "
          "treshold.\n\nThe BASSLINE has options to also control manually with a pedal or spacebar." },
        { "Canon in D",
          false,
          { floats ("midimachine2", transposer, { 0.5f, 0.5f, 0, 0, 0 }),
            floats ("midimachine3", "Arpeggiator", { 4 * eleventh, 0.125f, 0.6f, 0.365f, 1, 1 }),
            floats ("tool", "Chord Wheel", { 2 * eleventh, 0 }), program ("DX10 FM Synth", 7, "Harp"),
            empty ("amp", "Direct"), exact ("reverb", "Reverb", "13.kQqpdC5i+.iI....+.") },
          usualControls (0.4, 0.5, 0.66, 0, 0, 1, 1, 0.16, 0, 1.7, false),
          { { "tuning-bass", "33825" } },
          {},
          "Canon in D.\n\nRepeat these notes:\nD, A, B, F#, G, D, G, A\n\nAs you can see E / Dorian keeps all notes "
          "within D Major on the Chord Wheel, thus the Canon is in fact in D Major." },
        { "Bass Jazz",
          false,
          { floats ("midimachine2", transposer, { 0.5f, 0.5f, 0, 0, 0 }), program (jx10, 32, "Trumpet"),
            floats ("stomp-effect", "Duzu Razedava ZA", { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0.02f, 0 }, "Pluck"),
            floats ("master-effect", "Tube Amp", { 0.81f, 0.5f, 0.5f, 0.19f }), cabinet ("reverb-cabinet"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQJb8n9.") },
          usualControls (0.21, 0.23, 0.67, 0, 0, 0.76, 0.7, 0.51, 0, 1.04, false),
          tunings,
          { { "instrument-gain-cc", 22 } },
          "The DUZU RAZEDAVA ZA is use to attenuate the tonal harmonics of the bass guitar leaving mostly transiets "
          "from the bass.\n\nThis leaves good room for synths. Here the JX10 synth produce a Trumpet like sound." },
        { "Weeping",
          false,
          { floats ("midimachine1", sustain, { 0.02f, 0.5f }),
            floats ("midimachine2", transposer, { 0.75f, 0.5f, 0, 0, 0 }), knob ("midimachine3", 0),
            empty ("tool", "Keyboard"), program (jx10, 18, "Sine Infra-Bass"),
            floats ("amp-effect", "Chorus", { 1, 0.5f, 0.2f, 0.49f }), cabinet ("amp-cabinet"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQeT3Z9.") },
          usualControls (0.24, 0.65, 0.66, 0, 250, 1, 0.85, 0.61, 0, 2),
          tunings,
          {},
          "Legato can make most synths glide from one tone to the next. Here we get a weeping voice from the JX10 and "
          "let it glide slowly." },
        { "Bass Synth",
          false,
          { floats ("midimachine1", sustain, { 0.02f, 0.5f }),
            floats ("midimachine2", transposer, { 0.5f, 0.5f, 0, 0, 0 }), knob ("midimachine3", 1.6),
            empty ("tool", "Poly Tuner"), program (jx10, 10, "Moogcury Lite"),
            floats ("amp-effect", "Chorus", { 1, 0.5f, 0.2f, 0.49f }), cabinet ("amp-cabinet"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQeT3Z9.") },
          usualControls (0.24, 0.5, 0.66, 0, 0, 0.71, 0.85, 0.89, 0, 1.94),
          tunings,
          {},
          "Classic synth." },
        { "Sub bass",
          false,
          { floats ("midimachine1", sustain, { 0.02f, 0.5f }),
            floats ("midimachine2", transposer, { 0.5f, 0.5f, 0, 0, 0 }), empty ("tool", "MIDI Monitor"),
            program (jx10, 23, "Fretless Bass"), empty ("amp", "Direct"), cabinet ("reverb-cabinet"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQZlYF9.") },
          usualControls (0.24, 0.65, 0.66, 0, 0, 1, 0.53, 0.5, 0, 2),
          tunings,
          {},
          "Boost your bass guitar with another bass an octave below. " },
        { "Drawbar Bass",
          false,
          { floats ("midimachine3", sustain, { 0.02f, 0.5f }), program (jx10, 30, "Hard Organ"),
            floats ("stomp-effect", "Duzu Razedava ZA", { 0, 0, 0, 0, 0, 0, 0, 0, 0.024193525f, 0.5f, 0.5f, 0.02f, 0 },
                    "Natural"),
            floats ("master-effect", "Tube Amp", { 0.81f, 0.5f, 0.5f, 0.19f }), cabinet ("reverb-cabinet"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQJb8n9.") },
          usualControls (0.21, 0.23, 0.67, 0, 0, 0.76, 0.7, 0.51, 0, 1.04, false),
          tunings,
          { { "instrument-gain-cc", 22 } },
          "The DUZU RAZEDAVA ZA is used to attenuate the tonal harmonics of the bass guitar leaving mostly transiets "
          "from the bass.\n\nThis leaves good room for synths. Here the JX10 synth produce a Organ sound.\n\nControl "
          "the sustain pedal using spacebar or a foot controller to hold the organ." },
        { "Glide Synth",
          false,
          { floats ("midimachine2", transposer, { 0.75f, 0.5f, 0, 0, 0 }), knob ("midimachine3", 0),
            program (jx10, 32, "Trumpet"), floats ("instrument-effect", "Delay", { 1, 0.5f, 0.25f, 1, 0.14f }),
            floats ("amp", "Tube Amp", { 0.41f, 0.5f, 0.5f, 0.19f }), cabinet ("amp-cabinet"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQw0ih9.") },
          usualControls (0.2, 0.12, 0.53, 1.25, 0, 2, 1, 0.77, 0, 1.94),
          tunings,
          { { "instrument-gain-cc", 64 } },
          "Another bass synth with a glide/legato feel." },
        { "Deep Feedback",
          false,
          { floats ("stomp-effect", "Duzu Razedava ZA",
                    { 0, 0, 0.5f, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.33f, 0 }, "Natural"),
            floats ("amp", "VS9 Screamer", { 0.5f, 0.5f }), floats ("master-effect", "Delay", { 1, 0.5f, 0.25f, 1, 0 }),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQtdTX9.") },
          usualControls (0.15, 0.5, 0.66, 0, 0, 1, 1, 0, 20, 1.32, false),
          tunings,
          {},
          "DUZU RAZEDAVA ZA can be used to fundamentally change the tone of your bass guitar. In contrast toother "
          "EQs, this one follow the harmonics of the sounding note.\n\nThe Attack knob delays the  start of the "
          "filter: so the sound gradualy changes. Here we boost harmonics 3 and 4 after 350 ms, to simulate amp "
          "feedback.\n\nTIP: try your bass guitars tone knob with this effect!" },
        { "Fretless Synth",
          false,
          { floats ("midimachine1", sustain, { 0.02f, 0.5f }),
            floats ("midimachine2", transposer, { 0.75f, 0.5f, 0, 0, 0 }), knob ("midimachine3", 0.9),
            empty ("tool", "Poly Tuner"), program (jx10, 0, "Solid Backing"),
            exact ("reverb", "Reverb", "13.kQqpdC5ixDhQ8nvU+.") },
          usualControls (0.24, 0.37, 0.31, 1.5, 100, 1, 0.85, 1, 0, 2),
          tunings,
          {},
          "Bombastic synth.\n\n" },
        { "Percussive",
          false,
          { floats ("midimachine1", sustain, { 0.02f, 0.5f }),
            floats ("midimachine2", "Arpeggiator", { 0, 0, 0.6f, 0.6f, 1, 1 }),
            floats ("midimachine3", transposer, { 0.25f, 0.5f, 0, 0, 0 }), floats ("tool", "Chord Wheel", { 0, 0 }),
            program ("DX10 FM Synth", 19, "Upright Bass 2"), empty ("amp", "Direct"),
            exact ("reverb", "Reverb", "13.kQqpdC5iIPlQMyLC+.") },
          usualControls (0.24, 0.65, 0.66, 1, 0, 1, 0.85, 0.24, 0, 2),
          tunings,
          {},
          "The ARPEGGIATOR is set to play notes in C Major here. Change it to your key.\n\nUse spacebar or a pedal to "
          "toggle sustain." },
        { "Pianoman",
          false,
          { floats ("midimachine1", sustain, { 0.02f, 0.5f }),
            floats ("midimachine2", "Arpeggiator", { 7 * eleventh, 0, 1, 0.595f, 1, 1 }),
            floats ("midimachine3", transposer, { 0.5f, 0.5f, 0, 0, 0 }),
            floats ("tool", "Chord Wheel", { eleventh, 0 }), program ("MDA Piano", 0, "Bright"),
            empty ("amp", "Direct"), exact ("reverb", "Reverb", "13.kkyziJQbIPFY....+.") },
          usualControls (0.24, 0.65, 0.66, 1, 0, 0.31, 1, 0.51, 0, 2),
          tunings,
          {},
          "The ARPEGGIATOR and CHORD WHEEL is set to play notes in G Major here. Change it to your key.\n\nUse "
          "spacebar or a pedal to toggle sustain." },
        { "Test Piano",
          true,
          { floats ("midimachine1", sustain, { 0.01f, 0.5f }),
            floats ("midimachine2", transposer, { 0.25f, 0.5f, 0, e, 0 }), empty ("tool", "Keyboard"),
            program ("MDA Piano", 0, "Bright",
                     { 0.58f, 0.36f, 0.5f, 0.5f, 0.12f, 0.69f, 0.28f, 0.5f, 1, 0.5f, 0.246f, 0.5f }),
            exact ("reverb", "Reverb", "13.kQqpdC5ijo.YCWOp9.") },
          { { "polyphony", 6 },
            { "velocity-gain", 0.5 },
            { "velocity-tone", 0.54 },
            { "velocity-curve", 0 },
            { "instrument-gain", 0.62 },
            { "amp-gain", 0.68 },
            { "master-mix", 0.75 },
            { "master-gain", 1.75 } },
          {},
          {},
          "The built-in Piano." },
        { "Rhodes",
          true,
          { floats ("midimachine2", transposer, { 0.5f, 0.5f, 0, 0, 0 }), empty ("tool", "Keyboard"),
            program ("MDA E-Piano", 0, "Plain",
                     { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0 }),
            exact ("reverb", "Reverb", "13.k0MeWHGV+.iI....+.") },
          { { "velocity-tone", 0.75 }, { "instrument-gain", 1 } },
          {},
          {},
          "The built-in Rhodes instrument." },
        { "Default",
          true,
          {},
          {},
          {},
          {},
          "The Default patch has no modules loaded and thus will not output any sound. Add modules above." },
    };

    return list;
}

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

                // The program's name, in 24 bytes ending in a zero byte, closes the state.
                const auto* name = static_cast<const char*> (block.getData()) + block.getSize() - 24;
                EXPECT_EQ (name[23], 0);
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
                EXPECT_EQ (again, block);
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
    ASSERT_EQ (PresetPatches::writeAll (patchesFolder(), Edition::bass, context), 12);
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

        // JUCE's layout with CR LF line ends, and the zero byte a JUCE string is written with.
        const juce::String text (static_cast<const char*> (bytes.getData()));
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<patch>\r\n  <"));
        EXPECT_TRUE (text.endsWith ("\r\n</patch>\r\n"));
        ASSERT_EQ ((size_t) text.getNumBytesAsUTF8() + 1, bytes.getSize()) << expected.name;
        EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], 0);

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
    EXPECT_EQ (PresetPatches::writeAll (patchesFolder(), Edition::guitar, context), 0);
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

    ASSERT_EQ (PresetPatches::writeAll (patchesFolder(), Edition::bass, context), 12);
    EXPECT_EQ (script.loadFileAsString(), own);
    EXPECT_EQ (mine.loadFileAsString(), "<patch/>");

    juce::String problem;
    const auto document = PatchLibrary ([this] { return patchesFolder(); }, "Rhodes").read ("Weeping", problem);
    ASSERT_NE (document, nullptr) << problem;
    checkDocument (documents()[3], *document);
}

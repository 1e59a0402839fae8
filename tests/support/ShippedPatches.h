/*
 * Builds one constant table of expected patch contents for tests to hold real documents against;
 * nothing here reads or decodes a patch. Small builder functions each fill a SlotCase for one way
 * of describing a module's state, and usualControls() expands a row of numbers into named control
 * values. documents() combines these into DocumentCase entries on its first call and hands out the
 * same list from then on. A reader has to look at a slot's kind first, because the kind decides
 * which of the remaining fields carry an expectation. The builders fill the structs by position,
 * so the order of the fields matters throughout.
 */
#pragma once

// The items of the patch documents the program ships, as a user of them expects to find them: the
// bass edition's twelve preset patches in their writing order, then the built-in patches "Test
// Piano", "Rhodes" and "Default". Module states are described by what they decode to (floats,
// the chosen program, a script knob's value) or, for the reverb, by their exact text.

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace fixtures::shipped
{
// One module slot and what its saved state should hold. This is an aggregate filled by position,
// so reordering fields or inserting one in the middle shifts the values passed by the builders
// below. Fields that a kind does not use keep their defaults, and a default is not an expectation:
// programIndex 0 in a floats case says nothing about a program.
struct SlotCase
{
    // Unscoped, so the names are reached as SlotCase::floats and so on. Most of them are also
    // names of builder functions in the enclosing namespace, which is why the builders write the
    // qualified form.
    enum Kind
    {
        floats,   // the state's floats (then, with a text, that text and a zero byte)
        exact,    // the state text itself
        empty,    // a module without state
        nameOnly, // a cabinet: the name, no state key
        program,  // a synth state of the program (with values: its values)
        knob      // the script machine with "velocity_multiplier" at the value
    };

    // Selects which of the fields from values onwards are meaningful.
    Kind kind;
    // The slot's name in the document, such as "midimachine1" or "reverb". The pointers in this
    // struct are not owned; the table passes string literals, which live as long as the program.
    const char* key;
    const char* module;
    // Used by floats, and by program when the values are given too; empty for the other kinds.
    std::vector<float> values {};
    // Its meaning follows the kind: the text after the floats, the whole state for exact, or the
    // program's name for program. Null means there is no such text.
    const char* text = nullptr;
    // 0 is a real program, for example "Solid Backing" in "Fretless Synth", so it cannot serve as
    // a mark for "no program"; check kind instead.
    int programIndex = 0;
    // 0 is a real setting here as well: "Weeping" and "Glide Synth" both expect the knob at 0.
    double knobValue = 0.0;
};

// Leaving out tail means that the floats are the entire state. With one, as in "Bass Jazz", 13
// floats are followed by "Pluck" and its zero byte.
inline SlotCase floats (const char* key, const char* module, std::vector<float> values, const char* tail = nullptr)
{
    return { SlotCase::floats, key, module, std::move (values), tail };
}

// The empty braces hold the place of values, so that the text lands in the text field and not one
// position too early.
inline SlotCase exact (const char* key, const char* module, const char* text)
{
    return { SlotCase::exact, key, module, {}, text };
}

// For a module that is present but has nothing saved, such as "Direct" or "Keyboard". This differs
// from cabinet(), where the state key itself is absent.
inline SlotCase empty (const char* key, const char* module)
{
    return { SlotCase::empty, key, module };
}

// Only the slot varies ("amp-cabinet" or "reverb-cabinet"); every cabinet in the table is expected
// under this one full module name.
inline SlotCase cabinet (const char* key)
{
    return { SlotCase::nameOnly, key, "Cabinet 1 (1_1801053456648607582)" };
}

// The slot is always "instrument", so a document should use this at most once. The presets give
// just the index and name; the built-in "Test Piano" and "Rhodes" also pass twelve values. An
// empty list therefore means that the values are left undescribed, not that the state has none.
inline SlotCase program (const char* module, int index, const char* name, std::vector<float> values = {})
{
    return { SlotCase::program, "instrument", module, std::move (values), name, index };
}

inline SlotCase knob (const char* key, double value)
{
    // The knob value is the last field, so the unused values, text and program index have to be
    // spelled out before it.
    return { SlotCase::knob, key, "Add Bass Note", {}, nullptr, 0, value };
}

// One whole patch document. Also filled by position; the entries in documents() follow this field
// order.
struct DocumentCase
{
    const char* name;
    // False for the twelve presets, true for the last three entries.
    bool builtIn;
    // Only the occupied slots are listed; "Default" has none.
    std::vector<SlotCase> slots;
    // The presets list their controls through usualControls(). The built-in patches name just a
    // few, "Rhodes" only two, and "Default" none.
    std::vector<std::pair<const char*, double>> controls;
    // Settings expected as text rather than as numbers. One tuning value, 71005507584, would not
    // fit a 32-bit integer.
    std::vector<std::pair<const char*, const char*>> others;
    // Controller numbers by key, such as "instrument-gain-cc" at 22; empty for most documents.
    std::vector<std::pair<const char*, int>> midiLearn;
    // The full text, including its line feeds and trailing characters: "Sub bass" ends in a space
    // and "Fretless Synth" in two line feeds.
    const char* description;
};

// The arguments are nearly all doubles in a row, so two swapped ones still compile; check them
// against the names in the list. For "Weeping", (0.24, 0.65, 0.66, 0, 250, 1, 0.85, 0.61, 0, 2)
// gives noise-gate 0.24, legato 250, instrument-gain 1, master-mix 0.61, master-sync 0 and
// master-gain 2.
inline std::vector<std::pair<const char*, double>> usualControls (double gate, double gain, double tone, double curve,
                                                                  int legato, double instrument, double amp, double mix,
                                                                  double sync, double master, bool withBends = true)
{
    // Polyphony 1, pitch-bend-range 2 and after-touch 0 are the same for every preset and so are
    // not parameters. A preset that needs another value there needs a new parameter or its own
    // list.
    std::vector<std::pair<const char*, double>> list {
        { "noise-gate", gate },    { "polyphony", 1 },          { "velocity-gain", gain },
        { "velocity-tone", tone }, { "velocity-curve", curve }, { "pitch-bend-range", 2 },
        { "legato", legato },      { "after-touch", 0 },        { "instrument-gain", instrument },
        { "amp-gain", amp },       { "master-mix", mix },       { "master-sync", sync },
        { "master-gain", master }
    };
    // Four presets pass false and expect 13 controls without this key; the others expect 14. An
    // absent key is thus kept apart from one present with the value 0.
    if (withBends)
        list.push_back ({ "pitch-bends", 0 });

    return list;
}

// The pair that most presets share, copied into each entry. "Canon in D" has only the bass tuning
// and "Bassline Playalong" puts "master-wet" between the two, so those write their own lists.
inline const std::vector<std::pair<const char*, const char*>> tunings { { "tuning-guitar", "71005507584" },
                                                                        { "tuning-bass", "33825" } };
// One step of a 0 to 127 range scaled to 0 to 1: 36 * e is about 0.283 and 64 * e about 0.504. The
// product is rounded in float, so it may differ in the last bit from a direct division by 127.
inline constexpr float e = 1.0f / 127.0f;
// One step of a range with twelve positions, 0 to 11, scaled to 0 to 1: 4 * eleventh is about
// 0.364 and 7 * eleventh about 0.636.
inline constexpr float eleventh = 1.0f / 11.0f;
// Module names that recur in the table, kept once so that all entries spell them alike.
inline const char* const sustain = "Sustain";
inline const char* const transposer = "Transposer";
inline const char* const jx10 = "JX10 AM Synth";

/** The fifteen documents: the presets in writing order, then the built-in patches. */
inline const std::vector<DocumentCase>& documents()
{
    // Built once, on the first call, and constant afterwards, so references into it stay valid
    // until the program ends. Positions 0 to 11 are the presets and 12 to 14 the built-in patches;
    // a new preset belongs before "Test Piano" to keep the two groups together.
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
          usualControls (0.24, 0.65, 0.66, 0, 0, 1, 0.53, 0.5, 0, 1.15),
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
          usualControls (0.24, 0.37, 0.31, 1.5, 100, 1, 0.85, 1, 0, 0.71),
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
            { "instrument-gain", 1 },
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
          { { "velocity-tone", 0.75 }, { "instrument-gain", 2 } },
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
} // namespace fixtures::shipped

/*
 * Builds a fixed table of ready-made presets in code and hands it out by reference. Small helpers
 * turn a slot key and a module name into a Slot and mark, through StateSource, where the module's
 * state comes from: a text, a bare name, a synth program or one script knob. A preset then joins,
 * by position, its name, its slots, a list of control values, a list with the tunings, a list that
 * holds a "-cc" entry or nothing, and a note for the user. Keys and module names are plain
 * strings, so a mistyped one still compiles. The table is built at the first call of presets(),
 * and later calls share the same const object.
 */
#include "engine/PresetPatchTable.h"

namespace
{
using PresetPatchTable::Item;
using PresetPatchTable::Preset;
using PresetPatchTable::Slot;
using PresetPatchTable::StateSource;

// The whole string, including the part in parentheses, is passed as the module name. It is kept in
// one place because cabinet() puts it into each slot it makes, so a change here reaches seven
// presets at once.
constexpr const char* builtInCabinet = "Cabinet 1 (1_1801053456648607582)";
// Goes together with velocityKnob: bassNote() names this module and sets that knob on it, so
// replacing one means checking the other.
constexpr const char* addBassNote = "Add Bass Note";
// The knob is named by text, so the compiler does not notice when this stops matching the name the
// script uses.
constexpr const char* velocityKnob = "velocity_multiplier";
// Needs the 64-bit type: 71005507584 is far above 4294967295, the largest value 32 bits can hold,
// and a narrower type would lose the upper part.
constexpr juce::int64 guitarTuning = 71005507584;
// Separate from the guitar value because "Canon in D" sets the bass tuning alone.
constexpr juce::int64 bassTuning = 33825; // E1, A1, D2, G2

// A slot whose state is a text stored in this table. The key names a place in the rack, not a kind
// of module: "amp" holds a Delay in one preset and a VS9 Screamer in another. Callers pass string
// literals, which live as long as the program; a pointer to a temporary buffer would be valid here
// only if Slot copies the text.
Slot given (const char* key, const char* module, const char* stateText)
{
    // The text goes in unchecked, so a mistyped character compiles and can show up only when the
    // state is decoded. Program, knob name and knob value are left to Slot's own defaults.
    return { key, module, StateSource::text, stateText };
}

// For modules that need no stored settings, such as the Keyboard or the Poly Tuner.
Slot noState (const char* key, const char* module)
{
    // The source is the same as in given(), so StateSource alone does not tell the two kinds of
    // slot apart; the difference lies in the text.
    return { key, module, StateSource::text, "" };
}

// The caller picks just the place, "amp-cabinet" or "reverb-cabinet"; the module is the same in
// both.
Slot cabinet (const char* key)
{
    // With nameOnly the module name is the whole description, so no text, program or knob follows
    // it.
    return { key, builtInCabinet, StateSource::nameOnly };
}

// The key is fixed to "instrument", so a preset can call this once at most without producing two
// slots with the same key. "Deep Feedback" does not call it and has no instrument slot.
Slot synth (const char* module, int program)
{
    // The empty text fills the position before the program number. Program 0 is a real choice
    // ("Fretless Synth" and "Pianoman" use it), so a zero must not be read as "no program"; the
    // source tells the cases apart.
    return { "instrument", module, StateSource::synthProgram, "", program };
}

// A slot for the bass note script with one knob set. For example, bassNote ("midimachine2", 0.92)
// gives a scriptKnob slot whose velocity_multiplier is 0.92. A multiplier of 0, as in "Weeping",
// is stored like any other value and is not the same as leaving the slot out.
Slot bassNote (const char* key, double velocityMultiplier)
{
    // The empty text and the 0 hold the places of state text and program, so that the knob's name
    // and value land in the last two fields. Here that 0 is a filler, not a synth program.
    return { key, addBassNote, StateSource::scriptKnob, "", 0, velocityKnob, velocityMultiplier };
}

/** The two tunings most presets carry. */
std::vector<Item> bothTunings()
{
    // Each call makes a new vector, so a preset owns its copy. A preset that needs other entries
    // writes the list out itself, as "Bassline Playalong" does to add "master-wet".
    return { { "tuning-guitar", guitarTuning }, { "tuning-bass", bassTuning } };
}

/** Paragraphs separated by an empty line. */
juce::String paragraphs (std::initializer_list<const char*> texts)
{
    // The separator goes between texts and not after the last: "a" and "b" become "a", an empty
    // line, "b", while a single text comes back unchanged. Line breaks inside a text are kept.
    juce::StringArray lines;

    // add() turns each pointer into a juce::String, which expects plain ASCII from a const char*;
    // accented letters or typographic quotes would need an explicit UTF-8 conversion.
    for (const auto* text : texts)
        lines.add (text);

    // Empty texts are joined too, so an empty entry between two others would leave a wider gap of
    // four line breaks.
    return lines.joinIntoString ("\n\n");
}

// Makes the whole table from scratch, allocating as it goes. Its one caller, presets(), keeps the
// result, so the work is not repeated.
std::vector<Preset> makePresets()
{
    // The order of the push_back calls is the order callers see; inserting a preset in the middle
    // moves the index of those after it.
    std::vector<Preset> list;

    // The tunings are written out instead of taken from bothTunings() because "master-wet" belongs
    // to the same list. In the note, commas separate paragraphs; a comma lost between two literals
    // would silently merge them into one.
    list.push_back (
        { "Bassline Playalong",
          { given ("midimachine1", "Bassline", "28.EIRj9b2tc8C...3O...f+....9C...XODHP.+."),
            bassNote ("midimachine2", 0.92), noState ("tool", "Keyboard"), synth ("JX10 AM Synth", 14),
            given ("instrument-effect", "Flanger", "16....f+....7C...vOWOJ79."),
            given ("stomp-effect", "VS9 Screamer", "8.....+....9C"),
            given ("amp", "Delay", "20....f+....7iBWOpO.....zLyL4C"), cabinet ("amp-cabinet"),
            given ("reverb", "Reverb", "13.kQ7qAYIJjo.YtdTX9.") },
          { { "noise-gate", 0.11 },
            { "polyphony", 1 },
            { "velocity-gain", 0.5 },
            { "velocity-tone", 0.5 },
            { "velocity-curve", 0 },
            { "pitch-bends", 0 },
            { "pitch-bend-range", 2 },
            { "legato", 0 },
            { "after-touch", 0 },
            { "instrument-gain", 0.54 },
            { "amp-gain", 1 },
            { "master-mix", 0.34 },
            { "master-sync", 20 },
            { "master-gain", 1.48 } },
          { { "tuning-guitar", guitarTuning }, { "master-wet", 0.5 }, { "tuning-bass", bassTuning } },
          {},
          paragraphs ({ "The BASSLINE module automatically holds low bass notes notes that are played hard.",
                        "Now you can play synth over the bass.",
                        "To avoid accidental change of synth bassnotes, you can adjust the Bass Velocity treshold.",
                        "The BASSLINE has options to also control manually with a pedal or spacebar." }) });

    // The last two literals of the note have no comma between them and form one paragraph, so the
    // note has three. The "\n" before the notes to play is a line break within the second one.
    // This preset leaves "pitch-bends" out of its control values, as do "Bass Jazz", "Drawbar
    // Bass" and "Deep Feedback".
    list.push_back ({ "Canon in D",
                      { given ("midimachine2", "Transposer", "20.....+....7C................"),
                        given ("midimachine3", "Arpeggiator", "24.L5ht9....3ilYlwOHEtt9....9C...3O"),
                        given ("tool", "Chord Wheel", "8.L5hN9......"), synth ("DX10 FM Synth", 7),
                        noState ("amp", "Direct"), given ("reverb", "Reverb", "13.kQqpdC5i+.iI....+.") },
                      { { "noise-gate", 0.4 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.5 },
                        { "velocity-tone", 0.66 },
                        { "velocity-curve", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 0 },
                        { "after-touch", 0 },
                        { "instrument-gain", 1 },
                        { "amp-gain", 1 },
                        { "master-mix", 0.16 },
                        { "master-sync", 0 },
                        { "master-gain", 1.7 } },
                      { { "tuning-bass", bassTuning } },
                      {},
                      paragraphs ({ "Canon in D.", "Repeat these notes:\nD, A, B, F#, G, D, G, A",
                                    "As you can see E / Dorian keeps all notes within D Major on the Chord Wheel, "
                                    "thus the Canon is in fact in D Major." }) });

    // "instrument-gain-cc" sits in a list of its own, apart from the value of "instrument-gain"
    // (0.76) among the controls, so the two can be changed independently.
    list.push_back (
        { "Bass Jazz",
          { given ("midimachine2", "Transposer", "20.....+....7C................"), synth ("JX10 AM Synth", 32),
            given ("stomp-effect", "Duzu Razedava ZA",
                   "58.....................................................+....7iBWOJO......Ea0M1Z.."),
            given ("master-effect", "Tube Amp", "16.ov0S+....7C...vOb8nP9."), cabinet ("reverb-cabinet"),
            given ("reverb", "Reverb", "13.kQqpdC5ixDhQJb8n9.") },
          { { "noise-gate", 0.21 },
            { "polyphony", 1 },
            { "velocity-gain", 0.23 },
            { "velocity-tone", 0.67 },
            { "velocity-curve", 0 },
            { "pitch-bend-range", 2 },
            { "legato", 0 },
            { "after-touch", 0 },
            { "instrument-gain", 0.76 },
            { "amp-gain", 0.7 },
            { "master-mix", 0.51 },
            { "master-sync", 0 },
            { "master-gain", 1.04 } },
          bothTunings(),
          { { "instrument-gain-cc", 22 } },
          paragraphs ({ "The DUZU RAZEDAVA ZA is use to attenuate the tonal harmonics of the bass guitar leaving "
                        "mostly transiets from the bass.",
                        "This leaves good room for synths. Here the JX10 synth produce a Trumpet like sound." }) });

    // The glide the note speaks of rests on "legato" at 250; ten of the twelve presets have 0
    // there. Setting it to 0 would make the note wrong.
    list.push_back ({ "Weeping",
                      { given ("midimachine1", "Sustain", "8.Jb8n7....7C"),
                        given ("midimachine2", "Transposer", "20....P+....7C................"),
                        bassNote ("midimachine3", 0), noState ("tool", "Keyboard"), synth ("JX10 AM Synth", 18),
                        given ("amp-effect", "Chorus", "16....f+....7SyLyjOHEt99."), cabinet ("amp-cabinet"),
                        given ("reverb", "Reverb", "13.kQqpdC5ixDhQeT3Z9.") },
                      { { "noise-gate", 0.24 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.65 },
                        { "velocity-tone", 0.66 },
                        { "velocity-curve", 0 },
                        { "pitch-bends", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 250 },
                        { "after-touch", 0 },
                        { "instrument-gain", 1 },
                        { "amp-gain", 0.85 },
                        { "master-mix", 0.61 },
                        { "master-sync", 0 },
                        { "master-gain", 2 } },
                      bothTunings(),
                      {},
                      "Legato can make most synths glide from one tone to the next. Here we get a weeping voice "
                      "from the JX10 and let it glide slowly." });

    // Shares its Sustain, Chorus and Reverb texts with "Weeping". What sets it apart includes the
    // synth program (10 instead of 18), the Transposer text, the bass note multiplier (1.6 instead
    // of 0) and "legato" at 0.
    list.push_back ({ "Bass Synth",
                      { given ("midimachine1", "Sustain", "8.Jb8n7....7C"),
                        given ("midimachine2", "Transposer", "20.....+....7C................"),
                        bassNote ("midimachine3", 1.6), noState ("tool", "Poly Tuner"), synth ("JX10 AM Synth", 10),
                        given ("amp-effect", "Chorus", "16....f+....7SyLyjOHEt99."), cabinet ("amp-cabinet"),
                        given ("reverb", "Reverb", "13.kQqpdC5ixDhQeT3Z9.") },
                      { { "noise-gate", 0.24 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.5 },
                        { "velocity-tone", 0.66 },
                        { "velocity-curve", 0 },
                        { "pitch-bends", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 0 },
                        { "after-touch", 0 },
                        { "instrument-gain", 0.71 },
                        { "amp-gain", 0.85 },
                        { "master-mix", 0.89 },
                        { "master-sync", 0 },
                        { "master-gain", 1.94 } },
                      bothTunings(),
                      {},
                      "Classic synth." });

    // Uses the same Sustain and Transposer texts as "Bass Synth" but has no bass note slot, and
    // its cabinet sits at the reverb rather than at the amp.
    list.push_back ({ "Sub bass",
                      { given ("midimachine1", "Sustain", "8.Jb8n7....7C"),
                        given ("midimachine2", "Transposer", "20.....+....7C................"),
                        noState ("tool", "MIDI Monitor"), synth ("JX10 AM Synth", 23), noState ("amp", "Direct"),
                        cabinet ("reverb-cabinet"), given ("reverb", "Reverb", "13.kQqpdC5ixDhQZlYF9.") },
                      { { "noise-gate", 0.24 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.65 },
                        { "velocity-tone", 0.66 },
                        { "velocity-curve", 0 },
                        { "pitch-bends", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 0 },
                        { "after-touch", 0 },
                        { "instrument-gain", 1 },
                        { "amp-gain", 0.53 },
                        { "master-mix", 0.5 },
                        { "master-sync", 0 },
                        { "master-gain", 1.15 } },
                      bothTunings(),
                      {},
                      "Boost your bass guitar with another bass an octave below. " });

    // The control values, tunings and CC entry equal those of "Bass Jazz", as do the Tube Amp and
    // Reverb texts. The sound differs through program 30 instead of 32, the Duzu Razedava ZA text,
    // and a Sustain in place of the Transposer. The two presets are separate copies, so a change
    // to one does not reach the other.
    list.push_back (
        { "Drawbar Bass",
          { given ("midimachine3", "Sustain", "8.Jb8n7....7C"), synth ("JX10 AM Synth", 30),
            given ("stomp-effect", "Duzu Razedava ZA",
                   "60............................................fwXLO....+....7iBWOJO.....3TXzUmbgwF."),
            given ("master-effect", "Tube Amp", "16.ov0S+....7C...vOb8nP9."), cabinet ("reverb-cabinet"),
            given ("reverb", "Reverb", "13.kQqpdC5ixDhQJb8n9.") },
          { { "noise-gate", 0.21 },
            { "polyphony", 1 },
            { "velocity-gain", 0.23 },
            { "velocity-tone", 0.67 },
            { "velocity-curve", 0 },
            { "pitch-bend-range", 2 },
            { "legato", 0 },
            { "after-touch", 0 },
            { "instrument-gain", 0.76 },
            { "amp-gain", 0.7 },
            { "master-mix", 0.51 },
            { "master-sync", 0 },
            { "master-gain", 1.04 } },
          bothTunings(),
          { { "instrument-gain-cc", 22 } },
          paragraphs ({ "The DUZU RAZEDAVA ZA is used to attenuate the tonal harmonics of the bass guitar leaving "
                        "mostly transiets from the bass.",
                        "This leaves good room for synths. Here the JX10 synth produce a Organ sound.",
                        "Control the sustain pedal using spacebar or a foot controller to hold the organ." }) });

    // Chooses the same synth program as "Bass Jazz", 32, so the difference comes from the other
    // slots and from the values, such as "instrument-gain" at 2 and "velocity-curve" at 1.25.
    list.push_back (
        { "Glide Synth",
          { given ("midimachine2", "Transposer", "20....P+....7C................"), bassNote ("midimachine3", 0),
            synth ("JX10 AM Synth", 32), given ("instrument-effect", "Delay", "20....f+....7C...nO...f+jBWO3C"),
            given ("amp", "Tube Amp", "16.Etdz9....7C...vOb8nP9."), cabinet ("amp-cabinet"),
            given ("reverb", "Reverb", "13.kQqpdC5ixDhQw0ih9.") },
          { { "noise-gate", 0.2 },
            { "polyphony", 1 },
            { "velocity-gain", 0.12 },
            { "velocity-tone", 0.53 },
            { "velocity-curve", 1.25 },
            { "pitch-bends", 0 },
            { "pitch-bend-range", 2 },
            { "legato", 0 },
            { "after-touch", 0 },
            { "instrument-gain", 2 },
            { "amp-gain", 1 },
            { "master-mix", 0.77 },
            { "master-sync", 0 },
            { "master-gain", 1.94 } },
          bothTunings(),
          { { "instrument-gain-cc", 64 } },
          "Another bass synth with a glide/legato feel." });

    // Built from effects alone, with no MIDI machine, tool or instrument slot, and "master-mix" is
    // 0. The instrument, velocity and legato values are still listed, so the preset states them
    // instead of leaving them open. The note quotes harmonics and a delay time, so it has to be
    // revised along with the filter's text.
    list.push_back (
        { "Deep Feedback",
          { given ("stomp-effect", "Duzu Razedava ZA",
                   "60...............vO...f+....9C...vO....+....7C...vO....+....7yv0ipO.....3TXzUmbgwF."),
            given ("amp", "VS9 Screamer", "8.....+....7C"),
            given ("master-effect", "Delay", "20....f+....7C...nO...f+......"),
            given ("reverb", "Reverb", "13.kQqpdC5ixDhQtdTX9.") },
          { { "noise-gate", 0.15 },
            { "polyphony", 1 },
            { "velocity-gain", 0.5 },
            { "velocity-tone", 0.66 },
            { "velocity-curve", 0 },
            { "pitch-bend-range", 2 },
            { "legato", 0 },
            { "after-touch", 0 },
            { "instrument-gain", 1 },
            { "amp-gain", 1 },
            { "master-mix", 0 },
            { "master-sync", 20 },
            { "master-gain", 1.32 } },
          bothTunings(),
          {},
          paragraphs ({ "DUZU RAZEDAVA ZA can be used to fundamentally change the tone of your bass guitar. In "
                        "contrast toother EQs, this one follow the harmonics of the sounding note.",
                        "The Attack knob delays the  start of the filter: so the sound gradualy changes. Here we "
                        "boost harmonics 3 and 4 after 350 ms, to simulate amp feedback.",
                        "TIP: try your bass guitars tone knob with this effect!" }) });

    // One of the two presets with a non-zero "legato", here 100 against 250 in "Weeping". It has
    // neither an amp nor a cabinet slot but still gives a value for "amp-gain".
    list.push_back ({ "Fretless Synth",
                      { given ("midimachine1", "Sustain", "8.Jb8n7....7C"),
                        given ("midimachine2", "Transposer", "20....P+....7C................"),
                        bassNote ("midimachine3", 0.9), noState ("tool", "Poly Tuner"), synth ("JX10 AM Synth", 0),
                        given ("reverb", "Reverb", "13.kQqpdC5ixDhQ8nvU+.") },
                      { { "noise-gate", 0.24 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.37 },
                        { "velocity-tone", 0.31 },
                        { "velocity-curve", 1.5 },
                        { "pitch-bends", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 100 },
                        { "after-touch", 0 },
                        { "instrument-gain", 1 },
                        { "amp-gain", 0.85 },
                        { "master-mix", 1 },
                        { "master-sync", 0 },
                        { "master-gain", 0.71 } },
                      bothTunings(),
                      {},
                      "Bombastic synth.\n\n" });

    // The Arpeggiator sits in midimachine2 and the Transposer in midimachine3, the reverse of
    // "Canon in D". The note names the key the Arpeggiator is set to, so its state text and the
    // note must change together.
    list.push_back ({ "Percussive",
                      { given ("midimachine1", "Sustain", "8.Jb8n7....7C"),
                        given ("midimachine2", "Arpeggiator", "24...........flYlwOZlYF+....9C...3O"),
                        given ("midimachine3", "Transposer", "20....f9....7C................"),
                        given ("tool", "Chord Wheel", "8............"), synth ("DX10 FM Synth", 19),
                        noState ("amp", "Direct"), given ("reverb", "Reverb", "13.kQqpdC5iIPlQMyLC+.") },
                      { { "noise-gate", 0.24 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.65 },
                        { "velocity-tone", 0.66 },
                        { "velocity-curve", 1 },
                        { "pitch-bends", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 0 },
                        { "after-touch", 0 },
                        { "instrument-gain", 1 },
                        { "amp-gain", 0.85 },
                        { "master-mix", 0.24 },
                        { "master-sync", 0 },
                        { "master-gain", 2 } },
                      bothTunings(),
                      {},
                      paragraphs ({ "The ARPEGGIATOR is set to play notes in C Major here. Change it to your key.",
                                    "Use spacebar or a pedal to toggle sustain." }) });

    // Laid out like "Percussive", with other state texts, the MDA Piano as instrument, and its own
    // instrument gain, amp gain and mix. The note names one key for both Arpeggiator and Chord
    // Wheel, so changing it means replacing both texts and the note.
    list.push_back ({ "Pianoman",
                      { given ("midimachine1", "Sustain", "8.Jb8n7....7C"),
                        given ("midimachine2", "Arpeggiator", "24.5htH+.........3OrGEF+....9C...3O"),
                        given ("midimachine3", "Transposer", "20.....+....7C................"),
                        given ("tool", "Chord Wheel", "8.L5ht8......"), synth ("MDA Piano", 0),
                        noState ("amp", "Direct"), given ("reverb", "Reverb", "13.kkyziJQbIPFY....+.") },
                      { { "noise-gate", 0.24 },
                        { "polyphony", 1 },
                        { "velocity-gain", 0.65 },
                        { "velocity-tone", 0.66 },
                        { "velocity-curve", 1 },
                        { "pitch-bends", 0 },
                        { "pitch-bend-range", 2 },
                        { "legato", 0 },
                        { "after-touch", 0 },
                        { "instrument-gain", 0.31 },
                        { "amp-gain", 1 },
                        { "master-mix", 0.51 },
                        { "master-sync", 0 },
                        { "master-gain", 2 } },
                      bothTunings(),
                      {},
                      paragraphs ({ "The ARPEGGIATOR and CHORD WHEEL is set to play notes in G Major here. Change it "
                                    "to your key.",
                                    "Use spacebar or a pedal to toggle sustain." }) });

    // Returning the local vector by name moves it or builds it in place, so the presets are not
    // copied on the way out.
    return list;
}
} // namespace

// The one function here visible outside this file. The reference stays valid until the program's
// static objects are destroyed, and callers cannot change the table through it; a caller that
// wants an altered preset has to copy it first.
const std::vector<Preset>& PresetPatchTable::presets()
{
    // A function-local static is built when control first gets here, and C++ makes other threads
    // that arrive meanwhile wait until it is done. The first call therefore allocates and may
    // block, which matters on a render thread; later calls just return the reference. If building
    // throws, the next call tries again.
    static const std::vector<Preset> list = makePresets();
    return list;
}

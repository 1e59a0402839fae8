#pragma once

// The patch share code as text, without the rack: one line that carries the built-in modules of
// the instrument and effect slots with their parameter values, the built-in cabinets of the two
// cabinet slots, and twelve controls:
//
//     "[Corvella:" + the patch name's first 20 characters + " " + body + "]"
//
// with every space of the head written as "_". The body is the Base64 (padded with "=") of a
// list of 7-bit values: the version 1, the number of slot groups, the groups in slot order, the
// twelve control values, then 73 until the list is a multiple of 32 values long. A module group is
// slot code, module code, the parameter count n and n values (100 times each parameter); a
// cabinet group is slot code, the cabinet's kind, the digit count 10 and the cabinet id's ten
// base-100 digits, least significant first. Each 32 values become seven 32-bit words (value i in
// bits 7i to 7i + 6 of the block), written least significant byte first.
//
// This file holds the format: its tables, the packing, the writer, and the reader, which checks
// a whole code (its parts, Base64, version, groups, codes and every value's range) before anyone
// acts on it and says in plain words what is wrong. PatchShareCodec puts a checked code into the
// rack and writes the code of the rack.
//
// Pure functions and constant tables; any thread.

#include "engine/ControlDefinition.h"
#include "model/RackSlot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ShareCode
{
constexpr const char* headPrefix = "[Corvella:";
constexpr int formatVersion = 1;
constexpr int filler = 73;         // fills the last block
constexpr int valueBits = 7;       // each value keeps its low 7 bits
constexpr int maxValue = 127;      // the largest value 7 bits hold
constexpr int valuesPerBlock = 32; // 32 values of 7 bits ...
constexpr int wordsPerBlock = 7;   // ... are seven 32-bit words ...
constexpr int bytesPerBlock = 28;  // ... or 28 bytes

constexpr int headNameCharacters = 20; // the writer keeps this much of the patch name
constexpr int maxNameCharacters = 29;  // the reader takes names of 1 to 29 characters
constexpr int maxBodyCharacters = 499;

constexpr int maxParameters = 100;     // a module group's n is capped here
constexpr int maxParameterValue = 100; // 100 times a parameter of 0 to 1
constexpr int cabinetDigits = 10;      // base-100 digits of a cabinet id
constexpr int cabinetDigitBase = 100;
constexpr int cabinetKind = 1; // the only kind of cabinet a code names
constexpr int numControlValues = 12;

//==============================================================================
/** A slot that a code carries: the slot's index in the rack and its code. */
struct SlotCode
{
    int slot;
    int code;
    bool cabinet; // a cabinet group, else a module group
};

inline constexpr std::array<SlotCode, 8> slotCodes { {
    { slotIndex (RackSlot::instrument), 1, false },
    { slotIndex (RackSlot::instrumentEffect), 2, false },
    { slotIndex (RackSlot::amp), 21, false },
    { slotIndex (RackSlot::ampEffect), 22, false },
    { slotIndex (RackSlot::ampCabinet), 23, true },
    { slotIndex (RackSlot::masterEffect), 81, false },
    { slotIndex (RackSlot::reverbCabinet), 82, true },
    { slotIndex (RackSlot::reverb), 83, false },
} };

constexpr int maxGroups = (int) slotCodes.size(); // each slot at most once

/** The row of a slot, or null for the slots a code never carries. */
const SlotCode* findSlot (int slot);

/** The row of a slot code, or null for a code no slot has. */
const SlotCode* findSlotCode (int code);

/** A built-in module a code names. The writer matches a module's display name against the
    encoded names, exactly, in table order; the reader loads the module of loadedName. */
struct ModuleCode
{
    int code;
    std::array<const char*, 2> encodedNames; // the second may be null
    const char* loadedName;
};

inline constexpr std::array<ModuleCode, 11> moduleCodes { {
    { 1, { "mda Piano", "MDA Piano" }, "MDA Piano" },
    { 2, { "mda ePiano", "MDA E-Piano" }, "MDA E-Piano" },
    { 3, { "JX10 AM Synth", "mda JX10" }, "JX10 AM Synth" },
    { 4, { "DX10 FM Synth", "mda DX10" }, "DX10 FM Synth" },
    { 21, { "Direct", nullptr }, "Direct" },
    { 22, { "Tube Amp", nullptr }, "Tube Amp" },
    { 81, { "Chorus", nullptr }, "Chorus" },
    { 82, { "Compressor", nullptr }, "Compressor" },
    { 83, { "Delay", nullptr }, "Delay" },
    { 84, { "EQ", nullptr }, "EQ" },
    { 85, { "Flanger", nullptr }, "Flanger" },
} };

/** The module code of a display name; 0 when no row names it. */
int findModuleCodeOfName (const juce::String& displayName);

/** The row of a module code, or null. */
const ModuleCode* findModuleCode (int code);

//==============================================================================
/** How a control's value is written. */
enum class ControlScale
{
    hundredths, // 100 times the value (the gains and the mix)
    whole,      // the whole value (polyphony, switches, milliseconds)
    percent     // 100 times the normalised value (velocity shaping, bend range)
};

struct SharedControl
{
    int id; // Controls::Id
    ControlScale scale;
};

/** The twelve controls in the order a code stores them. */
inline constexpr std::array<SharedControl, numControlValues> sharedControls { {
    { Controls::instrumentGain, ControlScale::hundredths },
    { Controls::ampGain, ControlScale::hundredths },
    { Controls::masterMix, ControlScale::hundredths },
    { Controls::masterGain, ControlScale::hundredths },
    { Controls::polyphony, ControlScale::whole },
    { Controls::velocityGain, ControlScale::percent },
    { Controls::velocityTone, ControlScale::percent },
    { Controls::velocityCurve, ControlScale::percent },
    { Controls::pitchBends, ControlScale::whole },
    { Controls::pitchBendRange, ControlScale::percent },
    { Controls::afterTouch, ControlScale::whole },
    { Controls::legato, ControlScale::whole },
} };

/** The largest value a code may hold for a control: its range's top in the control's scale,
    at most 127. Every value's smallest is 0 (a polyphony of 0 means 1). */
int maxControlValue (const SharedControl& control);

//==============================================================================
/** One slot group of a code. */
struct Group
{
    int slot = -1;
    int slotCode = 0;
    bool cabinet = false;

    int moduleCode = 0;          // a module group's module
    std::vector<int> parameters; // ... and its values, 0 to 100

    int kind = cabinetKind; // a cabinet group's kind
    int64_t cabinetId = 0;  // ... and its id, 0 or more

    /** Appends the group's values (slot code onwards). */
    void appendTo (std::vector<int>& values) const;

    bool operator== (const Group& other) const;
};

/** What a code carries. */
struct Contents
{
    std::vector<Group> groups; // in the code's order, each slot at most once
    std::array<int, numControlValues> controls {};

    /** The value list: version, group count, groups, controls (no filler). */
    std::vector<int> toValues() const;

    bool operator== (const Contents& other) const;
};

//==============================================================================
/** ORs a block of 32 values (their low 7 bits) into seven words, which the caller zeroed. */
void packSevenBitValues (const int* values, uint32_t* words);

/** The 32 values, each 0 to 127, of a block of seven words. */
void unpackSevenBitValues (const uint32_t* words, int* values);

/** The body of a value list: the list, 73 up to a multiple of 32 values, packed and in Base64. */
juce::String writeBody (const std::vector<int>& values);

/** The whole share text of a value list and a patch name. */
juce::String writeText (const juce::String& patchName, const std::vector<int>& values);

/** Splits a share text (spaces and line breaks around it ignored) into the patch name (the head
    after its first ":", "_" read as a space) and the body (after the first space, less the
    closing "]"), and checks both: the name has 1 to 29 characters and can name a patch file, the
    body has at most 499 characters. The reason when it fails. */
juce::Result splitText (const juce::String& text, juce::String& name, juce::String& body);

/** Reads and checks a whole body: strict Base64, whole blocks, version 1, at most one group per
    carried slot, known slot and module codes, parameter values of 0 to 100, cabinets of the
    cabinet kind with at most 10 digits of 0 to 99 that fit a signed 64-bit id, control values
    within their ranges, and nothing but filler after the controls. contents is filled only on
    success; the reason when it fails. */
juce::Result readBody (const juce::String& body, Contents& contents);
} // namespace ShareCode

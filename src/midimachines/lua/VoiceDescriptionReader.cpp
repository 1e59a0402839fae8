/*
 * Turns a Lua voice table into the fixed slots of a VoiceDescription in two passes. The first
 * looks at keys only, to report numeric ones that match no slot. The second takes entries 1 to 64
 * in order, picks a class from the entry's kind, checks and limits its values and fills the slot,
 * which ends up blank, created only, or created with a set-up. Complaints share one fault buffer,
 * and the Lua stack returns to its starting height after each entry.
 */
#include "midimachines/lua/VoiceDescriptionReader.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>

namespace
{
constexpr int samplerKind = 100;
constexpr int guitarSourceKind = 101;
constexpr int mixerKind = 11;
constexpr int ladderKind = 20;
constexpr int firstGainKind = 9;  // 9 and 10: gains
constexpr int firstClipKind = 30; // 30 to 32: clippers and the circuit
constexpr int lastClipKind = 32;
constexpr int firstStateVariableKind = 1; // 1 to 8: state-variable filters, whose quality divides
constexpr int firstSourceKind = 80;       // 80 and above: kinds without an input
constexpr int lastNoInputKind = 93;
constexpr double guitarSourceFrequency = 440.0;
constexpr double intLimit = 1.0e9; // kinds, slots and ids beyond this mean nothing
constexpr int keysChecked = 128;   // of a table's keys, for ones outside the slots

/** The element's number when it is a number or a numeric string; none otherwise. */
bool numberAt (lua_State* L, int table, int index, double& value)
{
    lua_rawgeti (L, table, index);
    int isNumber = 0;
    value = lua_tonumberx (L, -1, &isNumber);
    lua_pop (L, 1);
    return isNumber != 0;
}

/** Only a value of number type (a numeric string does not count). */
bool numberTypeAt (lua_State* L, int table, int index, double& value)
{
    lua_rawgeti (L, table, index);
    const bool isNumber = lua_type (L, -1) == LUA_TNUMBER;
    value = isNumber ? (double) lua_tonumber (L, -1) : 0.0;
    lua_pop (L, 1);
    return isNumber;
}

/** A value as a float, when it stays finite as one. */
bool finiteFloat (double value, float& result)
{
    result = (float) value;
    return std::isfinite (result);
}

float limited (float value, float bound)
{
    return std::fmax (-bound, std::fmin (bound, value));
}

// Clamped before the cast, because converting a double outside int's range is undefined; 1e9 still
// fits a 32-bit int.
int wholeOf (double value)
{
    return (int) std::fmax (-intLimit, std::fmin (intLimit, value));
}

// Nearest whole number, halves upwards: 2.5 gives 3, -0.5 gives 0.
int roundedOf (double value)
{
    return wholeOf (std::floor (value + 0.5));
}

// Writes only while the buffer is empty, so the first complaint of a read survives later ones;
// snprintf cuts a line too long for the buffer and still terminates it.
template <typename... Values>
void describe (VoiceDescription::Fault& fault, const char* format, Values... values)
{
    if (fault[0] == 0)
        std::snprintf (fault.data(), fault.size(), format, values...);
}
} // namespace

void VoiceDescriptionReader::read (lua_State* L, int tableIndex, VoiceDescription& description,
                                   VoiceDescription::Fault& fault)
{
    using Make = VoiceDescription::Make;
    using Setup = VoiceDescription::Setup;
    using Slot = VoiceDescription::Slot;
    constexpr int numSlots = VoiceDescription::numSlots;
    constexpr int maxMixerInputs = VoiceDescription::maxMixerInputs;
    constexpr float minFrequency = VoiceDescription::minFrequency;
    constexpr float maxFrequency = VoiceDescription::maxFrequency;
    constexpr float maxDecibels = VoiceDescription::maxDecibels;
    constexpr float maxFactor = VoiceDescription::maxFactor;
    constexpr float minQuality = VoiceDescription::minQuality;
    constexpr float maxQuality = VoiceDescription::maxQuality;
    constexpr float minSamplerFrequency = VoiceDescription::minSamplerFrequency;
    auto& slots = description.slots;

    description.clear();
    fault[0] = 0;

    if (! lua_istable (L, tableIndex))
        return;

    const int table = lua_absindex (L, tableIndex);
    const int top = lua_gettop (L);

    // Entries under other keys are ignored; the first few keys are checked so the user hears why.
    lua_pushnil (L);
    for (int checked = 0; checked < keysChecked && lua_next (L, table) != 0; ++checked)
    {
        lua_pop (L, 1);
        if (lua_type (L, -1) == LUA_TNUMBER)
        {
            const double key = lua_tonumber (L, -1);
            if (! (key >= 1 && key <= numSlots && key == std::floor (key)))
                describe (fault, "voice: the entry under key %g is not one of the slots 1 to 64: ignored", key);
        }
    }
    // When the limit of checked keys ends the loop, a key is still on the stack; this removes it.
    lua_settop (L, top);

    for (int k = 1; k <= numSlots; ++k)
    {
        lua_rawgeti (L, table, k);
        const int entry = lua_gettop (L);

        if (! lua_istable (L, entry) || lua_rawlen (L, entry) < 2)
        {
            lua_settop (L, top);
            continue;
        }

        const auto length = (int) std::fmin ((double) lua_rawlen (L, entry), 16.0);
        double kind = 0.0;

        if (! numberTypeAt (L, entry, 1, kind) || ! std::isfinite (kind))
        {
            describe (fault, "voice: entry %d: its first element must be the kind, a number", k);
            lua_settop (L, top);
            continue;
        }

        auto& slot = slots[(size_t) k - 1];
        // The tests below use the untruncated kind, and only the stored type loses its fraction:
        // kind 5.7 is checked as a state-variable filter and stored as type 5.
        const int type = wholeOf (std::trunc (kind));
        const Make make = kind == samplerKind        ? Make::sampler
                          : kind == guitarSourceKind ? Make::guitarSource
                          : kind == mixerKind        ? Make::mixer
                                                     : Make::filter;
        bool refused = false;

        // Fetches a value the entry cannot do without: a failure marks the whole entry refused,
        // which blanks its slot at the end. Numeric strings pass here, unlike with numberTypeAt.
        const auto number = [&] (int index, double& value) {
            if (numberAt (L, entry, index, value) && std::isfinite (value))
                return true;
            describe (fault, "voice: entry %d: element %d must be a number", k, index);
            refused = true;
            return false;
        };

        if (length >= 3 && kind < firstSourceKind)
        {
            double input = 0.0;

            if (number (2, input))
            {
                const int inputSlot = roundedOf (input);
                // Comparing with k keeps chains free of loops: slot 3 may be fed by 1 or 2, but
                // not by itself or 4. Zero and negatives pass too and are stored as 0, no input.
                const bool earlier = inputSlot < k;

                if (kind < firstGainKind || kind == ladderKind)
                {
                    double frequency = 0.0, quality = 1.0, gain = 0.0;
                    float f = 0.0f, q = 0.0f, g = 0.0f;

                    // Quality and gain are optional, 1 and 0 when the entry ends before them; an
                    // element that is present must be a number. Slot 3 given {1, 2, 5, 0.7} gets
                    // type 1, input 2, frequency 20 (raised from 5), quality 0.7 and gain 0.
                    if (number (3, frequency) && (length < 4 || number (4, quality)) && (length < 5 || number (5, gain))
                        && finiteFloat (quality, q) && finiteFloat (gain, g))
                    {
                        f = (float) std::fmax (minFrequency, std::fmin (maxFrequency, frequency));

                        // Tested before the clamp below, which would otherwise turn a quality of 0
                        // or less into 0.01 unnoticed.
                        if (kind >= firstStateVariableKind && kind < firstGainKind && ! (q > 0.0f))
                        {
                            describe (fault, "voice: entry %d: the quality must be above 0", k);
                            refused = true;
                        }
                        else if (earlier)
                        {
                            const bool stateVariable = kind >= firstStateVariableKind && kind < firstGainKind;
                            slot.setup = Setup::filter;
                            slot.inputSlot = inputSlot >= 1 ? inputSlot : 0;
                            slot.frequency = f;
                            slot.quality = stateVariable ? std::fmax (minQuality, std::fmin (maxQuality, q)) : q;
                            slot.gain = limited (g, maxDecibels);
                        }
                    }
                }
                else if (kind == firstGainKind || kind == firstGainKind + 1
                         || (kind >= firstClipKind && kind <= lastClipKind))
                {
                    double value = 0.0;
                    float v = 0.0f;

                    // Stricter than the helper above: a numeric string fails. The failure does not
                    // set refused, so the slot is still created, only without a set-up.
                    if (! numberTypeAt (L, entry, 3, value) || ! finiteFloat (value, v))
                    {
                        describe (fault, "voice: entry %d: element 3 must be a number", k);
                    }
                    else if (earlier)
                    {
                        slot.setup = Setup::filter;
                        slot.inputSlot = inputSlot >= 1 ? inputSlot : 0;
                        // Kind 9 is held to 60 from above only, so -200 stays; kinds 10 and 30 to
                        // 32 are held to 1000 either way.
                        slot.gain = kind == firstGainKind ? std::fmin (v, maxDecibels) : limited (v, maxFactor);
                    }
                }
                else if (kind == mixerKind)
                {
                    std::array<int, maxMixerInputs> inputs {};

                    // Input j sits in element j + 1, so element 2, already read as the input, is
                    // read again as the first one. Inputs the entry does not name stay 0.
                    for (int j = 1; j <= maxMixerInputs && j + 1 <= length && ! refused; ++j)
                    {
                        double m = 0.0;

                        if (! number (j + 1, m))
                            break;

                        const int source = roundedOf (m);

                        // In slot 3, {11, 1, 2} mixes slots 1 and 2, whereas {11, 1, 3} is refused
                        // because 3 is the mixer itself.
                        if (source != 0 && ! (source >= 1 && source < k))
                        {
                            describe (fault, "voice: entry %d: a mixer mixes earlier slots only (1 to %d), not slot %d",
                                      k, k - 1, source);
                            refused = true;
                        }

                        inputs[(size_t) j - 1] = source;
                    }

                    if (! refused)
                    {
                        slot.setup = Setup::mixerInputs;
                        slot.mixerInputs = inputs;
                    }
                }

                // The kinds whose set-up depends on an earlier input. Mixers are left out because
                // they judge their own inputs above.
                const bool setsUp = kind < firstGainKind || kind == ladderKind || kind == firstGainKind + 1
                                    || kind == firstGainKind || (kind >= firstClipKind && kind <= lastClipKind);

                if (! earlier && ! refused && setsUp)
                    describe (fault, "voice: entry %d: its input must be an earlier slot: not set up", k);
            }
        }
        else if (kind >= firstSourceKind)
        {
            double e2 = 0.0, e3 = 0.0, e4 = 0.0, e5 = 0.0;
            const bool allNumbers = length >= 5 && numberTypeAt (L, entry, 2, e2) && numberTypeAt (L, entry, 3, e3)
                                    && numberTypeAt (L, entry, 4, e4) && numberTypeAt (L, entry, 5, e5);
            float f = 0.0f, g = 0.0f;

            // Kind 101 fails this test even with five numbers, because it lies above 93 and is not
            // 100, and so reaches its own branch.
            if (allNumbers && (kind <= lastNoInputKind || kind == samplerKind))
            {
                if (finiteFloat (e3, f) && finiteFloat (e5, g) && std::isfinite (e2) && std::isfinite (e4))
                {
                    const bool sampler = kind == samplerKind;
                    slot.setup = sampler ? Setup::sampler : Setup::noInput;
                    // A sampler reuses the filter fields: {100, 3, 0.5, 2, 5000} stores bank 3 in
                    // inputSlot, 1 Hz, envelope 2 in quality and gain 1000. For the other kinds
                    // element 2 must be a number but is not used.
                    slot.inputSlot = sampler ? roundedOf (e2) : 0;
                    slot.frequency = sampler ? std::fmax (minSamplerFrequency, std::fmin (maxFrequency, f)) : f;
                    slot.quality = (float) roundedOf (e4);
                    slot.gain = limited (g, maxFactor);
                }
                else
                {
                    describe (fault, "voice: entry %d: its values must be finite numbers", k);
                    refused = true;
                }
            }
            else if (kind == guitarSourceKind && numberTypeAt (L, entry, 2, e2))
            {
                // Element 2 only has to be there as a number, and element 3 has no effect, since
                // the frequency is fixed. A missing element 4 or 5 refuses the entry.
                if (number (4, e4) && number (5, e5) && finiteFloat (e5, g))
                {
                    slot.setup = Setup::noInput;
                    slot.frequency = (float) guitarSourceFrequency;
                    slot.quality = (float) roundedOf (e4);
                    slot.gain = limited (g, maxFactor);
                }
            }
        }

        if (refused)
        {
            // A later entry may still name this blank slot as its input: only the order of slots
            // is checked, not whether the earlier one is filled.
            slot = Slot();
        }
        else
        {
            slot.make = make;
            slot.type = type;
        }

        lua_settop (L, top);
    }
}

#pragma once

// A script's description of how a voice is synthesised, read from a Lua table into plain values:
// entries 1 to 64, each configuring the voice chain's slot of the same number with a processing
// kind and its values (a filter with its input slot, a gain, a mixer of up to eight earlier slots,
// a sampler of a sample bank, the guitar source). The reader applies the table's rules and
// refuses what would make the voice unsound, so that whoever builds the filters from it
// (ScriptVoiceChain) only creates and sets up:
//  - an entry whose values are not finite numbers where numbers are needed is refused;
//  - a filter's input must be an earlier slot (0 or below: none), else the entry is created but
//    not set up, as the table's rules say;
//  - a mixer's inputs must be earlier slots 1 to k - 1 (0: none), so no mixer can reach itself;
//    an entry naming its own slot, a later slot or a slot outside 1 to 64 is refused;
//  - keys outside 1 to 64 are ignored;
//  - values are limited to what keeps a voice's output finite: decibel gains to +-maxDecibels,
//    gain factors and drives to +-maxFactor, state-variable qualities to minQuality..maxQuality,
//    sampler frequencies to 1 Hz..20 kHz.
// Each refusal is described (fault) for the script console.
//
// Threads: plain values; the reader runs inside a protected call under the script lock, on the
// thread of the callback that filled the table. Reading allocates nothing.

#include <array>

struct lua_State;

struct VoiceDescription
{
    static constexpr int numSlots = 64;
    static constexpr int maxMixerInputs = 8;
    static constexpr float minFrequency = 20.0f;
    static constexpr float maxFrequency = 20000.0f;
    static constexpr float maxDecibels = 60.0f;
    static constexpr float maxFactor = 1000.0f;
    static constexpr float minQuality = 0.01f;
    static constexpr float maxQuality = 100.0f;
    static constexpr float minSamplerFrequency = 1.0f;

    /** The filter class an entry creates in an empty slot. */
    enum class Make
    {
        nothing, // the slot is not described (or the entry was refused)
        filter,
        sampler,
        guitarSource,
        mixer
    };

    /** What is done to the slot's filter afterwards. */
    enum class Setup
    {
        none,
        filter,     // setup (type, filter of inputSlot or none, frequency, quality, gain)
        sampler,    // setup (100, bank id, frequency, envelope id, gain)
        noInput,    // setup (type, none, frequency, quality, gain): the kinds 80 to 93 and 101
        mixerInputs // the mixer's inputs become the filters of mixerInputs (0: none)
    };

    struct Slot
    {
        Make make = Make::nothing;
        Setup setup = Setup::none;
        int type = 0;
        int inputSlot = 0; // or the sample bank's id
        float frequency = 0.0f, quality = 0.0f, gain = 0.0f;
        std::array<int, maxMixerInputs> mixerInputs {};
    };

    /** Slot k is slots[k - 1]. */
    std::array<Slot, numSlots> slots {};

    void clear() noexcept { slots = {}; }

    /** The description of a refusal, as a console line (empty: nothing was refused). */
    using Fault = std::array<char, 160>;

    /** Reads the table at the stack index (nothing when it is not a table), without metamethods.
        fault receives the first refusal. */
    void read (lua_State* L, int tableIndex, Fault& fault);
};

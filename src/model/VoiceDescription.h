#pragma once

// A script's description of how a voice is synthesised, as plain values: entries 1 to 64, each
// configuring the voice chain's slot of the same number with a processing kind and its values (a
// filter with its input slot, a gain, a mixer of up to eight earlier slots, a sampler of a sample
// bank, the guitar source). The MIDI machines' script binding fills it from a Lua table
// (midimachines/lua/VoiceDescriptionReader.h, which applies the table's rules and the limits
// below and refuses what would make the voice unsound); the instruments' voice chain
// (ScriptVoiceChain) only creates and sets up what it says.
//
// Threads: plain values, owned by whoever fills or reads them.

#include <array>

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
};

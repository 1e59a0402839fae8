#pragma once

// One bit for each key of each MIDI channel (channels 1 to 16, keys 0 to 127), held in place, so
// that the render thread can mark keys without allocating. A key is found by its slot (slotOf()):
// a key outside that range has none.
//
// Threads: its owner's.

#include <bitset>

class KeyBits
{
public:
    static constexpr int numChannels = 16, numKeys = 128, numSlots = numChannels * numKeys;

    /** The key's slot, from 0: (channel - 1) * 128 + key; -1 outside the range. */
    static constexpr int slotOf (int channel, int key) noexcept
    {
        return channel >= 1 && channel <= numChannels && key >= 0 && key < numKeys ? (channel - 1) * numKeys + key : -1;
    }

    /** Whether the slot's bit is set; a slot of -1 never is. */
    bool test (int slot) const noexcept { return slot >= 0 && bits[(std::size_t) slot]; }

    /** Sets (or clears) the slot's bit, and says what it was; a slot of -1 is left alone. */
    bool set (int slot, bool on = true) noexcept
    {
        if (slot < 0)
            return false;

        const bool was = bits[(std::size_t) slot];
        bits[(std::size_t) slot] = on;
        return was;
    }

    void clear() noexcept { bits.reset(); }

private:
    std::bitset<numSlots> bits;
};

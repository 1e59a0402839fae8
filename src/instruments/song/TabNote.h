#pragma once

// One fretted note of a score: a (string, fret) pair on its event's tuning, the fretting finger
// the finger annotator chooses, and attribute values the .tabfx format carries unchanged. A plain
// value: copying a note copies its attribute map.
//
// Threads: owned by its event, which its track owns; whoever owns the track owns its thread.

#include <cstdint>
#include <map>
#include <optional>

struct TabNote
{
    uint8_t string = 0; // index into the event's tuning, 0 = lowest string
    uint8_t fret = 0;   // 0 = open string
    uint8_t attribute6 = 0;
    uint8_t attribute7 = 0;
    uint8_t attribute8 = 0;
    uint8_t finger = 0; // 1 to 4; 0 = none assigned
    uint32_t attributeWord = 0;

    /** Key/value pairs the format carries; none until a file gives some. */
    std::optional<std::map<uint8_t, uint8_t>> attributeMap;

    bool operator== (const TabNote& other) const noexcept
    {
        return string == other.string && fret == other.fret && attribute6 == other.attribute6
               && attribute7 == other.attribute7 && attribute8 == other.attribute8 && finger == other.finger
               && attributeWord == other.attributeWord && attributeMap == other.attributeMap;
    }
};

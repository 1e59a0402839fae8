#pragma once

// One region of an SFZ bank: the key and velocity ranges that select it, its trigger, its sample
// with the part and loop to play, its tuning, level and amplitude envelope. A plain record,
// copied by value: the parser builds regions from the group settings and the region's own
// opcodes; the voices read them while the bank plays. Every numeric field holds a value the
// parser has already brought into its range (SfzLimits below), so the voices may compute with
// any region without further checks.
//
// Threads: built on the message thread; read-only afterwards, also on the render thread.

#include <cstdint>

namespace sfzero
{
class Sample;

/** An amplitude envelope's times (seconds) and levels (percent), in the order the opcodes name
    them; also the per-velocity amounts added to them. */
struct EGParameters
{
    float delay = 0.0f;
    float start = 0.0f;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
};

/** The ranges the parser holds values from a file to. */
namespace SfzLimits
{
inline constexpr int lowestNote = -128; // note values: keys, key ranges, the key centre
inline constexpr int highestNote = 256;
inline constexpr int maxTranspose = 127;       // semitones either way
inline constexpr int maxTuneCents = 9600;      // tune, bend_up, bend_down: cents either way
inline constexpr int maxKeytrackCents = 1200;  // pitch_keytrack: cents per key either way
inline constexpr float lowestVolume = -144.0f; // dB
inline constexpr float highestVolume = 24.0f;
inline constexpr float maxEnvelopeSeconds = 100.0f;
inline constexpr float maxPercent = 100.0f;
} // namespace SfzLimits

struct Region
{
    enum Trigger
    {
        attack = 0,
        release = 1,
        first = 2,
        legato = 3
    };

    enum LoopMode
    {
        sampleLoop = 0, // the sample file's own loop, when it has one
        noLoop = 1,
        oneShot = 2,
        loopContinuous = 3,
        loopSustain = 4
    };

    Sample* sample = nullptr; // owned by the sound
    int lokey = 0, hikey = 127;
    int lovel = 0, hivel = 127;
    int trigger = attack;
    int group = 0;
    int64_t off_by = 0;
    int off_mode = 0; // 0 fast; the parser never sets it
    int64_t offset = 0;
    int64_t end = 0; // 0: the whole sample
    bool negative_end = false;
    int loop_mode = sampleLoop;
    int64_t loop_start = 0, loop_end = 0;
    int transpose = 0;
    int tune = 0;
    int pitch_keycenter = 60;
    int pitch_keytrack = 100;
    int bend_up = 200, bend_down = -200;
    float volume = 0.0f;
    float pan = 0.0f;
    float amp_veltrack = 100.0f;
    EGParameters ampeg { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f };
    EGParameters ampeg_veltrack;

    /** True when the note and velocity lie in the ranges and the trigger is the one asked for
        (a region triggered by attack answers every trigger). */
    bool matches (int note, int velocity, int askedTrigger) const noexcept
    {
        return note >= lokey && note <= hikey && velocity >= lovel && velocity <= hivel
               && (trigger == askedTrigger || trigger == attack);
    }
};
} // namespace sfzero

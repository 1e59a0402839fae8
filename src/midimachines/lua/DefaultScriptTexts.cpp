/*
 * Holds the Lua sources of the example machines and of two helper libraries as raw strings;
 * nothing here runs them. Each machine keeps its settings in globals, offers them in OnStart
 * through Knob or List under the same spelling, and answers events by calling Note, Bend, Control
 * or AfterTouch. A renamed global therefore needs its quoted name changed too. The harmonizer and
 * the scale filter depend on the helper texts through Include. Scales and ScaleNames must keep the
 * same order, because the scale filter uses one index for both: with root 3 and scale 1, pitch 66
 * passes since 66 % 12 = 6 = 4 + 3 - 1.
 */
#include "midimachines/lua/DefaultScriptTexts.h"

namespace DefaultScriptTexts
{
// The machine texts below repeat this address as a literal in info.link, because nothing is
// substituted inside a raw string; a new address has to be entered in each of them as well.
// Everything between the lua delimiters belongs to the script, its comments and line breaks
// included, and a closing parenthesis followed by lua and a double quote would end the text early.
// A const pointer at namespace scope is private to its source file unless an earlier declaration
// makes it extern, so other files can reach these constants only through such a declaration.
const char* const machinesPage = "https://www.pelvanore.com/midi-machines";

//==============================================================================
const char* const autoModWheel = R"lua(-- Auto Mod Wheel
--
-- Moves a controller up and down, as a hand would keep moving the mod wheel of a keyboard,
-- for every note that sounds. The swing follows how long the note has been held.

cc = 1       -- the controller to move (1 is the mod wheel)
freq = 4     -- swings per second
amount = 20  -- how far it swings, in percent of the controller's range

function OnStart(info)
    info.description = "This example machine will act as it was constantly moving the mod wheel on a MIDI controller for any given CC value"
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("cc", 0, 0, 127, 1)
    Knob("amount", 1, 0, 100, 5)
    Knob("freq", 1, 0, 10)
end

-- OnFrame sees every sounding note once per analysis frame.
function OnFrame(notes, frame)
    for _, note in ipairs(notes) do
        local swing = math.sin(note.duration / 1000 * freq * 2 * math.pi)
        Control(note.channel, cc, 63 + 64 * swing * amount / 100)
    end
end
)lua";

//==============================================================================
const char* const autoVibrato = R"lua(-- Auto Vibrato
--
-- Bends every sounding note up and down around its pitch.

freq = 4    -- vibrato cycles per second
cents = 20  -- depth of the vibrato in cents (100 cents are a semitone)

function OnStart(info)
    info.description = "This example machine will create an auto-vibrato effect"
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("cents", 0, 0, 200, 5)
    Knob("freq", 0, 0, 10)
end

function OnFrame(notes, frame)
    for _, note in ipairs(notes) do
        local swing = math.sin(note.duration / 1000 * freq * 2 * math.pi)
        Bend(note.channel, note.pitch, swing * cents / 100) -- a bend in semitones
    end
end
)lua";

//==============================================================================
const char* const addBassNote = R"lua(-- Add Bass Note
--
-- Plays every note together with the note an octave below it, a little softer.

velocity_multiplier = 0.5 -- the lower note's velocity, relative to the played note's

function OnStart(info)
    info.description = "This example machine will add a note one octave lower for any played note."
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("velocity_multiplier", 0, 0, 2, 0.01)
end

-- A velocity of 0 ends a note: ending the played note ends its octave too.
function OnNote(channel, pitch, velocity)
    Note(1, pitch, velocity)
    Note(1, pitch - 12, velocity * velocity_multiplier)
end
)lua";

//==============================================================================
const char* const harmonizer = R"lua(-- Harmonizer
--
-- Turns each note into a chord that belongs to a major key: the key's first, fourth and fifth
-- degrees get major chords, the second, third and sixth minor ones, the seventh a diminished
-- one. Notes outside the key are played alone.

Include("Helpers/Scales.lua")
Include("Helpers/Chords.lua")

major_key = 1 -- 1 is C, 2 is C#, ... 12 is B

-- The note's degree in the major scale of the key (1 to 7), or 0 when it is not in the scale.
function NumInScale(pitch)
    local key = math.floor(major_key + 0.5)
    for i, offset in ipairs(Scales[1]) do
        if pitch % 12 == (offset + key - 1) % 12 then
            return i
        end
    end
    return 0
end

function OnStart(info)
    info.description = "This example machine will create chord harmonies from single notes in a given major key"
    info.link = "https://www.pelvanore.com/midi-machines"
    List("major_key", 0, "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")
end

function OnNote(channel, pitch, velocity)
    Note(channel, pitch, velocity)

    local n = NumInScale(pitch)
    if n == 1 or n == 4 or n == 5 then
        Note(channel, MajorChordPitchOfNote(pitch, 2), velocity)
        Note(channel, MajorChordPitchOfNote(pitch, 3), velocity)
    elseif n == 2 or n == 3 or n == 6 then
        Note(channel, MinorChordPitchOfNote(pitch, 2), velocity)
        Note(channel, MinorChordPitchOfNote(pitch, 3), velocity)
    elseif n == 7 then
        Note(channel, DiminishedChordPitchOfNote(pitch, 2), velocity)
        Note(channel, DiminishedChordPitchOfNote(pitch, 3), velocity)
    end
end
)lua";

//==============================================================================
const char* const machineGun = R"lua(-- Machine Gun
--
-- Strikes every held note again and again at a tempo, each strike softer than the one before
-- when decay is below 1.

bpm = 720    -- strikes per minute
decay = 1.0  -- each strike's velocity relative to the one before

function OnStart(info)
    info.description = "This example machine will fire notes at a specified tempo and velocity decay"
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("bpm", 0, 10, 1000, 10)
    Knob("decay", 0, 0.5, 1.0, 0.01)
end

function OnFrame(notes, frame)
    local maxDuration = 60000 / bpm -- milliseconds between strikes
    for _, note in ipairs(notes) do
        if note.duration > maxDuration then
            -- End the note and start it again: the new note's duration starts from 0.
            Note(note.channel, note.pitch, 0)
            Note(note.channel, note.pitch, note.velocity * decay)
        end
    end
end
)lua";

//==============================================================================
const char* const palmMuteDynamics = R"lua(-- Palm Mute Dynamics
--
-- Sends the brightness of each note as a controller: a palm-muted or dull note sends low
-- values, a bright one high values (or the other way round with inverse).

cc = 7        -- the controller to send (7 is the volume)
amount = 1.0  -- scales the brightness before it is sent
inverse = 1   -- 1: bright notes send high values, 2: bright notes send low values

function OnStart(info)
    info.description = "This example machine will send out control change events to respond to palm mutes."
    info.link = "https://www.pelvanore.com/midi-machines"
    Text(0, "This MIDI Machine will send out a MIDI CC envelope that reflects the brighness of your guitar picking. You can use it to make your synth react to palm mutes or different pick positions.")
    Knob("cc", 1, 0, 127, 1)
    Knob("amount", 1, 0, 2, 0.1)
    List("inverse", 1, "No", "Yes")
end

function OnFrame(notes, frame)
    for _, n in ipairs(notes) do
        local b
        if inverse < 1.5 then
            b = math.min(1, n.brightness * amount)
        else
            b = math.max(0, 1 - n.brightness * amount)
        end
        Control(n.channel, cc, b * 127)
    end
end
)lua";

//==============================================================================
const char* const dynamics = R"lua(-- Dynamics
--
-- Sends two controller streams for every note: one that follows its loudness and one that
-- follows its brightness.

loudness_cc = 7
loudness_amount = 1.0
loudness_inverse = 1    -- 1: louder sends higher values, 2: louder sends lower values
brightness_cc = 1
brightness_amount = 1.0
brightness_inverse = 1  -- 1: brighter sends higher values, 2: brighter sends lower values

function OnStart(info)
    info.description = "This example machine will send out control change streams to respond to brightness and loudness dynamics."
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("loudness_cc", 0, 0, 127, 1)
    Knob("loudness_amount", 0, 0, 2, 0.1)
    List("loudness_inverse", 0, "No", "Yes")
    Knob("brightness_cc", 1, 0, 127, 1)
    Knob("brightness_amount", 1, 0, 2, 0.1)
    List("brightness_inverse", 1, "No", "Yes")
end

-- A value from 0 to 1, rising with x, or falling with x when inverse is "Yes".
local function shape(x, amount, inverse)
    if inverse < 1.5 then
        return math.min(1, x * amount)
    end
    return math.max(0, 1 - x * amount)
end

function OnFrame(notes, frame)
    for _, n in ipairs(notes) do
        Control(n.channel, loudness_cc, shape(n.loudness, loudness_amount, loudness_inverse) * 127)
        Control(n.channel, brightness_cc, shape(n.brightness, brightness_amount, brightness_inverse) * 127)
    end
end
)lua";

//==============================================================================
const char* const scaleFilter = R"lua(-- Scale Filter
--
-- Lets through only the notes of a scale: choose its root and its kind.

Include("Helpers/Scales.lua")

scale = 1 -- an index of ScaleNames (1 is "Major")
root = 1  -- 1 is C, 2 is C#, ... 12 is B

function IsInScale(pitch)
    local offsets = Scales[math.floor(scale + 0.5)]
    if offsets == nil then
        return true -- no such scale: nothing is filtered
    end
    local key = math.floor(root + 0.5)
    for _, offset in ipairs(offsets) do
        if pitch % 12 == (offset + key - 1) % 12 then
            return true
        end
    end
    return false
end

function OnStart(info)
    info.description = "This example machine will filter out any note not in a given scale"
    info.link = "https://www.pelvanore.com/midi-machines"
    List("root", 0, "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B")
    List("scale", 0, table.unpack(ScaleNames))
end

-- Starts and ends alike: a note outside the scale never starts, so its end is dropped too.
function OnNote(channel, pitch, velocity)
    if IsInScale(pitch) then
        Note(channel, pitch, velocity)
    end
end
)lua";

//==============================================================================
const char* const chords = R"lua(-- Helpers/Chords.lua: chords as semitone offsets from their root.
-- Machines load this file with Include("Helpers/Chords.lua").

Chords = {
    { 0, 4, 7 }, -- major
    { 0, 3, 7 }, -- minor
    { 0, 3, 6 }, -- diminished
}

ChordNames = { "Major", "Minor", "Diminished" }

-- The pitch of a chord's note: indexInChord 1 is the root, 2 the middle, 3 the top note.
function MajorChordPitchOfNote(root, indexInChord)
    return root + Chords[1][indexInChord]
end

function MinorChordPitchOfNote(root, indexInChord)
    return root + Chords[2][indexInChord]
end

function DiminishedChordPitchOfNote(root, indexInChord)
    return root + Chords[3][indexInChord]
end
)lua";

//==============================================================================
const char* const scales = R"lua(-- Helpers/Scales.lua: scales as semitone offsets from their root, with their names.
-- Machines load this file with Include("Helpers/Scales.lua").

Scales = {
    { 0, 2, 4, 5, 7, 9, 11, 12 },
    { 0, 2, 3, 5, 7, 8, 10, 12 },
    { 0, 2, 3, 5, 7, 8, 11, 12 },
    { 0, 2, 3, 5, 7, 9, 11, 12 },
    { 0, 2, 3, 5, 7, 9, 10, 12 },
    { 0, 1, 3, 5, 6, 8, 10, 12 },
    { 0, 2, 3, 5, 6, 8, 9, 11, 12 },
    { 0, 3, 4, 7, 8, 11, 12 },
    { 0, 1, 3, 4, 5, 6, 8, 10, 12 },
    { 0, 1, 3, 4, 5, 7, 8, 10, 12 },
    { 0, 2, 4, 5, 7, 9, 10, 12 },
    { 0, 2, 4, 6, 7, 9, 11, 12 },
    { 0, 2, 4, 6, 7, 8, 10, 12 },
    { 0, 2, 4, 6, 8, 9, 11, 12 },
    { 0, 2, 4, 6, 7, 9, 10, 12 },
    { 0, 3, 5, 6, 7, 10, 12 },
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
}

ScaleNames = {
    "Major", "Minor", "Harmonic Minor", "Melodic Minor", "Dorian", "Locrian", "Diminished",
    "Augmented", "Spanish", "Flamenco", "Mixolydian", "Lydian", "Lydian Minor", "Lydian Augmented",
    "Lydian Dominant", "Blues", "Chromatic",
}
)lua";

//==============================================================================
const char* const channelSelect = R"lua(-- Channel Select
--
-- Sends every note, bend and controller on one MIDI channel, whichever channel it came on.

new_channel = 2

function OnStart(info)
    info.description = "Redirect all MIDI output to a given MIDI channel."
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("new_channel", 0, 1, 16, 1)
end

function OnNote(channel, pitch, velocity)
    Note(new_channel, pitch, velocity)
end

function OnBend(channel, pitch, bend)
    Bend(new_channel, pitch, bend)
end

function OnControl(channel, cc, value)
    Control(new_channel, cc, value)
end
)lua";

//==============================================================================
const char* const channelSplit = R"lua(-- Channel Split
--
-- Sends the low strings on one MIDI channel and the high strings on another, so that two
-- instruments play at once.

lows_channel = 1
highs_channel = 2
split_pitch = 50 -- the lowest pitch that counts as high

local function channelFor(pitch)
    if pitch < split_pitch then
        return lows_channel
    end
    return highs_channel
end

function OnStart(info)
    info.description = "Redirect all MIDI output to a given MIDI channel. Play two instruments at once on low and high strings."
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("split_pitch", 0, 40, 64, 1)
    Knob("lows_channel", 0, 1, 16, 1)
    Knob("highs_channel", 0, 1, 16, 1)
end

function OnNote(channel, pitch, velocity)
    Note(channelFor(pitch), pitch, velocity)
end

function OnBend(channel, pitch, bend)
    Bend(channelFor(pitch), pitch, bend)
end

function OnAfterTouch(channel, pitch, value)
    AfterTouch(channelFor(pitch), pitch, value)
end
)lua";

//==============================================================================
const char* const lowestNoteInBassRange = R"lua(-- Lowest note in bassrange
--
-- Plays only the lowest of the notes held, up to a highest pitch: a bass line from chords.

Highest = 100        -- notes above this pitch are dropped
CurrentLowest = 999  -- the note playing now; 999 means none

function OnStart(info)
    info.description = "Autobass - play lowest note only"
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("Highest", 0, 38, 100, 1)
end

function OnNote(channel, pitch, velocity)
    if pitch > Highest then
        return
    end

    if velocity > 0 then
        if pitch < CurrentLowest then
            Note(channel, CurrentLowest, 0) -- ends the previous lowest note (999 ends nothing)
            CurrentLowest = pitch
            Note(channel, pitch, velocity)
        end
    elseif pitch == CurrentLowest then
        CurrentLowest = 999
        Note(channel, pitch, 0)
    end
end

function OnFrame(notes, frame)
end
)lua";

//==============================================================================
const char* const fixedVelocity = R"lua(-- Fixed Velocity
--
-- Starts every note with the same velocity, however hard it was played.

velocity = 1

function OnStart(info)
    info.description = "Fix any note into a solid velocity"
    info.link = "https://www.pelvanore.com/midi-machines"
    Knob("velocity", 0, 1, 127, 1)
end

function OnNote(channel, pitch, ivelocity)
    if ivelocity > 0 then
        Note(channel, pitch, velocity)
    else
        Note(channel, pitch, 0) -- a note's end passes unchanged
    end
end

function OnFrame(notes, frame)
end
)lua";
} // namespace DefaultScriptTexts

#pragma once

// The SFZ text parser: turns the bytes of an SFZ file into the regions, sample references, errors
// and warnings of a Sound. Headers <region>, <group> and <control> (or any beginning of those
// names) start a region, reset the group settings or enter the control section; opcode=value
// pairs set the current region or group. Comments start at "/"; lines end at CR, LF or CR LF.
// Parsing never stops at an error except at an unterminated header; errors carry their line
// ("Illegal tag (line 3)."), unknown opcodes are warned about once each.
//
// Values from the file are held to the ranges of SfzLimits; sample paths are resolved beside the
// SFZ file (or below its default_path), with backslashes as folder separators, and a path whose
// letter case does not match the files on disk is found by comparing names without case.
//
// Threads: message thread (it may look at the file system).

#include "instruments/sfz/SfzRegion.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace sfzero
{
class Sound;

class Parser
{
public:
    /** A bank with more regions keeps the first ones and reports the rest. */
    static constexpr int maxRegions = 16384;

    explicit Parser (Sound& target);

    void parse (const char* data, size_t numBytes);

    /** A note value: leading digits as a number, else a note name with an optional "#" or "b"
        and an octave (c4 = 60, a4 = 69, c-1 = 0), held to the note range. */
    static int readNote (const juce::String& text);

    /** The file a sample path names, seen from the SFZ file with this default path. */
    static juce::File resolveSamplePath (const juce::File& sfzFile, const juce::String& defaultPath,
                                         const juce::String& samplePath);

private:
    enum class Target
    {
        none,
        group,
        building
    };

    bool atLineBreak() const noexcept;
    void skipLineBreak();
    bool readHeader(); // false: parsing ends
    void readOpcode();
    juce::String readPlainValue();
    juce::String readPathValue();
    void setField (const juce::String& name, const juce::String& value);
    void finishRegion();
    void error (const juce::String& text);
    Region& current();

    Sound& sound;
    const char* p = nullptr;
    const char* end = nullptr;
    int line = 1;
    Region group, building;
    Target target = Target::none;
    bool inControl = false;
    juce::String defaultPath;
    int regionsAdded = 0;
    bool reportedTooMany = false;
};
} // namespace sfzero

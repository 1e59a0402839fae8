#pragma once

// The names a shared library exports, read from its file without loading it: the defined, global
// (or weak), visible symbols of its dynamic symbol table, found through its section table. This is
// what dlsym would find, learnt without running a line of the library's code, so a module can be
// described (which entry points it has) before anything decides to load it.
//
// The image is outside data: every offset, size and count is checked against the image before it
// is followed, and a name must end inside its string table. A library without a section table
// (stripped of it on purpose) cannot be read this way; the answer says so and the caller decides.
//
// Pure functions; any thread (readFile reads the file).

#include <juce_core/juce_core.h>

#include <set>
#include <string>

struct ElfExports
{
    /** What reading found. */
    enum class Outcome
    {
        read,           // names holds the exports (possibly none)
        noSectionTable, // a well-formed image without the table the names are found through
        damaged         // not an ELF image of this process's kind, or an offset outside it
    };

    Outcome outcome = Outcome::damaged;
    std::set<std::string> names;
    juce::String reason; // for damaged: what is wrong

    bool has (const char* name) const { return names.count (name) > 0; }

    /** Reads the exports of a whole file image of size bytes. */
    static ElfExports read (const void* data, std::size_t size);

    /** Reads a file (at most maxFileBytes of it; a larger file is damaged). */
    static ElfExports readFile (const juce::File& file, juce::int64 maxFileBytes);

    /** The most symbols read from one table. */
    static constexpr std::size_t maxSymbols = 1 << 20;
};

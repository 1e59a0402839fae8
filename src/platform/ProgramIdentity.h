#pragma once

// The program's identity in its own binaries: every binary this code is linked into (the VST3
// module, the LV2 library, the Standalone) carries an ELF note of the maker's, which names the
// edition it was built as. A copy of the program's plug-in under any name is so known by reading
// its library file, without loading it: nothing of the copy runs before it is recognised.
//
// The file is outside data: it is mapped, never loaded, and every offset the reading follows is
// checked against its size (ElfSymbolTable::findImageNote).
//
// Pure functions but for readEdition(), which maps the file; any thread.

#include <juce_core/juce_core.h>

namespace ProgramIdentity
{
/** The note's owner and type. */
inline constexpr char noteOwner[] = "Pelvanore";
inline constexpr std::uint32_t noteType = 1;

/** The longest edition name a note may give; a longer descriptor is no identity of the program's. */
inline constexpr std::size_t maxEditionBytes = 64;

/** The edition this binary was built as (the product name its note gives). */
juce::String getOwnEdition();

/** The edition the note of a whole file image names; empty for an image without the note (any
    other program or library) or one that is no ELF image of this process's kind. */
juce::String findEdition (const void* image, std::size_t size);

/** The same for a regular file; empty for anything else, or a file that cannot be mapped. */
juce::String readEdition (const juce::File& file);
} // namespace ProgramIdentity

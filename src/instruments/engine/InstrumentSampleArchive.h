#pragma once

// The instruments' recordings as the build compiles them in: a ZIP archive of FLAC files made
// from resources/instruments/ by ResourceArchiveBuilder (cmake/Resources.cmake), its bytes
// linked into the program. Read-only data; any thread.

#include <cstddef>

namespace InstrumentSampleArchive
{
extern const unsigned char data[];
extern const std::size_t size;
} // namespace InstrumentSampleArchive

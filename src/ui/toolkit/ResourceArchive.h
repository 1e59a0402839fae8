#pragma once

// The resource archive compiled into the program: a ZIP of drawables, typefaces, images and
// sounds, built from resources/ at build time. Read-only data, safe to read from any thread.

#include <cstddef>

namespace ResourceArchive
{
extern const unsigned char data[];
extern const std::size_t size;
} // namespace ResourceArchive

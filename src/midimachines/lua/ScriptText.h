#pragma once

// Script text between files, Lua and the user. Files are read as the bytes Lua loads: a UTF-8
// byte-order mark is dropped, UTF-16 text (which carries its byte-order mark) becomes UTF-8, and
// the text ends at its first zero byte (the default scripts are written with one at the end).
// Lua's byte strings reach the user as UTF-8 when they are valid UTF-8 and one character per byte
// otherwise, so that a description or error naming "Café" reads as written.
//
// Threads: any; reading a file belongs on the message thread.

#include <juce_core/juce_core.h>

#include <string>

namespace ScriptText
{
/** The text Lua loads from a file's bytes, as the file comment says. */
std::string fromBytes (const void* data, std::size_t size);

/** The longest script file read (far beyond any script written by hand). */
constexpr juce::int64 maxFileBytes = (juce::int64) 4 * 1024 * 1024;

/** Reads a script file, a regular file of at most maxFileBytes. False, with the text empty and
    the reason in problem ("it is a named pipe, not a regular file"), when it is missing, no
    regular file, too long or cannot be read. */
bool readFile (const juce::File& file, std::string& text, juce::String* problem = nullptr);

/** True for a precompiled Lua chunk: it starts with the escape character of Lua's signature. */
bool isPrecompiled (const std::string& text) noexcept;

/** A Lua byte string as the user reads it. */
juce::String toDisplayString (const char* bytes, std::size_t length);
inline juce::String toDisplayString (const std::string& bytes)
{
    return toDisplayString (bytes.data(), bytes.size());
}
} // namespace ScriptText

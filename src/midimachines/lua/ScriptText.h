#pragma once

// Script text between files, Lua and the user. Files are read as the bytes Lua loads: a UTF-8
// byte-order mark is dropped, UTF-16 text (which carries its byte-order mark) becomes UTF-8, and
// the text ends at its first zero byte (the default scripts are written with one at the end).
// Lua's byte strings reach the user as the characters their UTF-8 encodes, so that a description
// or an error naming "Café" reads as written; what cannot be shown as it is, is shown as its bytes,
// so that nothing a script wrote is lost and nothing it wrote acts on the reader's screen or log
// (toDisplayString()).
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

/** Whether a shown text keeps its line breaks (a console line may span lines) or shows them as
    their bytes (a log line stays one line). */
enum class LineBreaks
{
    kept,
    escaped
};

/** A Lua byte string as the user reads it: each well-formed UTF-8 character as it is, but for
    those that would act on the screen or the log rather than show (a zero byte, the control
    characters but tab and, where kept, line feed, DEL, the C1 controls, the line and paragraph
    separators and the marks and overrides of the writing direction), which are shown, with each
    byte of a malformed sequence, as a backslash, "x" and two hexadecimal digits per byte, as a Lua
    string writes a byte ("\x00", "\xff\xfe"). A backslash is shown doubled where it would
    otherwise read as the start of such a byte or of a doubled backslash (before a shown byte, a
    backslash, or "x" and two hexadecimal digits), so that the shown text tells every byte string
    from every other; elsewhere, as in most texts, it is shown as it is. */
juce::String toDisplayString (const char* bytes, std::size_t length, LineBreaks breaks = LineBreaks::kept);
inline juce::String toDisplayString (const std::string& bytes, LineBreaks breaks = LineBreaks::kept)
{
    return toDisplayString (bytes.data(), bytes.size(), breaks);
}

/** A Lua byte string as a text that goes back to the script as it came: its characters when it is
    well-formed UTF-8 without a zero byte (the same bytes again), else one character per byte, zero
    bytes left out. For values that travel back (a file widget's path, the strings of a machine's
    saved state), never for showing what a script wrote. */
juce::String toValueString (const char* bytes, std::size_t length);
inline juce::String toValueString (const std::string& bytes)
{
    return toValueString (bytes.data(), bytes.size());
}
} // namespace ScriptText

#pragma once

// The MIDI machine script files of the script editor page, read and written so that no script is
// lost: a script is its text's UTF-8 bytes followed by one zero byte; a save goes into a temporary
// file beside the script, which then replaces it, so that a failed write leaves the old file
// whole; a read refuses folders and files larger than maxBytes; a script's name (what the user
// types to rename it) must name a file inside the scripts folder, sub-folders allowed.
//
// Any thread; the page calls them on the message thread.

#include <juce_core/juce_core.h>

namespace ScriptFiles
{
/** The largest script the page opens. */
inline constexpr juce::int64 maxBytes = 1 << 20;

/** Writes the text and one zero byte into the file (making its folders); false, with the reason,
    when it could not, the file then being as it was. */
bool save (const juce::File& script, const juce::String& text, juce::String& error);

/** The text of a script file up to its first zero byte; false, with the reason, for a folder, a
    file that cannot be read or one larger than maxBytes. A missing file reads as empty. */
bool read (const juce::File& script, juce::String& text, juce::String& error);

/** The name a script is shown and renamed by: its path relative to the folder without ".lua"
    ("Helpers/Chords"). */
juce::String nameOf (const juce::File& scriptsFolder, const juce::File& script);

/** The ".lua" file the name gives inside the folder ("sub/b" is "sub/b.lua"); the empty file for
    an empty name or one that leaves the folder (absolute, "~", ".." or empty parts, a backslash). */
juce::File fileNamed (const juce::File& scriptsFolder, const juce::String& name);
} // namespace ScriptFiles

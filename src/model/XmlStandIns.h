#pragma once

// The references JUCE's writer writes that XML does not allow: it escapes a control character
// (U+0001 to U+001F but tab, line feed and carriage return, and U+FFFE and U+FFFF) as a character
// reference ("&#1;"), which expat refuses. Before expat reads a text, each such reference is made
// to name a noncharacter XML allows instead (its stand-in: U+FDD0 for the first, and on), and the
// text read is turned back into the control characters afterwards. References inside markup that
// holds text which is no reference (comments, CDATA sections, processing instructions) are left
// as they are.
//
// Any thread: plain functions of their arguments.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace XmlStandIns
{
/** The text with each reference to an escaped character turned into one to its stand-in; nothing
    when it holds none, or when it holds a stand-in of its own (which would then come back as a
    control character): the text is then read as it is, and such a reference refused. */
std::optional<std::string> replace (std::string_view text);

/** Turns the stand-ins in UTF-8 text back into the characters they stand for. */
void restore (std::string& text);

/** The code of the character reference "&#...;" at, and the index of its ';'; nothing when the
    text there is no complete one. */
std::optional<std::pair<juce::int64, std::size_t>> readCharacterReference (std::string_view text, std::size_t at);

/** Whether text holds prefix at the index at. */
bool startsWith (std::string_view text, std::size_t at, std::string_view prefix);
} // namespace XmlStandIns

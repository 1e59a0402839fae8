#pragma once

// How a name too long for its place is cut: never inside a word, nor where it tells an entry from
// another. Names of this program put that in a last group in brackets, their qualifier: the format
// of a hosted plug-in ("MDA Overdrive (LV2)"), the identifier of a second plug-in of one name ("MDA
// Overdrive (LV2 https://example.org/plugins/OverdrivW)"), the number of a built-in impulse
// response. A name is cut at the end of a word of its head, before the qualifier; a qualifier too
// long for its place keeps only its last path step ("(.../OverdrivW)"), since identifiers differ
// at their end: the shortest end that still tells namesakes apart, cut at a path separator. The
// head stays whole when that fits beside it, else the qualifier has qualifierShare of the width,
// and room for its last path step always. A name without a qualifier is cut at the end of a word.
// Where not even the head's first word fits beside the qualifier, the ellipsis alone stands for
// the head; only a name without a qualifier whose first word does not fit, or a qualifier whose
// last path step does not, is cut inside. A cut is marked "...", as JUCE's fitted texts mark theirs.
//
// Pure functions of their arguments; message thread (fonts are measured).

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace NameShortening
{
inline constexpr const char* ellipsis = "...";

/** The most of the width a qualifier keeps while the head needs more. */
inline constexpr float qualifierShare = 0.5f;

/** What ends a word besides a blank, dropped with the blank when a name is cut after the word. */
inline constexpr const char* wordEndPunctuation = ",;:-";

/** What separates the steps of a path or identifier in a qualifier. */
inline constexpr const char* pathSeparators = "/:";

/** The name split before its qualifier ("MDA Overdrive", "(LV2 urn:x)"); two empty texts when it
    ends in none or is nothing but one. */
std::pair<juce::String, juce::String> splitQualifier (const juce::String& name);

/** The name cut to the width after its last word that fits, ending in the ellipsis; the ellipsis
    alone when not even its first word fits, and nothing when not even the ellipsis fits. The name
    itself when it fits. */
juce::String cutAtWord (const juce::String& name, const juce::Font& font, float width);

/** The name cut to the width after its last word that fits, ending in the ellipsis ("Allpass
    delay..."); when not even its first word fits, inside that word; the ellipsis alone when no
    character fits beside it, and nothing when not even it fits. The name itself when it fits. */
juce::String cutEnd (const juce::String& name, const juce::Font& font, float width);

/** The qualifier's bracket, the ellipsis and its last path step from the separator on
    ("(.../OverdrivW)"); the qualifier itself when it holds no path separator. */
juce::String shortestTail (const juce::String& qualifier);

/** A qualifier cut to the width: itself when it fits, else its shortestTail(); only when not even
    that fits, its bracket, the ellipsis and as much of its end as fits, and cut at its end when no
    more than its closing bracket fits. */
juce::String cutQualifier (const juce::String& qualifier, const juce::Font& font, float width);

/** The name on one line of the width at the font, cut as the file comment says; the name itself
    when it fits. */
juce::String shorten (const juce::String& name, const juce::Font& font, float width);

/** The lines of a layout, by baseline, each as its characters show it (blanks at its ends
    dropped). */
juce::StringArray linesOf (juce::GlyphArrangement layout);

/** Whether a layout of the name (JUCE's fitted text) shows it other than whole with its lines
    broken at blanks: cut, or broken inside a word. */
bool isBrokenOrCut (juce::GlyphArrangement layout, const juce::String& name);
} // namespace NameShortening

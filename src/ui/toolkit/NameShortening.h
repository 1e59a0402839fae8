#pragma once

// How a name too long for its place is cut: never where it tells an entry from another. Names of
// this program put that in a last group in brackets, their qualifier: the format of a hosted
// plug-in ("MDA Overdrive (LV2)"), the identifier of a second plug-in of one name ("MDA Overdrive
// (LV2 https://example.org/overdrive)"), the number of a built-in impulse response. A name is cut
// at the end of its head, before the qualifier, which keeps as much of its end as fits
// ("(...org/overdrive)"), since identifiers differ at their end: beside the whole head when its
// last leastQualifierEnd characters fit there, else in at most qualifierShare of the width. A name without a qualifier is cut
// at its end. A cut is marked "...", as JUCE's fitted texts mark theirs.
//
// Pure functions of their arguments; message thread (fonts are measured).

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace NameShortening
{
inline constexpr const char* ellipsis = "...";

/** The most of the width a qualifier keeps while the head needs more. */
inline constexpr float qualifierShare = 0.5f;

/** The characters of a qualifier's end that must fit beside the whole head for the head to stay
    whole. */
inline constexpr int leastQualifierEnd = 6;

/** The name split before its qualifier ("MDA Overdrive", "(LV2 urn:x)"); two empty texts when it
    ends in none or is nothing but one. */
std::pair<juce::String, juce::String> splitQualifier (const juce::String& name);

/** The name cut at its end to the width, ending in the ellipsis; the ellipsis alone when no
    character fits beside it, and nothing when not even it fits. The name itself when it fits. */
juce::String cutEnd (const juce::String& name, const juce::Font& font, float width);

/** A qualifier cut to the width keeping its end: its bracket, the ellipsis and as much of its end
    as fits ("(...org/overdrive)"); cut at its end when no more than its closing bracket fits. The
    qualifier itself when it fits. */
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

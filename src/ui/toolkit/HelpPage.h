#pragma once

// The help pages of the interactive help: one fixed table of numHelpPages records (id, title,
// text), shared by both editions and by every instance of the process. Pages that offer help name
// the pages of their tour by id; the help viewer looks them up here and puts the edition's words
// in place of the placeholders "%product%", "%instrument%" and "%Instrument%" each time it shows
// one. A text that points at the maker's website writes makerWebHost followed by a path; the
// viewer turns the first such occurrence into a link.
//
// The table is built once, on first use, and never changes afterwards; it is read on the message
// thread only.

#include <juce_core/juce_core.h>

#include <map>

/** One past the last help page id: the table holds the ids 0 to numHelpPages - 1. */
inline constexpr int numHelpPages = 90;

/** One help page: its id (the table's key), the heading and the explanation (paragraphs separated
    by an empty line). */
struct HelpPage
{
    int id = numHelpPages;
    juce::String title;
    juce::String text;
};

using HelpPageTable = std::map<int, HelpPage>;

/** The table as written, placeholders and all. */
HelpPageTable buildHelpPages();

/** The process-wide table, built by buildHelpPages on the first call. */
const HelpPageTable& getHelpPages();

/** The words the placeholders stand for in one edition. */
struct HelpWords
{
    /** The product's name ("Dunmerro"). */
    juce::String productName;

    /** The edition's instrument as the program names it ("Bass"). */
    juce::String instrumentName;

    /** The instrument in running text: the name in lower case, "bass guitar" for "bass". */
    juce::String instrumentWord() const;

    /** The text with every "%product%", then every "%instrument%", then every "%Instrument%"
        replaced (matching with case). */
    juce::String substitute (const juce::String& text) const;
};

#pragma once

// The bounds of what a script shows the user through its machine: its widgets (Knob, List, Text,
// File) and the header OnStart gives (info.description, info.link). Every widget is a parameter
// the machine mirrors after each block and a control of its editor, so a script makes at most
// maxWidgets of them; a widget whose name (the global it stands for) is longer than maxNameBytes
// is not made, as its global could not be the one the script meant; a list keeps its first
// maxListItems items, an item its first maxNameBytes bytes, a text widget its first maxTextBytes
// bytes, and the description and the link their first maxHeaderBytes bytes (each cut where a
// character starts). Far beyond any machine made by hand, and cheap to mirror and show.
//
// What a bound refused or cut is said once for each kind: a line for the script's console, which
// the caller writes, and the same line kept for the log (popLogLine()).
//
// Threads: message thread only, where widgets are made and OnStart runs (under the script lock).

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class ScriptWidgetLimits
{
public:
    static constexpr int maxWidgets = 256;
    static constexpr std::size_t maxListItems = 256;
    static constexpr std::size_t maxNameBytes = 256;    // a widget's name, a list's item
    static constexpr std::size_t maxTextBytes = 4096;   // a text widget's text
    static constexpr std::size_t maxHeaderBytes = 4096; // the description, the link

    /** Whether `function` (the script function: "Knob", ...) may make one more widget, named
        `name` in what is said; counts it when it may. A refusal fills `said` the first time of its
        kind. */
    bool admitWidget (const char* function, const std::string& name, std::optional<std::string>& said);

    /** Whether a widget's name (the global it stands for) is within maxNameBytes. */
    bool admitName (const char* function, const std::string& name, std::optional<std::string>& said);

    /** A list's items (the first of `given`, at most maxListItems of them) each within
        maxNameBytes. */
    void cutItems (const std::string& listName, std::vector<std::string>& items, std::size_t given,
                   std::optional<std::string>& said);

    /** A text widget's text within maxTextBytes. */
    void cutText (std::string& text, std::optional<std::string>& said);

    /** The length of OnStart's header text (`key`: "description" or "link") within
        maxHeaderBytes. */
    std::size_t cutHeader (const char* key, const char* bytes, std::size_t length, std::optional<std::string>& said);

    /** The widgets made so far. */
    int getNumWidgets() const noexcept { return numWidgets; }

    /** Moves out the oldest line that waits for the log; false when none waits. */
    bool popLogLine (juce::String& line);

    /** The length of the first bytes of a text that fit in `limit`, cut where a character starts
        (a byte that is not a UTF-8 continuation byte). */
    static std::size_t cutLength (const char* bytes, std::size_t length, std::size_t limit) noexcept;

private:
    enum class Kind
    {
        widgets,
        names,
        items,
        texts,
        headers
    };

    /** `line` into `said` and the log, the first time of its kind. */
    void say (Kind kind, std::string line, std::optional<std::string>& said);

    int numWidgets = 0;
    std::array<bool, 5> saidKinds {};
    juce::StringArray logLines;
};

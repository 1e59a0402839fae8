// The bounds of what a script shows through its machine: how many widgets it makes, a widget's
// name, a list's items, a text widget's text and OnStart's description and link. What a bound
// refused or cut is said once for each kind, on the console and in the log; texts are cut where a
// character starts; widget calls that reach no machine count for nothing.

#include "midimachines/lua/ScriptWidgetLimits.h"
#include "support/LuaScripts.h"

#include <gtest/gtest.h>

using fixtures::ScriptMachine;

namespace
{
std::string inWidgetStart (const std::string& body)
{
    return "function OnStart (info)\n" + body + "\nend\n";
}

/** Every line the machine has for the log. */
juce::StringArray widgetLogOf (LuaMidiProcessor& machine)
{
    juce::StringArray lines;
    for (juce::String line; machine.popLogLine (line);)
        lines.add (line);
    return lines;
}

int countLinesContaining (const juce::StringArray& lines, const juce::String& text)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (text) ? 1 : 0;
    return count;
}
} // namespace

TEST (ScriptWidgetLimits, AScriptMakesAtMostItsWidgetsAndSaysSoOnce)
{
    ScriptMachine rig (inWidgetStart ("for i = 1, 20000 do Knob ('k' .. i, 0, 0, 1) end\n"
                                      "List ('late', 0, 'a', 'b') Text (0, 'late') File ('late', 0)"),
                       "Many.lua", fixtures::countedLimits());
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    EXPECT_EQ (rig.machine->getNumParameters(), ScriptWidgetLimits::maxWidgets);
    EXPECT_EQ (rig.machine->getParameterName (ScriptWidgetLimits::maxWidgets - 1), "k256");

    const auto said = "Knob(\"k257\") and the widgets after it are not made: a script makes at most 256 widgets";
    EXPECT_EQ (rig.console(), juce::StringArray (said));
    EXPECT_EQ (widgetLogOf (*rig.machine),
               juce::StringArray ("Script \"Many\" (" + rig.folder.get().getChildFile ("Many.lua").getFullPathName()
                                  + "): " + said));
}

TEST (ScriptWidgetLimits, ListsTextsNamesAndTheHeaderAreKeptWithinTheirBounds)
{
    // 300 items, one of them 300 bytes of "é" (two bytes each); a text of 5000 bytes; a knob named
    // by 300 bytes; a description of 2500 "é" and a link of 5000 bytes.
    ScriptMachine rig (inWidgetStart ("local items = {} for i = 1, 300 do items[i] = 'item ' .. i end\n"
                                      "items[2] = ('\\195\\169'):rep (150)\n"
                                      "List ('choice', 0, table.unpack (items))\n"
                                      "Text (0, ('t'):rep (5000))\n"
                                      "Knob (('n'):rep (300), 0) Knob ('after', 0)\n"
                                      "info.description = ('\\195\\169'):rep (2500) info.link = ('l'):rep (5000)"),
                       "Big.lua", fixtures::countedLimits());
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    ASSERT_EQ (rig.machine->getNumParameters(), 3) << "the long name is not made";
    const auto* list = dynamic_cast<const ScriptList*> (rig.machine->getWidget (0));
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->items.size(), ScriptWidgetLimits::maxListItems);
    EXPECT_EQ (list->items[1].size(), ScriptWidgetLimits::maxNameBytes) << "128 whole characters";
    EXPECT_EQ (list->items.back(), "item 256");
    EXPECT_EQ (rig.machine->getWidget (1)->name.size(), ScriptWidgetLimits::maxTextBytes);
    EXPECT_EQ (rig.machine->getParameterName (2), "after");

    EXPECT_EQ (rig.machine->description.getNumBytesAsUTF8(), ScriptWidgetLimits::maxHeaderBytes);
    EXPECT_EQ (rig.machine->description.length(), 2048);
    EXPECT_EQ (rig.machine->getLink().length(), (int) ScriptWidgetLimits::maxHeaderBytes);

    const auto console = rig.console();
    const auto log = widgetLogOf (*rig.machine);
    for (const auto* text : { "List(\"choice\") shows at most 256 items of at most 256 bytes each: of its 300 items",
                              "Text: a text widget shows at most 4096 bytes: the first 4096 of its 5000 are kept",
                              "is not made: a widget's name, the global it sets, has at most 256 bytes, and this one "
                              "has 300",
                              "info.description: at most 4096 bytes are shown: the first 4096 of its 5000 are kept" })
    {
        EXPECT_EQ (countLinesContaining (console, text), 1) << text << "\n" << console.joinIntoString ("\n");
        EXPECT_EQ (countLinesContaining (log, text), 1) << text << "\n" << log.joinIntoString ("\n");
    }

    EXPECT_EQ (countLinesContaining (log, "info.link"), 0) << "a kind is said once: the description said it";
}

TEST (ScriptWidgetLimits, WidgetCallsThatReachNoMachineCountForNothing)
{
    // The main chunk's calls reach no listener; OnStart's do.
    ScriptMachine rig ("for i = 1, 300 do Knob ('top' .. i, 0) end\n"
                           + inWidgetStart ("for i = 1, 10 do Knob ('k' .. i, 0) end"),
                       "Script.lua", fixtures::countedLimits());
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    EXPECT_EQ (rig.machine->getNumParameters(), 10);
    EXPECT_TRUE (rig.console().isEmpty());
    EXPECT_TRUE (widgetLogOf (*rig.machine).isEmpty());
}

TEST (ScriptWidgetLimits, TextsAreCutWhereACharacterStarts)
{
    const struct
    {
        const char* text;
        std::size_t limit, kept;
    } cases[] = {
        { "abcdef", 10, 6 },           { "abcdef", 3, 3 },
        { "ab\xc3\xa9", 3, 2 },                                              // before the two-byte é
        { "ab\xc3\xa9", 4, 4 },        { "\xe2\x82\xac\xe2\x82\xac", 5, 3 }, // before the second €
        { "\xf0\x9f\x8e\xb8x", 3, 0 },                                       // a four-byte character that does not fit
        { "ab\xff\xfe", 3, 3 },                                              // bytes that are no UTF-8 are cut anywhere
    };

    for (const auto& c : cases)
        EXPECT_EQ (ScriptWidgetLimits::cutLength (c.text, std::strlen (c.text), c.limit), c.kept) << c.text;
}

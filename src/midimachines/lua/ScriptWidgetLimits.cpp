/*
 * Holds what a script shows to fixed bounds: the admit methods refuse a widget outright, while the
 * cut methods keep the part that fits and let cutLength choose the end, so that no UTF-8 character
 * is split. Each bound reports through say, which speaks once per kind over the object's life. The
 * caller gets that line in said, and a display copy waits in logLines until popLogLine takes it.
 */
#include "midimachines/lua/ScriptWidgetLimits.h"

#include "midimachines/lua/ScriptText.h"

namespace
{
// The name is held to 40 bytes here, since one refused for its length would otherwise fill the
// message.
std::string quotedName (const char* function, const std::string& name)
{
    return std::string (function) + "(\""
           + name.substr (0, ScriptWidgetLimits::cutLength (name.data(), name.size(), 40)) + "\")";
}
} // namespace

bool ScriptWidgetLimits::admitWidget (const char* function, const std::string& name, std::optional<std::string>& said)
{
    // A refusal leaves the count alone, so it stops at maxWidgets: with 255 made, the next is
    // admitted as number 256 and the one after is refused.
    if (numWidgets >= maxWidgets)
    {
        say (Kind::widgets,
             quotedName (function, name) + " and the widgets after it are not made: a script makes at most "
                 + std::to_string (maxWidgets) + " widgets",
             said);
        return false;
    }

    ++numWidgets;
    return true;
}

bool ScriptWidgetLimits::admitName (const char* function, const std::string& name, std::optional<std::string>& said)
{
    if (name.size() <= maxNameBytes)
        return true;

    say (Kind::names,
         quotedName (function, name) + " is not made: a widget's name, the global it sets, has at most "
             + std::to_string (maxNameBytes) + " bytes, and this one has " + std::to_string (name.size()),
         said);
    return false;
}

void ScriptWidgetLimits::cutItems (const std::string& listName, std::vector<std::string>& items, std::size_t given,
                                   std::optional<std::string>& said)
{
    bool cutItem = false;

    if (given > maxListItems)
        items.resize (maxListItems);

    for (auto& item : items)
    {
        if (item.size() > maxNameBytes)
        {
            item.resize (cutLength (item.data(), item.size(), maxNameBytes));
            cutItem = true;
        }
    }

    // Both bounds share one line. It quotes given because the caller may already have read fewer
    // items than the script passed.
    if (given > maxListItems || cutItem)
        say (Kind::items,
             quotedName ("List", listName) + " shows at most " + std::to_string (maxListItems) + " items of at most "
                 + std::to_string (maxNameBytes) + " bytes each: of its " + std::to_string (given)
                 + " items, those past them and the rest of longer ones are left out",
             said);
}

void ScriptWidgetLimits::cutText (std::string& text, std::optional<std::string>& said)
{
    if (text.size() <= maxTextBytes)
        return;

    const auto given = text.size();
    text.resize (cutLength (text.data(), text.size(), maxTextBytes));
    say (Kind::texts,
         "Text: a text widget shows at most " + std::to_string (maxTextBytes) + " bytes: the first "
             + std::to_string (text.size()) + " of its " + std::to_string (given) + " are kept",
         said);
}

std::size_t ScriptWidgetLimits::cutHeader (const char* key, const char* bytes, std::size_t length,
                                           std::optional<std::string>& said)
{
    if (length <= maxHeaderBytes)
        return length;

    const auto kept = cutLength (bytes, length, maxHeaderBytes);
    say (Kind::headers,
         std::string ("info.") + key + ": at most " + std::to_string (maxHeaderBytes) + " bytes are shown: the first "
             + std::to_string (kept) + " of its " + std::to_string (length) + " are kept",
         said);
    return kept;
}

bool ScriptWidgetLimits::popLogLine (juce::String& line)
{
    if (logLines.isEmpty())
        return false;

    line = logLines[0];
    logLines.remove (0);
    return true;
}

std::size_t ScriptWidgetLimits::cutLength (const char* bytes, std::size_t length, std::size_t limit) noexcept
{
    if (length <= limit)
        return length;

    // The byte at limit can be read because length is greater here. With limit 4 and the bytes 61
    // 62 63 C3 A9, the byte at 4 is a continuation, so kept falls to 3 and the whole character
    // goes.
    std::size_t kept = limit;

    // Back to the start of the character that the limit would cut.
    while (kept > 0 && (static_cast<unsigned char> (bytes[kept]) & 0xc0) == 0x80)
        --kept;

    return kept;
}

void ScriptWidgetLimits::say (Kind kind, std::string line, std::optional<std::string>& said)
{
    // Kind's values index saidKinds, so a new kind needs a larger array too.
    auto& saidKind = saidKinds[(std::size_t) kind];

    if (saidKind)
        return;

    saidKind = true;
    // The log copy is made before the move below empties line of its text.
    logLines.add (ScriptText::toDisplayString (line, ScriptText::LineBreaks::escaped));
    said = std::move (line);
}

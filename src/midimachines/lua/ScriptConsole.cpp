#include "midimachines/lua/ScriptConsole.h"

#include "midimachines/lua/ScriptText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

ScriptConsole::ScriptConsole()
{
    movingLine.reserve (lineBytes);
    reading.reserve (lineBytes);
}

static_assert (std::is_trivially_destructible_v<ScriptConsole::Line>);

void ScriptConsole::Line::append (const char* bytes, std::size_t count) noexcept
{
    if (length < kept.size())
        std::memcpy (kept.data() + length, bytes, std::min (count, kept.size() - length));

    length += count;
}

std::size_t ScriptConsole::cut (const char* bytes, std::size_t length, std::array<char, lineBytes>& cut) noexcept
{
    if (length <= cut.size())
    {
        std::memcpy (cut.data(), bytes, length);
        return length;
    }

    char mark[64];
    const int markLength = std::snprintf (mark, sizeof (mark), " [... %zu more bytes]", length);
    const std::size_t kept = cut.size() - (std::size_t) markLength;
    std::snprintf (mark, sizeof (mark), " [... %zu more bytes]", length - kept);
    std::memcpy (cut.data(), bytes, kept);
    std::memcpy (cut.data() + kept, mark, std::strlen (mark));
    return kept + std::strlen (mark);
}

void ScriptConsole::write (const char* bytes, std::size_t length)
{
    std::array<char, lineBytes> line;
    length = cut (bytes, length, line);
    const juce::ScopedLock sl (lock);
    moveRenderLines();
    lines.pushDroppingOldest (line.data(), length);
}

void ScriptConsole::writeFromRenderThread (const char* bytes, std::size_t length) noexcept
{
    std::array<char, lineBytes> line;
    length = cut (bytes, length, line);

    if (renderLines.push (line.data(), length))
        return;

    // Full: make room by moving the lines over, unless the reader is at the console just now.
    if (lock.tryEnter())
    {
        moveRenderLines();
        lock.exit();

        if (renderLines.push (line.data(), length))
            return;
    }

    droppedLines.fetch_add (1);
}

bool ScriptConsole::pop (juce::String& line)
{
    const juce::ScopedLock sl (lock);
    moveRenderLines();

    if (! lines.pop (reading))
        return false;

    line = ScriptText::toDisplayString (reading);
    return true;
}

void ScriptConsole::moveRenderLines()
{
    while (renderLines.pop (movingLine))
        lines.pushDroppingOldest (movingLine.data(), movingLine.size());
}

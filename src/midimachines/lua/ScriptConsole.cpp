/*
 * Gathers console lines from two writers into one queue that pop() empties. Both writers pass
 * through cut(), so an entry fits its slot. Render lines wait in their own ring until a holder of
 * the lock moves them over, and each entry in the queue starts with a kind byte that tells pop()
 * how to decode the rest.
 */
#include "midimachines/lua/ScriptConsole.h"

#include "midimachines/lua/ScriptText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

ScriptConsole::ScriptConsole()
{
    movingLine.reserve (lineBytes + 1);
    reading.reserve (lineBytes + 1);
}

static_assert (std::is_trivially_destructible_v<ScriptConsole::Line>);

void ScriptConsole::Line::append (const char* bytes, std::size_t count) noexcept
{
    // Once length reaches the array's size nothing more is copied, which also keeps the
    // subtraction from wrapping. After 1000 bytes, a piece of 100 stores 24 and length becomes
    // 1100.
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
    // The first mark, made with the whole length, only reserves room: the final count is smaller,
    // so its mark is never longer. For 2000 bytes the reserve is 22, so 1002 are kept, and the
    // mark for 998 takes 21, giving 1023.
    const std::size_t kept = cut.size() - (std::size_t) markLength;
    std::snprintf (mark, sizeof (mark), " [... %zu more bytes]", length - kept);
    std::memcpy (cut.data(), bytes, kept);
    std::memcpy (cut.data() + kept, mark, std::strlen (mark));
    return kept + std::strlen (mark);
}

void ScriptConsole::write (const char* bytes, std::size_t length)
{
    write (Kind::scriptBytes, bytes, length);
}

void ScriptConsole::writeShown (const juce::String& text)
{
    const auto bytes = text.toStdString();
    write (Kind::shownText, bytes.data(), bytes.size());
}

void ScriptConsole::write (Kind kind, const char* bytes, std::size_t length)
{
    std::array<char, lineBytes + 1> line;
    std::array<char, lineBytes> kept;
    line[0] = (char) kind;
    length = cut (bytes, length, kept);
    std::memcpy (line.data() + 1, kept.data(), length);
    const juce::ScopedLock sl (lock);
    // Render lines already waiting go in first, so they stay ahead of this one.
    moveRenderLines();
    lines.pushDroppingOldest (line.data(), length + 1);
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
        // Holding the lock makes this thread the ring's only reader for the moment.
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

    // An empty entry has no kind byte, and its size less one would wrap.
    if (! lines.pop (reading) || reading.empty())
        return false;

    const char* bytes = reading.data() + 1;
    const auto length = reading.size() - 1;
    line = (Kind) reading[0] == Kind::shownText ? juce::String::fromUTF8 (bytes, (int) length)
                                                : ScriptText::toDisplayString (bytes, length);
    return true;
}

void ScriptConsole::moveRenderLines()
{
    // The render thread's lines are the script's bytes (or the system's notices in ASCII, which
    // show as they are): each goes over behind its kind, in the room the line keeps for it.
    while (renderLines.pop (movingLine))
    {
        movingLine.insert (movingLine.begin(), (char) Kind::scriptBytes);
        lines.pushDroppingOldest (movingLine.data(), movingLine.size());
    }
}

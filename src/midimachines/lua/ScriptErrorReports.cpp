/*
 * Turns a callback's failure into a console line and an entry for the log. report() first has
 * describeMemoryError() reword a memory error, then asks firstErrors whether the result is new,
 * and that answer decides what is written where. The other two entries skip that question:
 * sayNotice() pushes and writes at each call, noteSkippedBlock() writes by a flag of its own.
 */
#include "midimachines/lua/ScriptErrorReports.h"

#include "midimachines/lua/LuaInterpreter.h"

#include <cstring>

ScriptErrorReports::ScriptErrorReports (ScriptConsole& target, const LuaInterpreter& owner)
    : console (target),
      interpreter (owner)
{
}

void ScriptErrorReports::sayNotice (const std::string& notice, bool onRenderThread) noexcept
{
    std::array<char, ScriptConsole::lineBytes> cut;
    firstErrors.push (cut.data(), ScriptConsole::cut (notice.data(), notice.size(), cut));

    if (onRenderThread)
        console.writeFromRenderThread (notice.data(), notice.size());
    else
        console.write (notice.data(), notice.size());
}

void ScriptErrorReports::noteSkippedBlock() noexcept
{
    skippedBlocks.fetch_add (1);

    // exchange() hands back the old value, so a single call sees false and writes, while the count
    // above goes on.
    if (! skipSaid.exchange (true))
        console.writeFromRenderThread (skippedBlockNotice, std::strlen (skippedBlockNotice));
}

std::size_t ScriptErrorReports::describeMemoryError (const char* message, std::size_t length,
                                                     std::array<char, 2048>& text) const noexcept
{
    static constexpr char luaText[] = "not enough memory";
    constexpr std::size_t luaLength = sizeof (luaText) - 1;
    const auto& described = interpreter.getMemoryErrorText();

    const bool isMemoryError =
        length >= luaLength && std::memcmp (message + length - luaLength, luaText, luaLength) == 0;
    // For "x:3: not enough memory" this is 22 - 17 = 5, the place kept in front. A message under
    // 17 bytes wraps round, but isMemoryError is then false and the next test returns before
    // prefix is used.
    const std::size_t prefix = length - luaLength;

    if (! isMemoryError || prefix + described.size() > text.size())
        return 0;

    std::memcpy (text.data(), message, prefix);
    std::memcpy (text.data() + prefix, described.data(), described.size());
    return prefix + described.size();
}

void ScriptErrorReports::report (int callback, bool onRenderThread, const char* rawMessage, std::size_t rawKeptLength,
                                 std::size_t rawLength) noexcept
{
    // Lua's "not enough memory" says what a script may hold.
    std::array<char, 2048> described;
    const char* message = rawMessage;
    std::size_t keptLength = rawKeptLength, length = rawLength;

    // The match is on the message's end, so it needs all bytes at hand; with a shortened one it
    // would read past those kept.
    if (rawKeptLength == rawLength)
    {
        if (const auto describedLength = describeMemoryError (rawMessage, rawLength, described); describedLength > 0)
        {
            length = keptLength = describedLength;
            message = described.data();
        }
    }

    // The first error of each kind waits for the log; during play a repeat is only counted, while
    // each failed message-thread call (OnStart, a file's callback) is still said on the console.
    const bool first = firstErrors.isFirst (callback, message, keptLength);

    if (first)
    {
        std::array<char, ScriptConsole::lineBytes> cut;
        firstErrors.push (cut.data(), ScriptConsole::cut (message, length, cut));
    }

    if (onRenderThread && first)
        console.writeFromRenderThread (message, length);
    else if (! onRenderThread)
        console.write (message, length);
}

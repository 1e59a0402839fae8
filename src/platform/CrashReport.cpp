#include "platform/CrashReport.h"

#include "platform/LoadedSymbols.h"
#include "platform/OwnFunctionNames.h"
#include "platform/WriteEveryByte.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace
{
constexpr int maxFrames = 128;

/** A line of the report gathered on the stack and written when full or done. */
class ReportLine
{
public:
    explicit ReportLine (int fdToUse) noexcept
        : fd (fdToUse)
    {
    }
    ~ReportLine() { flush(); }

    ReportLine& operator<< (const char* text) noexcept
    {
        for (; text != nullptr && *text != '\0'; ++text)
            put (*text);

        return *this;
    }

    void hex (std::uintptr_t value) noexcept
    {
        char digits[2 * sizeof (value)];
        int count = 0;

        do
        {
            digits[count++] = "0123456789abcdef"[value & 15u];
            value >>= 4;
        } while (value != 0);

        *this << "0x";

        while (count > 0)
            put (digits[--count]);
    }

private:
    void put (char c) noexcept
    {
        if (used == sizeof (bytes))
            flush();

        bytes[used++] = c;
    }

    void flush() noexcept
    {
        if (used > 0)
            writeEveryByte (fd, bytes, used);

        used = 0;
    }

    int fd;
    char bytes[512];
    std::size_t used = 0;
};
} // namespace

void CrashReport::prepare() noexcept
{
    void* frames[2];
    ::backtrace (frames, 2);
    OwnFunctionNames::prepare();
}

bool CrashReport::fitsOnThisStack() noexcept
{
    stack_t signalStack = {};

    if (sigaltstack (nullptr, &signalStack) != 0 || (signalStack.ss_flags & SS_ONSTACK) == 0)
        return true;

    const char here = 0;
    const auto top = reinterpret_cast<std::uintptr_t> (&here);
    const auto bottom = reinterpret_cast<std::uintptr_t> (signalStack.ss_sp);
    return top > bottom && top - bottom >= reportStackBytes;
}

void CrashReport::writeText (int fd, const char* text) noexcept
{
    if (fd >= 0 && text != nullptr)
        writeEveryByte (fd, text, std::strlen (text));
}

void CrashReport::writeNumber (int fd, long long value) noexcept
{
    char digits[24];
    int start = (int) sizeof (digits);
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ull - (unsigned long long) value : (unsigned long long) value;

    do
    {
        digits[--start] = (char) ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    if (negative)
        digits[--start] = '-';

    if (fd >= 0)
        writeEveryByte (fd, digits + start, sizeof (digits) - (size_t) start);
}

void CrashReport::writeBacktrace (int fd) noexcept
{
    if (fd < 0)
        return;

    void* frames[maxFrames];
    const int count = ::backtrace (frames, maxFrames);

    // Named here rather than by backtrace_symbols_fd(), which waits for the loader's lock.
    for (int i = 0; i < count; ++i)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (frames[i]);
        ReportLine line (fd);
        OwnFunctionNames::Function own;
        LoadedSymbols::Found found;

        // A return address that ends a function (a call that never returns) lies just past it.
        if (OwnFunctionNames::find (address, own) || OwnFunctionNames::find (address - 1, own))
        {
            line << own.file << "(" << own.name << "+";
            line.hex (address - own.start);
            line << ") ";
        }
        else if (LoadedSymbols::find (address, found))
        {
            line << found.imagePath << "(";

            if (found.symbol != nullptr)
            {
                line << found.symbol << "+";
                line.hex (address - found.symbolAddress);
            }
            else
            {
                line << "+";
                line.hex (address - found.imageBase);
            }

            line << ") ";
        }

        line << "[";
        line.hex (address);
        line << "]\r\n";
    }
}

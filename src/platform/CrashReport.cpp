#include "platform/CrashReport.h"

#include "platform/OwnFunctionNames.h"
#include "platform/WriteEveryByte.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace
{
constexpr int maxFrames = 128;

void writeHex (int fd, std::uintptr_t value) noexcept
{
    char digits[2 * sizeof (value)];
    int start = (int) sizeof (digits);

    do
    {
        digits[--start] = "0123456789abcdef"[value % 16];
        value /= 16;
    } while (value != 0);

    CrashReport::writeText (fd, "0x");
    writeEveryByte (fd, digits + start, sizeof (digits) - (size_t) start);
}

/** The frame's line with the name of the program's own function its address lies in; false for
    an address outside the program's binary. A return address that ends a function (a call that
    never returns) lies just past it: the address before it is looked up too. */
bool writeOwnFrame (int fd, void* frame) noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (frame);
    OwnFunctionNames::Function function;

    if (! OwnFunctionNames::find (address, function) && ! OwnFunctionNames::find (address - 1, function))
        return false;

    CrashReport::writeText (fd, function.file);
    CrashReport::writeText (fd, "(");
    CrashReport::writeText (fd, function.name);
    CrashReport::writeText (fd, "+");
    writeHex (fd, address - function.start);
    CrashReport::writeText (fd, ")[");
    writeHex (fd, address);
    CrashReport::writeText (fd, "]\n");
    return true;
}
} // namespace

void CrashReport::prepare() noexcept
{
    void* frames[2];
    ::backtrace (frames, 2);
    OwnFunctionNames::prepare();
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

    for (int i = 0; i < count; ++i)
        if (! writeOwnFrame (fd, frames[i]))
            ::backtrace_symbols_fd (frames + i, 1, fd);
}

#include "platform/CrashReport.h"

#include "platform/WriteEveryByte.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstring>

namespace
{
constexpr int maxFrames = 128;
} // namespace

void CrashReport::prepare() noexcept
{
    void* frames[2];
    ::backtrace (frames, 2);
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
    ::backtrace_symbols_fd (frames, count, fd);
}

#include "platform/WriteEveryByte.h"

#include <cerrno>
#include <unistd.h>

bool writeEveryByte (int descriptor, const void* bytes, std::size_t size) noexcept
{
    const auto* next = static_cast<const char*> (bytes);

    while (size > 0)
    {
        const auto written = ::write (descriptor, next, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        next += written;
        size -= (std::size_t) written;
    }

    return true;
}

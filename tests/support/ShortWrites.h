#pragma once

// Cuts every file write of the process short after a few bytes for as long as the object lives,
// as a full disk would: the file-size limit is lowered and its signal ignored meanwhile, so writes
// past the limit fail (EFBIG) instead of ending the process.
//
// The test's thread; the limit holds for the whole process while the object lives.

#include <sys/resource.h>

#include <csignal>

namespace fixtures
{
class ShortWrites
{
public:
    static constexpr rlim_t defaultMaxFileBytes = 16;

    explicit ShortWrites (rlim_t maxFileBytes = defaultMaxFileBytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);

        auto limited = saved;
        limited.rlim_cur = maxFileBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ShortWrites()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    ShortWrites (const ShortWrites&) = delete;
    ShortWrites& operator= (const ShortWrites&) = delete;

private:
    rlimit saved {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace fixtures

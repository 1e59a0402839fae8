/*
 * Turns a record of system calls into readable text for a test's message. A table pairs call
 * numbers with names, and describe() looks up each stored number there, keeping the bare number
 * when the table has no entry. Call numbers differ between processor architectures, so the table
 * takes them from the kernel header at compile time; off Linux it is empty and the text shows
 * numbers only.
 */
#include "support/SystemCallList.h"

#include <utility>
#include <vector>

#if defined(__linux__)
 #include <sys/syscall.h>
#endif

namespace fixtures
{
namespace
{
#if defined(__linux__)
 // Pasting and quoting use the argument unexpanded, so the text stays the call's own name even if
 // a header defines a macro of that name. A call whose __NR_ constant is not defined does not
 // compile, hence the #ifdef groups in the table.
 #define PELVANORE_CALL(name)                                                                                          \
  {                                                                                                                    \
   __NR_##name, #name                                                                                                  \
  }

/** Names for the calls an audio thread is most likely to make, and for the calls on files. */
const std::vector<std::pair<long, const char*>>& callNames()
{
    // Built at the first call and then shared. The group under __NR_open holds older path calls
    // that newer architectures such as arm64 leave out in favour of the "at" forms.
    static const std::vector<std::pair<long, const char*>> names = {
        PELVANORE_CALL (futex),
        PELVANORE_CALL (mmap),
        PELVANORE_CALL (munmap),
        PELVANORE_CALL (mprotect),
        PELVANORE_CALL (madvise),
        PELVANORE_CALL (brk),
        PELVANORE_CALL (sched_getaffinity),
        PELVANORE_CALL (clock_gettime),
        PELVANORE_CALL (getpid),
        PELVANORE_CALL (gettid),
        PELVANORE_CALL (rt_sigprocmask),
        PELVANORE_CALL (sched_yield),
        PELVANORE_CALL (nanosleep),
        PELVANORE_CALL (clock_nanosleep),
 #ifdef __NR_open
        PELVANORE_CALL (open),
        PELVANORE_CALL (creat),
        PELVANORE_CALL (stat),
        PELVANORE_CALL (lstat),
        PELVANORE_CALL (access),
        PELVANORE_CALL (readlink),
        PELVANORE_CALL (unlink),
        PELVANORE_CALL (rename),
        PELVANORE_CALL (mkdir),
        PELVANORE_CALL (rmdir),
        PELVANORE_CALL (link),
        PELVANORE_CALL (symlink),
        PELVANORE_CALL (mknod),
        PELVANORE_CALL (chmod),
        PELVANORE_CALL (getdents),
 #endif
        PELVANORE_CALL (openat),
        PELVANORE_CALL (newfstatat),
        PELVANORE_CALL (fstat),
        PELVANORE_CALL (statx),
        PELVANORE_CALL (faccessat),
        PELVANORE_CALL (readlinkat),
        PELVANORE_CALL (unlinkat),
        PELVANORE_CALL (renameat),
        PELVANORE_CALL (renameat2),
        PELVANORE_CALL (mkdirat),
        PELVANORE_CALL (linkat),
        PELVANORE_CALL (symlinkat),
        PELVANORE_CALL (mknodat),
        PELVANORE_CALL (fchmodat),
        PELVANORE_CALL (truncate),
        PELVANORE_CALL (ftruncate),
        PELVANORE_CALL (getdents64),
        PELVANORE_CALL (read),
        PELVANORE_CALL (write),
        PELVANORE_CALL (pread64),
        PELVANORE_CALL (pwrite64),
        PELVANORE_CALL (readv),
        PELVANORE_CALL (writev),
        PELVANORE_CALL (preadv),
        PELVANORE_CALL (pwritev),
        PELVANORE_CALL (lseek),
        PELVANORE_CALL (close),
        PELVANORE_CALL (fsync),
        PELVANORE_CALL (fdatasync),
        PELVANORE_CALL (sendfile),
        PELVANORE_CALL (splice),
        PELVANORE_CALL (copy_file_range),
 #ifdef __NR_openat2
        PELVANORE_CALL (openat2),
 #endif
 #ifdef __NR_faccessat2
        PELVANORE_CALL (faccessat2),
 #endif
    };
    return names;
}

 #undef PELVANORE_CALL
#else
// Same signature as the Linux one, so describe() needs no platform check.
const std::vector<std::pair<long, const char*>>& callNames()
{
    static const std::vector<std::pair<long, const char*>> none;
    return none;
}
#endif
} // namespace

std::string SystemCallList::describe() const
{
    std::string text;

    // count may exceed the array, so both limits matter: with count 20 only entries 0 to 15 are
    // read. Stopping at count also keeps unused zeros out, since 0 is a real call number on some
    // architectures (read on x86-64).
    for (int i = 0; i < count && i < kept; ++i)
    {
        std::string name = std::to_string (numbers[(std::size_t) i]);

        for (const auto& call : callNames())
            if (call.first == numbers[(std::size_t) i])
                name = call.second;

        text += (text.empty() ? "" : ", ") + name;
    }

    // Exactly 16 calls give no ellipsis, 17 do; no calls give an empty string.
    return count > kept ? text + ", ..." : text;
}
} // namespace fixtures

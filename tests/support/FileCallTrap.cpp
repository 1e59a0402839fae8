#include "support/FileCallTrap.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
 #include <linux/audit.h>
 #include <linux/filter.h>
 #include <linux/seccomp.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>
 #include <ucontext.h>
 #define PELVANORE_FILE_CALL_TRAP 1
#else
 #define PELVANORE_FILE_CALL_TRAP 0
#endif

namespace fixtures
{
namespace
{
#if PELVANORE_FILE_CALL_TRAP
 #if defined(__x86_64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_X86_64;
 #else
constexpr unsigned thisArchitecture = AUDIT_ARCH_AARCH64;
 #endif

/** The calls that name a file or work on a file descriptor (those this architecture has). */
const std::vector<long>& fileCalls()
{
    static const std::vector<long> calls = {
 #ifdef __NR_open
        __NR_open,       __NR_creat,           __NR_stat,      __NR_lstat,     __NR_access,     __NR_readlink,
        __NR_unlink,     __NR_rename,          __NR_mkdir,     __NR_rmdir,     __NR_link,       __NR_symlink,
        __NR_mknod,      __NR_chmod,           __NR_getdents,
 #endif
        __NR_openat,     __NR_newfstatat,      __NR_fstat,     __NR_statx,     __NR_faccessat,  __NR_readlinkat,
        __NR_unlinkat,   __NR_renameat,        __NR_renameat2, __NR_mkdirat,   __NR_linkat,     __NR_symlinkat,
        __NR_mknodat,    __NR_fchmodat,        __NR_truncate,  __NR_ftruncate, __NR_getdents64, __NR_read,
        __NR_write,      __NR_pread64,         __NR_pwrite64,  __NR_readv,     __NR_writev,     __NR_preadv,
        __NR_pwritev,    __NR_lseek,           __NR_close,     __NR_fsync,     __NR_fdatasync,  __NR_sendfile,
        __NR_splice,     __NR_copy_file_range,
 #ifdef __NR_openat2
        __NR_openat2,
 #endif
 #ifdef __NR_faccessat2
        __NR_faccessat2,
 #endif
    };
    return calls;
}

// What the handler records for the one trap running (trapFileCalls() runs one at a time).
std::atomic<int> trappedCount { 0 };
std::array<std::atomic<long>, FileCalls::kept> trappedNumbers {};

void onTrappedCall (int, siginfo_t* info, void* context)
{
    const int index = trappedCount.fetch_add (1);

    if (index < FileCalls::kept)
        trappedNumbers[(std::size_t) index].store (info->si_syscall);

    // The call fails as a refused one would.
    auto& machine = static_cast<ucontext_t*> (context)->uc_mcontext;
 #if defined(__x86_64__)
    machine.gregs[REG_RAX] = -EACCES;
 #else
    machine.regs[0] = (unsigned long) -EACCES;
 #endif
}

/** The filter: the file calls of this architecture trap, everything else is allowed. */
std::vector<sock_filter> makeFilter()
{
    const auto& calls = fileCalls();
    const auto count = (unsigned) calls.size();
    std::vector<sock_filter> program = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, thisArchitecture, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (seccomp_data, nr)),
    };

    for (unsigned i = 0; i < count; ++i)
        program.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (unsigned) calls[i], (unsigned char) (count - i), 0));

    program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    return program;
}

/** On the calling thread only, for good: its file calls trap. */
bool startTrapping (std::vector<sock_filter>& filter)
{
    sock_fprog program { (unsigned short) filter.size(), filter.data() };
    return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif

std::mutex oneTrapAtATime;
} // namespace

bool isFileCallTrapAvailable()
{
#if PELVANORE_FILE_CALL_TRAP
    bool available = false;
    std::thread probe ([&available] {
        auto filter = makeFilter();
        available = startTrapping (filter);
    });
    probe.join();
    return available;
#else
    return false;
#endif
}

FileCalls trapFileCalls (const std::function<void()>& work)
{
    FileCalls calls;
#if PELVANORE_FILE_CALL_TRAP
    const std::lock_guard<std::mutex> one (oneTrapAtATime);
    trappedCount.store (0);

    struct sigaction handler
    {
    }, previous {};
    handler.sa_sigaction = onTrappedCall;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset (&handler.sa_mask);
    sigaction (SIGSYS, &handler, &previous);

    auto filter = makeFilter();
    bool started = false;
    std::thread trapping ([&] {
        started = startTrapping (filter);
        if (started)
            work();
    });
    trapping.join();
    sigaction (SIGSYS, &previous, nullptr);

    calls.count = started ? trappedCount.load() : FileCalls::notTrapped;
    for (int i = 0; i < calls.count && i < FileCalls::kept; ++i)
        calls.numbers[(std::size_t) i] = trappedNumbers[(std::size_t) i].load();
#else
    (void) work;
    calls.count = FileCalls::notTrapped;
#endif
    return calls;
}
} // namespace fixtures

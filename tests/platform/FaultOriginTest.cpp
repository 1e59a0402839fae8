// Whose fault a crash is, from the frames a handler's backtrace gives and the faulting
// instruction: the program's own image at the instruction, or the first frame out of the library
// that faulted, makes it the program's; the host's code there (a callback of the host that the
// program called), the handler's own frames above the signal frame, an unknown instruction and a
// signal another process sent do not.

#include "platform/FaultOrigin.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <vector>

namespace
{
std::uintptr_t own (int offset = 0)
{
    return reinterpret_cast<std::uintptr_t> (&FaultOrigin::prepare) + (std::uintptr_t) offset;
}

/** An address in a shared library the program calls (Lua's, which no sanitizer intercepts), no
    part of the program's image. */
std::uintptr_t library (int offset = 0)
{
    return reinterpret_cast<std::uintptr_t> (dlsym (RTLD_DEFAULT, "lua_gettop")) + (std::uintptr_t) offset;
}
} // namespace

TEST (FaultOrigin, TheProgramsImageIsItsOwnAndALibraryIsNot)
{
    FaultOrigin::prepare();
    Dl_info where {};
    ASSERT_NE (dladdr (reinterpret_cast<void*> (library()), &where), 0);
    ASSERT_NE (juce::String (where.dli_fname).indexOf ("liblua"), -1) << where.dli_fname;
    EXPECT_TRUE (FaultOrigin::isOwnAddress (own()));
    EXPECT_FALSE (FaultOrigin::isOwnAddress (library()));
    EXPECT_FALSE (FaultOrigin::isOwnAddress (0));
}

TEST (FaultOrigin, TheLibrariesTheProgramNeedsAreNoHostsCode)
{
    // In the test program the program's image is the executable: everything else is its libraries.
    FaultOrigin::prepare();
    EXPECT_EQ (FaultOrigin::codeAt (own()), FaultOrigin::Code::program);
    EXPECT_EQ (FaultOrigin::codeAt (library()), FaultOrigin::Code::library);
}

TEST (FaultOrigin, TheSystemsLibraryFoldersAreTheSystemsAndAProgramsOwnFoldersAreNot)
{
    const struct
    {
        const char* path;
        bool system;
    } cases[] = {
        { "/lib/x86_64-linux-gnu/libc.so.6", true },
        { "/usr/lib/x86_64-linux-gnu/libX11.so.6", true },
        { "/usr/lib/aarch64-linux-gnu/libX11.so.6", true },
        { "/usr/lib/libfoo.so", true },
        { "/lib64/ld-linux-x86-64.so.2", true },
        { "/usr/local/lib/libbar.so.1", true },
        { "/usr/lib/ardour7/libardour.so.3", false },
        { "/usr/lib/x86_64-linux-gnu/carla/libcarla_standalone2.so", false },
        { "/usr/lib/x86_64-linux-gnu/lv2/foo.lv2/foo.so", false },
        { "/opt/host/lib/libhost.so", false },
        { "/home/user/.vst3/Other.vst3/Contents/x86_64-linux/Other.so", false },
        { "/usr/library/libfoo.so", false },
        { "libfoo.so", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FaultOrigin::isSystemLibraryPath (c.path), c.system) << c.path;
}

namespace
{
// Made-up code for the rule: the program, a library and the host each own a band of addresses.
constexpr std::uintptr_t programCode = 0x10000, libraryCode = 0x20000, hostCode = 0x30000, bandSize = 0x10000;

FaultOrigin::Code madeUpCodeAt (std::uintptr_t address) noexcept
{
    if (address >= hostCode && address < hostCode + bandSize)
        return FaultOrigin::Code::host;

    if (address >= programCode && address < programCode + bandSize)
        return FaultOrigin::Code::program;

    return FaultOrigin::Code::library;
}
} // namespace

TEST (FaultOrigin, AFaultIsTheProgramsWhenItsCodeFaultedOrCalledTheLibraryThatDid)
{
    const auto program = [] (int offset) { return programCode + (std::uintptr_t) offset; };
    const auto library = [] (int offset) { return libraryCode + (std::uintptr_t) offset; };
    const auto host = [] (int offset) { return hostCode + (std::uintptr_t) offset; };

    // Frames as backtrace() gives them in the handler: the handler's own (the program's), the
    // signal trampoline (the C library), the faulting instruction, then the return addresses.
    const struct
    {
        const char* what;
        std::vector<std::uintptr_t> frames;
        std::uintptr_t instruction;
        bool sent, expected;
    } cases[] = {
        { "the program's own instruction",
          { program (1), library (1), program (24), host (80) },
          program (24),
          false,
          true },
        { "the instruction alone, the unwinder stopped", { program (1), program (2) }, program (24), false, true },
        { "a library the program called",
          { program (1), library (1), library (16), library (40), program (60), host (80) },
          library (16),
          false,
          true },
        { "the host's own crash, the program nowhere",
          { program (1), library (1), host (16), host (40) },
          host (16),
          false,
          false },
        { "the host's callback that the program called",
          { program (1), library (1), host (16), program (60), host (80) },
          host (16),
          false,
          false },
        { "a library the host's callback called",
          { program (1), library (1), library (16), host (40), program (60), host (80) },
          library (16),
          false,
          false },
        { "a library the host called",
          { program (1), library (1), library (16), library (40), host (80) },
          library (16),
          false,
          false },
        { "a library, and no caller known",
          { program (1), library (1), library (16), library (40) },
          library (16),
          false,
          false },
        { "no signal frame found: the handler's frames decide nothing",
          { program (1), program (2) },
          library (16),
          false,
          false },
        { "no instruction known", { program (1), library (1), program (60) }, 0, false, false },
        { "sent by another process",
          { program (1), library (1), program (24), program (60) },
          program (24),
          true,
          false },
    };

    for (const auto& c : cases)
    {
        std::vector<void*> frames;
        for (const auto address : c.frames)
            frames.push_back (reinterpret_cast<void*> (address));

        EXPECT_EQ (FaultOrigin::isOwnFault (frames.data(), (int) frames.size(), c.instruction, c.sent, madeUpCodeAt),
                   c.expected)
            << c.what;
    }
}

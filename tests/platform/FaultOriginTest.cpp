// Whose fault a crash is, from the frames a handler's backtrace gives and the faulting
// instruction: the program's own image at the instruction or on the stack below the signal frame
// makes it the program's; the handler's own frames above it, a library's frames, an unknown
// instruction and a signal another process sent do not.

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

TEST (FaultOrigin, AFaultIsTheProgramsWhenItsImageIsAtTheInstructionOrBelowTheSignalFrame)
{
    FaultOrigin::prepare();
    ASSERT_NE (library(), 0u);

    // Frames as backtrace() gives them in the handler: the handler's own (the program's), the
    // signal trampoline (the C library), the faulting instruction, then the return addresses.
    const auto fault = library (16);
    const struct
    {
        const char* what;
        std::vector<std::uintptr_t> frames;
        std::uintptr_t instruction;
        bool sent, expected;
    } cases[] = {
        { "the host's crash",
          { own (1), own (2), library (1), fault, library (40), library (80) },
          fault,
          false,
          false },
        { "a library the program called", { own (1), library (1), fault, library (40), own (60) }, fault, false, true },
        { "the program's own instruction", { own (1), library (1), own (24), library (80) }, own (24), false, true },
        { "the instruction alone, the unwinder stopped", { own (1), own (2) }, own (24), false, true },
        { "no signal frame found: the handler's frames decide nothing", { own (1), own (2) }, fault, false, false },
        { "no instruction known", { own (1), library (1), own (60) }, 0, false, false },
        { "sent by another process", { own (1), library (1), own (24), own (60) }, own (24), true, false },
    };

    for (const auto& c : cases)
    {
        std::vector<void*> frames;
        for (const auto address : c.frames)
            frames.push_back (reinterpret_cast<void*> (address));

        EXPECT_EQ (FaultOrigin::isOwnFault (frames.data(), (int) frames.size(), c.instruction, c.sent), c.expected)
            << c.what;
    }
}

// The state block of an effect over a native module, as patches and share codes hand it in.

#include "effects/native/NativeModuleState.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (NativeModuleState, AProgramNameThatIsNoWellFormedUtf8ReadsAndWritesBackAsItself)
{
    // Three values, then a name starting with an overlong zero (0xc0 0x80): JUCE's own check
    // takes it for UTF-8, the name then reads as empty text that is not empty and writes back as
    // another. A fuzzing finding.
    const unsigned char block[] = { 0x00, 0x00, 0xc0, 0x7f, 0x00, 0x20, 0x00, 0x80,
                                    0xbf, 0x03, 0x00, 0x00, 0xc0, 0x80, 0x26, 0x00 };

    const auto state = NativeModuleState::read (block, (int) sizeof (block), 3);
    ASSERT_EQ (state.values.size(), 3u);
    EXPECT_EQ (std::memcmp (state.values.data(), block, 12), 0);
    EXPECT_TRUE (state.hasProgramName);
    EXPECT_EQ (state.programName, juce::String (juce::CharPointer_UTF8 ("\xc3\x80\xc2\x80&"))); // as Latin-1

    juce::MemoryBlock written;
    NativeModuleState::write (written, state.values, state.programName);
    const auto again = NativeModuleState::read (written.getData(), (int) written.getSize(), 3);
    EXPECT_EQ (again.programName, state.programName);
}

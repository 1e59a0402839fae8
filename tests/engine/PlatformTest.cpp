// The Linux platform layer: observer registration and its fixed answers.

#include "engine/Platform.h"

#include <gtest/gtest.h>

// Checks LinuxPlatform from two sides: what an instance holds (its set of observers and the
// identifier it was given) and the static functions that build an identifier from network
// addresses. Each test that needs a platform makes its own, so no observer or identifier carries
// over. makeMachineIdentifier gets fixed addresses and is compared as exact text, while
// findMachineIdentifier depends on the machine and is checked for its form and for giving the same
// answer twice.
TEST (LinuxPlatform, RegistersEachObserverOnce)
{
    LinuxPlatform platform;
    PlatformObserver first, second;

    platform.addObserver (&first);
    platform.addObserver (&first);
    platform.addObserver (&second);
    EXPECT_EQ (platform.getObservers().size(), 2u);

    platform.removeObserver (&first);
    EXPECT_EQ (platform.getObservers().count (&first), 0u);
    platform.removeObserver (&first); // not registered: ignored
    EXPECT_EQ (platform.getObservers().size(), 1u);

    platform.removeAllObservers();
    EXPECT_TRUE (platform.getObservers().empty());
}

TEST (LinuxPlatform, AnswersTheDesktopLayoutAndAStableIdentifier)
{
    LinuxPlatform platform;
    EXPECT_EQ (platform.getLayoutMode(), 3);
    EXPECT_TRUE (platform.hasRecordPermission());
    EXPECT_EQ (platform.getMachineIdentifier(), "");

    platform.setMachineIdentifier ("M00-11-22-33-44-55");
    EXPECT_EQ (platform.getMachineIdentifier(), "M00-11-22-33-44-55");
    EXPECT_EQ (platform.getMachineIdentifier(), platform.getMachineIdentifier());
}

TEST (LinuxPlatform, WritesTheMachineIdentifierFromTheFirstEthernetAddress)
{
    // 0x00, 0x0a and 0x07 need a leading zero to fill two digits; without it the text would fall
    // short of 18 characters.
    const juce::uint8 first[] = { 0x00, 0x1b, 0x0a, 0xff, 0x5c, 0x07 };
    const juce::uint8 second[] = { 0xde, 0xad, 0xbe, 0xef, 0x00, 0x01 };

    struct Case
    {
        const char* name;
        juce::Array<juce::MACAddress> addresses;
        const char* expected;
    };

    const Case cases[] = {
        { "no Ethernet interface", {}, "M00-00-00-00-00-00" },
        { "one address, leading zeros kept", { juce::MACAddress (first) }, "M00-1b-0a-ff-5c-07" },
        { "the first of several", { juce::MACAddress (second), juce::MACAddress (first) }, "Mde-ad-be-ef-00-01" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto identifier = LinuxPlatform::makeMachineIdentifier (c.addresses);
        EXPECT_EQ (identifier, c.expected);
        // One M, six pairs of digits and five dashes: 1 + 12 + 5 = 18.
        EXPECT_EQ (identifier.length(), 18);
    }
}

TEST (LinuxPlatform, FindsAWellFormedIdentifierThatStaysTheSame)
{
    const auto identifier = LinuxPlatform::findMachineIdentifier();

    // Ends the test on a wrong length, because the loop below indexes up to 17.
    ASSERT_EQ (identifier.length(), 18);
    EXPECT_TRUE (identifier.startsWith ("M"));

    // After the M at index 0 the pattern repeats every three places: digits at 1 and 2, a dash at
    // 3, and so on to the last dash at 15 and digits at 16 and 17.
    for (int i = 1; i < 18; ++i)
    {
        if (i % 3 == 0)
            EXPECT_EQ (identifier[i], '-') << identifier;
        else
            EXPECT_TRUE (juce::String ("0123456789abcdef").containsChar (identifier[i])) << identifier;
    }

    EXPECT_EQ (LinuxPlatform::findMachineIdentifier(), identifier);
}

// The Ethernet-type hardware addresses agree with what the kernel shows in /sys/class/net.

#include "platform/EthernetAddresses.h"

#include <gtest/gtest.h>

namespace
{
/** The non-zero addresses of the interfaces whose hardware type is 1 (Ethernet). */
juce::StringArray readEthernetAddressesFromSysfs()
{
    juce::StringArray addresses;

    for (const auto& entry : juce::File ("/sys/class/net").findChildFiles (juce::File::findDirectories, false))
    {
        // The kernel ends the text with a newline, so it is trimmed first. Loopback reports 772
        // and is skipped, as is an entry whose type can't be read, since that loads as an empty
        // string.
        if (entry.getChildFile ("type").loadFileAsString().trim() != "1")
            continue;

        // Lower case because the lookup below is case-sensitive.
        const auto address = entry.getChildFile ("address").loadFileAsString().trim().toLowerCase();

        if (address.isNotEmpty() && address != "00:00:00:00:00:00")
            addresses.addIfNotAlreadyThere (address);
    }

    return addresses;
}
} // namespace

TEST (EthernetAddresses, AreExactlyTheEthernetInterfacesOfTheSystem)
{
    const auto expected = readEthernetAddressesFromSysfs();
    const auto found = findEthernetAddresses();

    juce::StringArray foundText;
    for (const auto& address : found)
        foundText.add (address.toString (":"));

    // The sizes catch an address missing from the result, which the membership loop below can't
    // notice: it only finds addresses that shouldn't be there.
    EXPECT_EQ (foundText.size(), expected.size());

    for (const auto& address : foundText)
        EXPECT_TRUE (expected.contains (address)) << address << " is not an Ethernet interface";

    for (const auto& address : found)
        EXPECT_FALSE (address.isNull());
}

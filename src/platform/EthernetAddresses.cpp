/*
 * Walks the list getifaddrs() allocates, keeps the addresses of its packet-level Ethernet entries
 * and frees the list at the end.
 */
#include "platform/EthernetAddresses.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <sys/socket.h>

juce::Array<juce::MACAddress> findEthernetAddresses()
{
    constexpr int ethernetAddressBytes = 6;

    juce::Array<juce::MACAddress> result;
    ifaddrs* interfaces = nullptr;

    if (getifaddrs (&interfaces) != 0)
        return result;

    for (auto* entry = interfaces; entry != nullptr; entry = entry->ifa_next)
    {
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;

        const auto* link = reinterpret_cast<const sockaddr_ll*> (entry->ifa_addr);

        if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != ethernetAddressBytes)
            continue;

        // MACAddress reads six bytes, which the length test above has ensured.
        const juce::MACAddress address (link->sll_addr);

        if (! address.isNull())
            result.addIfNotAlreadyThere (address);
    }

    freeifaddrs (interfaces);
    return result;
}

#pragma once

// The link-level hardware addresses of the machine's Ethernet-type network interfaces (those the
// kernel reports with hardware type ARPHRD_ETHER, /sys/class/net/<name>/type = 1), in the order in
// which the system lists its interfaces. All-zero addresses and repeats are left out. An
// interface list that cannot be read gives an empty list.
//
// Any thread.

#include <juce_core/juce_core.h>

juce::Array<juce::MACAddress> findEthernetAddresses();

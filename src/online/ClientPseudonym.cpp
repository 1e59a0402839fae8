#include "online/ClientPseudonym.h"

#include "online/CryptoPrimitives.h"

#include <array>
#include <cstring>

juce::String makeClientPseudonym (const juce::String& machineIdentifier)
{
    // Changing the salt changes every client's id on the server: keep it as it is.
    static constexpr const char* salt = "Pelvanore download client id 1\n";
    constexpr int pseudonymBytes = 6;

    juce::MemoryBlock message (salt, std::strlen (salt));
    const auto identifier = machineIdentifier.toUTF8();
    message.append (identifier.getAddress(), identifier.sizeInBytes() - 1);

    std::array<uint8_t, crypto::sha512Bytes> digest;
    crypto::sha512 (static_cast<const uint8_t*> (message.getData()), message.getSize(), digest.data());

    juce::StringArray bytes;
    for (int i = 0; i < pseudonymBytes; ++i)
        bytes.add (juce::String::toHexString ((int) digest[(size_t) i]).paddedLeft ('0', 2));

    return "M" + bytes.joinIntoString ("-");
}

#include "online/UpdateFileReader.h"

#include "model/VersionNumber.h"
#include "online/JsonDocumentReader.h"
#include "online/LinuxDownloadNames.h"

#include <cstdint>

namespace
{
// A release's rank above every beta's in the bass edition.
constexpr int64_t releaseRankBonus = 10000000;

// A value as text: a string as it is, a number in decimal, true or false, and an empty text for
// null or a missing key. An object or an array is no text (JUCE would show its address).
juce::String asText (const juce::var& value)
{
    return value.isObject() || value.isArray() ? juce::String() : value.toString();
}

juce::String textOf (const juce::var& entry, const char* key)
{
    return asText (entry.getProperty (juce::Identifier (key), juce::var()));
}

const juce::Array<juce::var>* arrayOf (const juce::var& document, const char* key)
{
    return document.getProperty (juce::Identifier (key), juce::var()).getArray();
}

juce::StringArray whatsNewOf (const juce::var& entry)
{
    juce::StringArray lines;

    if (const auto* items = arrayOf (entry, "whatsnew"))
        for (const auto& item : *items)
            lines.add (asText (item));

    return lines;
}

bool namesProduct (const juce::var& entry, const juce::String& productName)
{
    const auto name = entry.getProperty ("name", juce::var());
    return name.isString() && name.toString().equalsIgnoreCase (productName);
}
} // namespace

std::vector<UpdateMessage::Ptr> UpdateFileReader::read (const char* data, size_t size, const Context& context)
{
    juce::String problem;
    const auto document = JsonDocumentReader::read (data, size, problem);

    if (document.isVoid())
        return { new UpdateCheckerFailedMessage (unreadableText + problem) };

    if (! document.isObject())
        return { new UpdateCheckerFailedMessage (noInformationText) };

    std::vector<UpdateMessage::Ptr> messages;
    const auto serverValue = document.getProperty ("server", juce::var());
    const auto server = serverValue.isString() ? serverValue.toString() : juce::String();

    UpdateMessage::Ptr pending;
    int64_t best = -1;
    auto found = false;

    if (const auto* products = arrayOf (document, "products"))
    {
        for (const auto& entry : *products)
        {
            if (! entry.isObject() || ! namesProduct (entry, context.productName))
                continue;

            const auto versionText = textOf (entry, "version");
            const auto isBeta = versionText.containsIgnoreCase ("beta");
            const auto hasLinuxDownload = textOf (entry, linuxDownloads::productEntryKey).isNotEmpty();

            messages.push_back (new UpdateCheckerBlacklistMessage (textOf (entry, "instruments")));

            const auto version = parseVersionNumber (versionText);

            if (version == 0)
            {
                pending = new UpdateCheckerFailedMessage (unparsableVersionText + versionText);
            }
            else if (version < context.ownVersion)
            {
                pending = new UpdateCheckerLatestMessage();
            }
            else if (version > context.ownVersion && ! hasLinuxDownload)
            {
                const auto rank =
                    (int64_t) version + (! context.betasRankedLikeReleases && ! isBeta ? releaseRankBonus : 0);

                if (rank > best)
                {
                    pending = new UpdateCheckerNewVersionMessage (server, versionText, whatsNewOf (entry));
                    best = rank;
                }
            }

            found = true;
        }
    }

    if (const auto* banks = arrayOf (document, "samplebanks"))
    {
        for (const auto& entry : *banks)
        {
            if (! entry.isObject())
                continue;

            const SampleBankRecord record { server,
                                            textOf (entry, "name"),
                                            textOf (entry, "format"),
                                            textOf (entry, "version"),
                                            textOf (entry, "download"),
                                            textOf (entry, "copyright") };
            messages.push_back (new UpdateCheckerSampleBankMessage (record));
        }
    }

    if (pending != nullptr)
        messages.push_back (pending);
    else if (found)
        messages.push_back (new UpdateCheckerLatestMessage());
    else
        messages.push_back (new UpdateCheckerFailedMessage (noInformationText));

    return messages;
}

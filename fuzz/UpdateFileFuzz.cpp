// libFuzzer target for the reader of the maker's update file (UpdateFileReader with its bounded
// JSON reader) and the version-text parser on the file's versions: the input is the body the
// server sends. The first byte chooses the edition's beta ranking and the running version; the
// rest is the document.
//
// Checked on every input: no memory or undefined-behaviour fault, and no stack exhaustion however
// deep the document nests; reading the same bytes twice gives the same messages; the messages are
// none, or one failure alone, or the instruments texts, then the sample banks, then exactly one
// result (a new version, "latest" or a failure); a new version announced is above the running one
// and is named by a product entry; a JSON document the reader accepts is an object or an array.
//
// Build and run with the harness: scripts/fuzz.sh --target update-file [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "model/VersionNumber.h"
#include "online/JsonDocumentReader.h"
#include "online/UpdateFileReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
bool isResult (UpdateMessage::Kind kind)
{
    return kind == UpdateMessage::Kind::failed || kind == UpdateMessage::Kind::latest
           || kind == UpdateMessage::Kind::newVersion;
}

void checkOrder (const std::vector<UpdateMessage::Ptr>& messages, int ownVersion)
{
    if (messages.empty())
        return;

    for (const auto& message : messages)
        require (message != nullptr);

    require (isResult (messages.back()->kind()));

    size_t i = 0;

    while (i + 1 < messages.size() && messages[i]->kind() == UpdateMessage::Kind::instruments)
        ++i;

    while (i + 1 < messages.size() && messages[i]->kind() == UpdateMessage::Kind::sampleBank)
        ++i;

    require (i == messages.size() - 1);

    if (const auto* update = dynamic_cast<const UpdateCheckerNewVersionMessage*> (messages.back().get()))
    {
        require (parseVersionNumber (update->version) > ownVersion);
        require (messages.front()->kind() == UpdateMessage::Kind::instruments);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    static const int versions[] = { parseVersionNumber ("1.2.1"), 0, -1, parseVersionNumber ("9.9.9") };

    UpdateFileReader::Context context;
    context.productName = "Dunmerro";
    context.betasRankedLikeReleases = (data[0] & 1) != 0;
    context.ownVersion = versions[(data[0] >> 1) % 4];

    const auto* document = reinterpret_cast<const char*> (data + 1);
    const auto documentSize = size - 1;

    const auto parsed = JsonDocumentReader::read (document, documentSize);
    require (parsed.isVoid() || parsed.isObject() || parsed.isArray());

    const auto first = UpdateFileReader::read (document, documentSize, context);
    const auto second = UpdateFileReader::read (document, documentSize, context);

    require (first.size() == second.size());
    // A document that is not JSON gives its failure alone, so that the check leaves its line.
    if (parsed.isVoid())
        require (first.size() == 1 && first[0]->kind() == UpdateMessage::Kind::failed
                 && first[0]->describe().startsWith (juce::String ("failed: ") + UpdateFileReader::unreadableText));
    else
        require (! first.empty());

    for (size_t i = 0; i < first.size(); ++i)
        require (first[i]->describe() == second[i]->describe());

    checkOrder (first, context.ownVersion);

    // The version parser on every version text of the file (the reader parses the products'
    // itself); texts the reader made, since a juce::String must hold valid UTF-8.
    for (const auto& message : first)
        if (const auto* bank = dynamic_cast<const UpdateCheckerSampleBankMessage*> (message.get()))
            parseVersionNumber (bank->record.version);

    return 0;
}

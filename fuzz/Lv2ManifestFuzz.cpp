// libFuzzer target for the manifest of an LV2 bundle added with "Scan one file" (Lv2Manifest),
// which the bundle's maker, or damage, may write in any form: the input's bytes are the text of
// "manifest.ttl", read with a bundle folder as its base.
//
// Checked on every input: no memory or undefined-behaviour fault; the manifest made over to declare
// only some plug-ins (none, or one the text may name) reads back without a problem, and made over
// again it declares no more.
//
// Build and run with the harness: scripts/fuzz.sh --target lv2-manifest [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "rack/scanner/Lv2Manifest.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    const std::string text ((const char*) data, size);
    const juce::File bundle ("/nowhere/Fuzzed.lv2");
    Lv2Manifest::findTextProblem (text, bundle);

    for (const auto& kept : { juce::StringArray(), juce::StringArray { "http://example.org/plugins/kept" } })
    {
        const auto made = Lv2Manifest::filterText (text, bundle, kept);

        if (made.isEmpty())
            continue;

        const auto madeText = made.toStdString();
        require (Lv2Manifest::findTextProblem (madeText, bundle).isEmpty());
        require (Lv2Manifest::filterText (madeText, bundle, kept).length() <= made.length());
    }

    return 0;
}

// libFuzzer target for the reader of the settings file's numbers (rack/settings/SettingsValues):
// the text a settings file stores for a numeric setting, read for every numeric setting.
//
// Checked on every input: no memory or undefined-behaviour fault; a text that counts is a finite
// number inside the setting's range (whole where the setting is whole), and reading it from the
// settings gives that number; a text that does not count reads as the default, with a reason.
//
// Build and run with the harness: scripts/fuzz.sh --target settings-values [--seconds N].

#include "model/Utf8Text.h"
#include "rack/settings/SettingsValues.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A juce::String holds valid UTF-8 only (what the settings file's parser hands over); other
    // bytes are no input of this reader.
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (! Utf8Text::isWellFormed (bytes, size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    for (const auto& setting : SettingsValues::numberSettings)
    {
        juce::PropertySet properties (false);
        properties.setValue (setting.key, text);

        juce::String problem;
        const double read = SettingsValues::read (properties, setting, &problem);

        if (const auto value = SettingsValues::parse (setting, text))
        {
            if (! std::isfinite (*value) || *value < setting.minimum || *value > setting.maximum)
                std::abort();

            if (setting.wholeNumber && *value != std::floor (*value))
                std::abort();

            if (read != *value || problem.isNotEmpty())
                std::abort();
        }
        else if (read != setting.defaultValue || problem.isEmpty())
        {
            std::abort();
        }
    }

    return 0;
}

// libFuzzer target for the settings file: opened as the controller opens it (read exactly in its
// XML form, its binary form or its compressed form, or set aside; then the checks of the names
// and values it read, and of each value's length against what its key may hold), read the way
// the start-up reads it, saved, and opened again. The input is the file.
//
// Checked on every input: no memory or undefined-behaviour fault, no crash, hang or runaway
// allocation; a file that is refused is kept aside byte for byte; no text longer than its
// setting may hold is kept; the file the settings save is read back without refusal, with the
// same keys, and with the same values, text for text.
//
// Run it through scripts/fuzz.sh (--target settings-file); fuzz/README.md says more.

#include "support/FuzzPlugin.h"

#include "engine/UserSettings.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsTexts.h"
#include "rack/settings/SettingsValues.h"

#include <cstdint>
#include <map>

namespace
{
constexpr const char* productName = "FuzzSettings";
constexpr const char* version = "1.2.1";
constexpr const char* defaultPatch = "Rhodes";

juce::File settingsFile()
{
    return fuzzing::getMakerFolder().getChildFile (juce::String (productName) + ".settings");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::getMakerFolder().createDirectory();
    fuzzing::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = settingsFile();

    for (const auto& old : fuzzing::getMakerFolder().findChildFiles (juce::File::findFiles, false, "*.unreadable*"))
        old.deleteFile();

    if (! file.replaceWithData (data, size))
        return 0;

    juce::StringPairArray saved;

    {
        UserSettings settings (productName);
        auto& properties = settings.getProperties();

        if (settings.getUnreadableFile() != juce::File())
        {
            juce::MemoryBlock kept;
            fuzzing::require (settings.getUnreadableFile().loadFileAsData (kept)
                                  && kept == juce::MemoryBlock (data, size),
                              "a refused settings file is kept aside as it was");
        }

        // What the start-up reads.
        properties.getDoubleValue (SettingsKeys::inputGain, 1.0);
        properties.getIntValue (SettingsKeys::midiInputChannel, 0);
        properties.getIntValue (SettingsKeys::record, 0);
        properties.getValue (SettingsKeys::midiOutput);
        settings.isEulaAccepted (version);
        settings.getUserFolder ("Patches");
        settings.getStartupPatch (defaultPatch);

        saved = properties.getAllProperties();

        for (int i = 0; i < saved.size(); ++i)
            fuzzing::require (
                SettingsValues::find (saved.getAllKeys()[i]) != nullptr
                    || SettingsTexts::findProblem (saved.getAllKeys()[i], saved.getAllValues()[i]).isEmpty(),
                "no text longer than its setting may hold is kept");

        fuzzing::require (settings.save(), "the settings are saved");
    }

    UserSettings reopened (productName);
    fuzzing::require (reopened.getUnreadableFile() == juce::File(), "the settings read back what they saved");

    // JUCE's XML form has no room for a value without a name (its binary forms have): such a
    // value is not saved.
    const auto& readBack = reopened.getProperties().getAllProperties();
    const auto numNamed = saved.size() - (saved.containsKey ({}) ? 1 : 0);
    fuzzing::require (readBack.size() == numNamed, "the saved settings keep every key");

    // Looked up through a map: a file may hold thousands of values.
    std::map<juce::String, juce::String> reread;

    for (int i = 0; i < readBack.size(); ++i)
        reread[readBack.getAllKeys()[i]] = readBack.getAllValues()[i];

    for (int i = 0; i < saved.size(); ++i)
    {
        const auto& key = saved.getAllKeys()[i];

        if (key.isEmpty())
            continue;

        const auto found = reread.find (key);
        fuzzing::require (found != reread.end(), "the saved settings keep every key");
        fuzzing::require (saved.getAllValues()[i] == found->second, "the saved settings keep every value");
    }

    return 0;
}

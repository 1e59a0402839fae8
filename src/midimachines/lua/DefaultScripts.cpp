#include "midimachines/lua/DefaultScripts.h"

#include "midimachines/lua/DefaultScriptTexts.h"
#include "model/ShippedFiles.h"
#include "platform/WholeFile.h"

#include <cstring>

namespace
{
constexpr const char* scriptExtension = ".lua";
} // namespace

const std::vector<DefaultScripts::Script>& DefaultScripts::all()
{
    static const std::vector<Script> scripts {
        { "Auto Mod Wheel", DefaultScriptTexts::autoModWheel },
        { "Auto Vibrato", DefaultScriptTexts::autoVibrato },
        { "Add Bass Note", DefaultScriptTexts::addBassNote },
        { "Harmonizer", DefaultScriptTexts::harmonizer },
        { "Machine Gun", DefaultScriptTexts::machineGun },
        { "Palm Mute Dynamics", DefaultScriptTexts::palmMuteDynamics },
        { "Dynamics", DefaultScriptTexts::dynamics },
        { "Scale Filter", DefaultScriptTexts::scaleFilter },
        { "Helpers/Chords", DefaultScriptTexts::chords },
        { "Helpers/Scales", DefaultScriptTexts::scales },
        { "Channel Select", DefaultScriptTexts::channelSelect },
        { "Channel Split", DefaultScriptTexts::channelSplit },
        { "Lowest note in bassrange", DefaultScriptTexts::lowestNoteInBassRange },
        { "Fixed Velocity", DefaultScriptTexts::fixedVelocity },
    };

    return scripts;
}

bool DefaultScripts::writeScript (const juce::File& folder, const juce::String& name, const char* text, bool overwrite)
{
    const auto file = folder.getChildFile (name + scriptExtension);

    if (! overwrite && file.exists())
        return false;

    // The texts are UTF-8 already: written as they are, with their zero byte. An edited copy is
    // replaced only once the default text is written whole.
    return WholeFile::write (file, text, std::strlen (text) + 1);
}

int DefaultScripts::writeAll (ShippedFiles& shipped, ShippedFiles::Existing existing, juce::StringArray* failed)
{
    const auto& folder = shipped.getFolder();

    if (folder == juce::File() || ! folder.createDirectory().wasOk())
    {
        if (failed != nullptr)
            for (const auto& script : all())
                failed->add (script.name);

        return 0;
    }

    int written = 0;

    for (const auto& script : all())
    {
        const auto file = folder.getChildFile (juce::String (script.name) + scriptExtension);
        const auto numBytes = std::strlen (script.text) + 1; // with its zero byte

        if (! shipped.mayWrite (file, script.text, numBytes, existing))
            continue;

        if (writeScript (folder, script.name, script.text, true))
        {
            shipped.recordShipped (file, script.text, numBytes);
            ++written;
        }
        else if (failed != nullptr)
        {
            failed->add (script.name);
        }
    }

    return written;
}

juce::StringArray DefaultScripts::findChanged (const ShippedFiles& shipped)
{
    juce::StringArray changed;

    for (const auto& script : all())
    {
        const auto file = shipped.getFolder().getChildFile (juce::String (script.name) + scriptExtension);

        if (shipped.isChangedByUser (file, script.text, std::strlen (script.text) + 1))
            changed.add (script.name);
    }

    return changed;
}

#include "engine/FirstRunContent.h"

#include "engine/PresetPatches.h"
#include "engine/UserSettings.h"
#include "midimachines/lua/DefaultScripts.h"
#include "model/Edition.h"
#include "rack/ModuleContext.h"

FirstRunContent::FirstRunContent (UserSettings& settingsToUse, LogFunction logFunction)
    : settings (settingsToUse),
      log (std::move (logFunction))
{
}

bool FirstRunContent::writeIfDue (const juce::String& version)
{
    if (settings.isEulaAccepted (version) || settings.isFirstRunContentWritten (version))
        return false;

    log ("Creating Preset Patches");
    writePresetPatches();
    log ("Creating MIDI Machines");
    writeDefaultMidiMachines (true);
    settings.setFirstRunContentWritten (version);
    return true;
}

void FirstRunContent::writePresetPatches()
{
    ModuleContext context;
    context.userFolder = [this] (const juce::String& name) { return settings.getUserFolder (name); };
    context.log = log;
    context.setting = [this] (const juce::String& key) { return settings.getProperties().getValue (key); };

    PresetPatches::writeAll (settings.getUserFolder ("Patches"), buildEdition, context);
}

void FirstRunContent::writeDefaultMidiMachines (bool overwrite)
{
    DefaultScripts::writeAll (settings.getUserFolder ("MIDIMachines"), overwrite);
}

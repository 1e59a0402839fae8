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
    writePresetPatches (ShippedFiles::Existing::replaceUnchanged);
    log ("Creating MIDI Machines");
    DefaultScripts::writeShipped (settings.getUserFolder ("MIDIMachines"));
    settings.setFirstRunContentWritten (version);
    return true;
}

void FirstRunContent::writePresetPatches (ShippedFiles::Existing existing)
{
    ModuleContext context;
    context.userFolder = [this] (const juce::String& name) { return settings.getUserFolder (name); };
    context.log = log;
    context.setting = [this] (const juce::String& key) { return settings.getProperties().getValue (key); };

    PresetPatches::writeAll (settings.getUserFolder ("Patches"), buildEdition, context, existing);
}

void FirstRunContent::writeDefaultMidiMachines (bool overwrite)
{
    DefaultScripts::writeAll (settings.getUserFolder ("MIDIMachines"), overwrite);
}

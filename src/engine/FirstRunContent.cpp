#include "engine/FirstRunContent.h"

#include "engine/PresetPatches.h"
#include "engine/ShippedFolder.h"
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
    bool wrote = false;

    const auto writeOnce = [&] (const juce::File& folder, const char* logLine, const Writer& write) {
        writeLocked (folder, [&] (ShippedFiles& shipped) {
            if (shipped.getVersion() == version)
                return;

            log (logLine);
            write (shipped);
            shipped.recordVersion (version);
            wrote = true;
        });
    };

    writeOnce (settings.getUserFolder ("Patches"), "Creating Preset Patches",
               [this] (ShippedFiles& shipped) { writePresets (shipped, ShippedFiles::Existing::replaceUnchanged); });
    writeOnce (settings.getUserFolder ("MIDIMachines"), "Creating MIDI Machines", [] (ShippedFiles& shipped) {
        DefaultScripts::writeAll (shipped, ShippedFiles::Existing::replaceUnchanged);
    });

    return wrote;
}

ShippedWrite FirstRunContent::writePresetPatches (ShippedFiles::Existing existing)
{
    ShippedWrite result;
    result.folder = settings.getUserFolder ("Patches");
    result.busy = ! writeLocked (result.folder, [this, existing, &result] (ShippedFiles& shipped) {
        result.written = writePresets (shipped, existing, &result.failed);
    });
    return result;
}

ShippedWrite FirstRunContent::writeDefaultMidiMachines (bool overwrite)
{
    const auto existing = overwrite ? ShippedFiles::Existing::replace : ShippedFiles::Existing::keep;
    ShippedWrite result;
    result.folder = settings.getUserFolder ("MIDIMachines");
    result.busy = ! writeLocked (result.folder, [existing, &result] (ShippedFiles& shipped) {
        result.written = DefaultScripts::writeAll (shipped, existing, &result.failed);
    });

    for (const auto& name : result.failed)
        log ("Error: could not write the MIDI machine script " + name + " into " + result.folder.getFullPathName());

    return result;
}

juce::StringArray FirstRunContent::findChangedPresetPatches()
{
    return PresetPatches::findChanged (ShippedFiles (settings.getUserFolder ("Patches")), buildEdition,
                                       makeModuleContext());
}

juce::StringArray FirstRunContent::findChangedMidiMachines()
{
    return DefaultScripts::findChanged (ShippedFiles (settings.getUserFolder ("MIDIMachines")));
}

bool FirstRunContent::writeLocked (const juce::File& folder, const Writer& write)
{
    ShippedFolder shipped (folder);

    if (! shipped.mayWrite())
    {
        log ("Warning: another instance kept " + folder.getFullPathName() + " busy: nothing was written into it");
        return false;
    }

    write (shipped.getRecord());

    if (! shipped.save())
        log ("Error: could not write the list of shipped files in " + folder.getFullPathName());

    return true;
}

ModuleContext FirstRunContent::makeModuleContext() const
{
    ModuleContext context;
    context.userFolder = [this] (const juce::String& name) { return settings.getUserFolder (name); };
    context.log = log;
    context.setting = [this] (const juce::String& key) { return settings.getProperties().getValue (key); };
    return context;
}

int FirstRunContent::writePresets (ShippedFiles& shipped, ShippedFiles::Existing existing, juce::StringArray* failed)
{
    return PresetPatches::writeAll (shipped, buildEdition, makeModuleContext(), existing, failed);
}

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

void FirstRunContent::writePresetPatches (ShippedFiles::Existing existing)
{
    writeLocked (settings.getUserFolder ("Patches"),
                 [this, existing] (ShippedFiles& shipped) { writePresets (shipped, existing); });
}

void FirstRunContent::writeDefaultMidiMachines (bool overwrite)
{
    const auto existing = overwrite ? ShippedFiles::Existing::replace : ShippedFiles::Existing::keep;

    writeLocked (settings.getUserFolder ("MIDIMachines"),
                 [existing] (ShippedFiles& shipped) { DefaultScripts::writeAll (shipped, existing); });
}

void FirstRunContent::writeLocked (const juce::File& folder, const Writer& write)
{
    ShippedFolder shipped (folder);

    if (! shipped.mayWrite())
    {
        log ("Warning: another instance kept " + folder.getFullPathName() + " busy: nothing was written into it");
        return;
    }

    write (shipped.getRecord());

    if (! shipped.save())
        log ("Error: could not write the list of shipped files in " + folder.getFullPathName());
}

void FirstRunContent::writePresets (ShippedFiles& shipped, ShippedFiles::Existing existing)
{
    ModuleContext context;
    context.userFolder = [this] (const juce::String& name) { return settings.getUserFolder (name); };
    context.log = log;
    context.setting = [this] (const juce::String& key) { return settings.getProperties().getValue (key); };

    PresetPatches::writeAll (shipped, buildEdition, context, existing);
}

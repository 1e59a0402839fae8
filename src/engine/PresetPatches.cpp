#include "engine/PresetPatches.h"

#include "engine/ControlDefinition.h"
#include "engine/ControlStore.h"
#include "engine/PatchLibrary.h"
#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/DefaultScripts.h"
#include "midimachines/lua/LuaMidiProcessor.h"
#include "model/NumberText.h"
#include "rack/BuiltInModules.h"
#include "rack/PatchKeys.h"
#include "rack/PatchSlots.h"
#include "rack/PatchTreeValues.h"

namespace
{
using PresetPatchTable::Preset;
using PresetPatchTable::Slot;
using PresetPatchTable::StateSource;

constexpr const char* scriptsFolderName = "MIDIMachines";
constexpr const char* scriptExtension = ".lua";

/** The script of the user's folder that a script machine of this name runs; the program's example
    of that name is written there first when the folder lacks it (a user's own version is kept). */
juce::File findScript (const juce::String& machineName, const ModuleContext& context,
                       PresetPatches::MissingScript missing)
{
    const auto folder = context.getUserFolder (scriptsFolderName);

    if (folder == juce::File())
        return {};

    const auto file = folder.getChildFile (machineName + scriptExtension);

    if (! file.existsAsFile() && missing == PresetPatches::MissingScript::writeExample)
        for (const auto& script : DefaultScripts::all())
            if (machineName == script.name)
                DefaultScripts::writeScript (folder, script.name, script.text, false);

    return file.existsAsFile() ? file : juce::File();
}

VSTHostProcessor::Ptr makeModule (const Slot& slot, const ModuleContext& context, juce::String& problem,
                                  PresetPatches::MissingScript missing)
{
    juce::PluginDescription description;

    if (slot.source == StateSource::scriptKnob)
    {
        const auto script = findScript (slot.module, context, missing);

        if (script == juce::File())
        {
            problem = "its script is not in the MIDI machine folder";
            return nullptr;
        }

        makeMidiMachineDescription (description, script);
    }
    else
    {
        description.fileOrIdentifier = slot.module;
    }

    auto module = getModuleRegistry().create (description, context, false, problem);

    if (module == nullptr && problem.isEmpty())
        problem = "the factory does not make it";

    return module;
}

/** Sets the module's parameter of this name; false when it has none. */
bool setNamedParameter (VSTHostProcessor& module, const juce::String& name, double value)
{
    for (int i = 0; i < module.getNumParameters(); ++i)
    {
        if (module.getParameterName (i) == name)
        {
            module.setParameter (i, value);
            return true;
        }
    }

    return false;
}

/** A control's value as the control table stores it: an int, or a float as its shortest text. */
juce::var controlValue (const juce::String& key, const juce::var& value)
{
    for (const auto& control : Controls::getTable())
    {
        if (ControlStore::makeControlKey (control) != key)
            continue;

        if (Controls::getStorage (control.id) == ControlStorage::intValue)
            return (int) value;

        return NumberText::shortest ((float) (double) value);
    }

    jassertfalse; // the presets hold only controls of the table
    return value;
}
} // namespace

juce::String PresetPatches::makeStateText (const Slot& slot, const ModuleContext& context, juce::String& problem,
                                           MissingScript missing)
{
    problem.clear();

    if (slot.source == StateSource::text || slot.source == StateSource::nameOnly)
        return slot.stateText;

    auto module = makeModule (slot, context, problem, missing);

    if (module == nullptr)
        return {};

    if (slot.source == StateSource::synthProgram)
    {
        if (slot.program < 0 || slot.program >= module->getNumPrograms())
        {
            problem = "it has no program " + juce::String (slot.program);
            return {};
        }

        module->setCurrentProgram (slot.program);
    }
    else if (! setNamedParameter (*module, slot.knob, slot.knobValue))
    {
        problem = "it has no parameter " + juce::String (slot.knob);
        return {};
    }

    return PatchSlots::stateTextOf (*module);
}

juce::ValueTree PresetPatches::makeDocument (const Preset& preset, const ModuleContext& context, MissingScript missing)
{
    juce::ValueTree document (PatchKeys::documentTag);

    for (const auto& slot : preset.slots)
    {
        juce::String problem;
        const auto state = makeStateText (slot, context, problem, missing);

        if (problem.isNotEmpty())
            context.writeLog ("Preset patch " + juce::String (preset.name) + ": " + slot.module
                              + " keeps its default state: " + problem);

        const juce::String key (slot.key);
        const auto* info = RackSlots::find (key);
        jassert (info != nullptr && (info->form == PatchSlotForm::nameOnly) == (slot.source == StateSource::nameOnly));

        if (info == nullptr)
            continue;

        PatchSlots::writeStored (document, *info, { slot.module, state }, true);
    }

    for (const auto& control : preset.controls)
        writeTreeValue (document, control.key, controlValue (control.key, control.value));

    for (const auto& item : preset.others)
        writeTreeValue (document, item.key, item.value);

    if (! preset.midiLearn.empty())
    {
        juce::ValueTree learned (PatchKeys::midiLearn);

        for (const auto& item : preset.midiLearn)
            writeTreeValue (learned, item.key, item.value);

        document.appendChild (learned, nullptr);
    }

    setPatchValue (document, PatchKeys::description, preset.description);
    return document;
}

juce::MemoryBlock PresetPatches::makeFileBytes (const Preset& preset, const ModuleContext& context,
                                                MissingScript missing)
{
    const auto xml = makeDocument (preset, context, missing).createXml();
    return xml != nullptr ? PatchLibrary::makeFileBytes (*xml) : juce::MemoryBlock();
}

int PresetPatches::writeAll (ShippedFiles& shipped, Edition edition, const ModuleContext& context,
                             ShippedFiles::Existing existing, juce::StringArray* failed)
{
    if (edition != Edition::bass)
        return 0;

    const auto& folder = shipped.getFolder();

    if (! folder.isDirectory())
        folder.createDirectory();

    int written = 0;

    for (const auto& preset : PresetPatchTable::presets())
    {
        // The bytes the patch file holds, as a patch the user saves is written.
        const auto bytes = makeFileBytes (preset, context);
        const auto file = folder.getChildFile (juce::String (preset.name) + PatchKeys::fileExtension);

        if (! shipped.mayWrite (file, bytes.getData(), bytes.getSize(), existing))
        {
            context.writeLog (
                "Kept the preset patch " + juce::String (preset.name)
                + (file.exists() ? ": it was changed since it was written" : ": it was deleted since it was written"));
            continue;
        }

        if (PatchLibrary::writePatchFile (preset.name, bytes, folder))
        {
            shipped.recordShipped (file, bytes.getData(), bytes.getSize());
            ++written;
        }
        else
        {
            context.writeLog ("Error: could not write the preset patch " + juce::String (preset.name) + " into "
                              + folder.getFullPathName());

            if (failed != nullptr)
                failed->add (preset.name);
        }
    }

    return written;
}

juce::StringArray PresetPatches::findChanged (const ShippedFiles& shipped, Edition edition,
                                              const ModuleContext& context)
{
    juce::StringArray changed;

    if (edition != Edition::bass)
        return changed;

    auto quiet = context;
    quiet.log = nullptr;

    for (const auto& preset : PresetPatchTable::presets())
    {
        const auto file = shipped.getFolder().getChildFile (juce::String (preset.name) + PatchKeys::fileExtension);

        if (! file.exists() && ! file.isSymbolicLink())
            continue;

        const auto bytes = makeFileBytes (preset, quiet, MissingScript::leaveEmpty);

        if (shipped.isChangedByUser (file, bytes.getData(), bytes.getSize()))
            changed.add (preset.name);
    }

    return changed;
}

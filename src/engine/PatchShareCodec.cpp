#include "engine/PatchShareCodec.h"

#include "engine/CorvellaInterface.h"
#include "engine/PatchLibrary.h"
#include "engine/ProcessValues.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "rack/ImpulseResponseModules.h"
#include "rack/PluginDisplayName.h"

#include <cmath>
#include <cstdint>
#include <exception>

namespace
{
// What a cabinet decoded from a code is called.
const char* const decodedCabinetName = "My Cabinet";

// The patch name a code carries when no patch file is loaded (a host's own state).
const char* const unnamedPatchName = "Shared Patch";

constexpr int noController = -1; // a change from no MIDI controller
constexpr int percent = 100;
constexpr int maxBendRange = 12;
constexpr int curveLimit = 2;
constexpr int curveStep = 25;

/** floor(x + 0.5) held to 0..limit; NaN gives 0. */
int roundedWithin (double x, int limit)
{
    const double rounded = std::floor (x + 0.5);
    return rounded >= 0.0 ? (int) juce::jmin (rounded, (double) limit) : 0;
}
} // namespace

PatchShareCodec::PatchShareCodec (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

//==============================================================================
bool PatchShareCodec::encode (juce::String& text)
{
    std::vector<int> groups;
    int count = 0;

    for (int slot = 0; slot < numProcessedSlots; ++slot)
        if (getSlotCode (slot, groups))
            ++count;

    std::vector<int> values { ShareCode::formatVersion, count };
    values.insert (values.end(), groups.begin(), groups.end());
    writeControls (values);

    const auto& name = controller.getCurrentPatchName();
    text = ShareCode::writeText (name.isNotEmpty() ? name : juce::String (unnamedPatchName), values);
    return true;
}

bool PatchShareCodec::getSlotCode (int slot, std::vector<int>& values)
{
    auto* player = controller.getPlayer();
    const auto* row = ShareCode::findSlot (slot);

    if (player == nullptr || row == nullptr)
        return false;

    const auto module = player->getRackSlot (slot).getInstance();

    if (module == nullptr)
        return false;

    ShareCode::Group group;
    group.slot = slot;
    group.slotCode = row->code;
    group.cabinet = row->cabinet;

    if (row->cabinet)
    {
        // A cabinet read from a file has no id (0): a code cannot carry the file, so it names none.
        const auto cabinetId = findCabinetId (*module);

        if (! cabinetId.has_value())
            return false;

        group.kind = ShareCode::cabinetKind;
        group.cabinetId = *cabinetId;
    }
    else
    {
        juce::PluginDescription description;
        module->fillPluginDescription (description);
        group.moduleCode = ShareCode::findModuleCodeOfName (pluginDisplayName (description));

        if (group.moduleCode == 0)
            return false;

        juce::StringArray names;
        module->getParameterNames (names);
        const int count = juce::jmin (names.size(), ShareCode::maxParameters);

        // A parameter outside 0..1 is written as the nearer end.
        for (int i = 0; i < count; ++i)
            group.parameters.push_back (
                roundedWithin (percent * module->getParameter (i), ShareCode::maxParameterValue));
    }

    group.appendTo (values);
    return true;
}

void PatchShareCodec::writeControls (std::vector<int>& values)
{
    for (const auto& control : ShareCode::sharedControls)
    {
        const float v = controller.getControlValue (control.id);
        const int whole = controller.getControlInt (control.id);
        int value = 0;

        switch (control.id)
        {
            case Controls::polyphony:
                value = ProcessValues::bassEdition ? 1 : whole;
                break;
            case Controls::pitchBends:
                value = ProcessValues::bassEdition ? 0 : whole;
                break;
            case Controls::velocityCurve:
                value = curveStep * ((int) juce::jlimit ((float) -curveLimit, (float) curveLimit, v) + curveLimit);
                break;
            case Controls::pitchBendRange:
                value =
                    whole < 1 ? 0 : roundedWithin (percent * (juce::jmin (whole, maxBendRange) - 1) / 11.0, percent);
                break;
            case Controls::afterTouch:
                value = whole > 0 ? 1 : 0;
                break;
            case Controls::legato:
                value = whole;
                break;
            default: // the gains, the mix and the velocity gain and tone: hundredths, in float
                value = roundedWithin ((double) ((float) percent * v), ShareCode::maxValue);
                break;
        }

        // A code keeps 7 bits of each value: a gain above 1.27 and a legato above 127 ms are
        // written as 127 (1.27 and 127 ms), the nearest a code holds, instead of losing their
        // high bits (a gain of 1.5 would read back as 0.22).
        values.push_back (juce::jlimit (0, ShareCode::maxControlValue (control), value));
    }
}

//==============================================================================
juce::Result PatchShareCodec::decode (const juce::String& body)
{
    auto* player = controller.getPlayer();

    if (player == nullptr)
        return juce::Result::fail ("There is no rack to take the share code.");

    ShareCode::Contents contents;

    if (const auto result = ShareCode::readBody (body, contents); result.failed())
        return result;

    StagedRack rack;

    for (const auto& group : contents.groups)
        if (const auto result = stageGroup (group, rack); result.failed())
            return result;

    // Everything is known good: the rack changes only now.
    const int bendRange = player->bendRange.load();

    for (int slot = 0; slot < numProcessedSlots; ++slot)
    {
        auto& manager = player->getRackSlot (slot);

        if (auto& module = rack[(size_t) slot]; module != nullptr)
            manager.setInstance (module, bendRange);
        else if (manager.hasInstance())
            manager.releaseInstance();
    }

    applyControls (contents.controls);
    return juce::Result::ok();
}

juce::Result PatchShareCodec::stageGroup (const ShareCode::Group& group, StagedRack& rack)
{
    auto* engine = controller.getEngine();
    VSTHostProcessor::Ptr module;

    if (group.cabinet)
    {
        // Only a cabinet read from a file is written with id 0: its file is not in the code.
        if (group.cabinetId == 0)
        {
            controller.writeLog ("Share code: a cabinet read from a file is not carried; its slot stays empty");
            return juce::Result::ok();
        }

        // The factory makes the cabinet (group.kind is the one kind a code names, checked whole).
        module = createModule (describeBuiltInCabinet (decodedCabinetName, group.cabinetId), decodedCabinetName);

        if (module == nullptr)
        {
            controller.writeLog ("Share code: the cabinet could not be made; its slot stays empty");
            return juce::Result::ok();
        }
    }
    else
    {
        const juce::String name (ShareCode::findModuleCode (group.moduleCode)->loadedName);
        module = makeModule (group.slot, name);

        if (module == nullptr)
        {
            controller.writeLog ("Share code: " + name + " is not available; its slot stays empty");
            return juce::Result::ok();
        }

        juce::StringArray names;
        module->getParameterNames (names);

        if (names.size() != (int) group.parameters.size())
            return juce::Result::fail ("The share code gives " + juce::String (group.parameters.size())
                                       + " parameter values for " + name + ", which has " + juce::String (names.size())
                                       + ".");

        try
        {
            for (int i = 0; i < names.size(); ++i)
                module->setParameter (i, juce::jlimit (0.0, 1.0, group.parameters[(size_t) i] / (double) percent));
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail (name + " refused the share code's parameter values: " + e.what());
        }
    }

    engine->prepareModule (*module);
    rack[(size_t) group.slot] = module;
    return juce::Result::ok();
}

VSTHostProcessor::Ptr PatchShareCodec::makeModule (int slot, const juce::String& name)
{
    return createModule (controller.findModuleDescription (slot, name), name);
}

VSTHostProcessor::Ptr PatchShareCodec::createModule (const juce::PluginDescription& description,
                                                     const juce::String& name)
{
    juce::String errorText;
    VSTHostProcessor::Ptr module;

    try
    {
        module = controller.getEngine()->createProcessor (description, false, errorText);
    }
    catch (const std::exception& e)
    {
        errorText = e.what();
        module = nullptr;
    }

    if (errorText.isNotEmpty())
        controller.writeLog ("Share code: " + name + ": " + errorText);

    return module;
}

void PatchShareCodec::applyControls (const std::array<int, ShareCode::numControlValues>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto id = ShareCode::sharedControls[i].id;
        const int value = values[i];
        const float hundredths = (float) value / (float) percent;

        switch (id)
        {
            case Controls::instrumentGain:
            case Controls::ampGain:
            case Controls::masterGain:
                // The normalised form of a gain is half the gain: the player's target and the
                // stored value follow as for a host's change.
                controller.setNormalisedControlValue (id, noController, hundredths * 0.5f);
                break;

            case Controls::polyphony:
                // Any number of voices the control allows, which the normalised form cannot say;
                // 0 (which no writer makes) is held to one voice.
                controller.applyControlValue (id, value);
                break;

            case Controls::pitchBends:
                controller.setPitchBends (value != 0);
                break;

            case Controls::afterTouch:
                controller.setNormalisedControlValue (id, noController, value != 0 ? 1.0f : 0.0f);
                break;

            case Controls::legato:
                controller.setNormalisedControlValue (id, noController, (float) value / (float) Controls::maxLegatoMs);
                break;

            default: // the mix, the velocity shaping and the bend range: their normalised form
                controller.setNormalisedControlValue (id, noController, hundredths);
                break;
        }
    }
}

//==============================================================================
juce::Result PatchShareCodec::load (const juce::String& text, juce::String& patchName)
{
    juce::String name;
    juce::String body;

    if (const auto result = ShareCode::splitText (text, name, body); result.failed())
        return result;

    // A name the writer cut short may end in a blank, and one of blanks names nothing: no patch
    // name begins or ends with one (PatchLibrary::isValidPath).
    name = name.trim();

    if (name.isEmpty())
        name = unnamedPatchName;

    const auto freeName = findFreePatchName (name);

    if (freeName.isEmpty())
        return juce::Result::fail ("Every name from \"" + name + "\" to \"" + name + " (" + juce::String (maxNameNumber)
                                   + ")\" is taken by a patch.");

    if (const auto result = decode (body); result.failed())
        return result;

    if (! controller.createPatch (freeName, true))
        controller.writeLog ("Share code: the patch " + freeName + " could not be written");

    patchName = freeName;
    return juce::Result::ok();
}

juce::String PatchShareCodec::findFreePatchName (const juce::String& name)
{
    const auto isFree = [this] (const juce::String& candidate) {
        return PatchLibrary::isValidPath (candidate) && ! PatchLibrary::isFactoryName (candidate)
               && ! controller.patchExists (candidate);
    };

    if (isFree (name))
        return name;

    for (int number = 2; number <= maxNameNumber; ++number)
        if (const auto candidate = name + " (" + juce::String (number) + ")"; isFree (candidate))
            return candidate;

    return {};
}

#include "ui/editors/CorvPluginListPopulator.h"

#include "ui/bridge/SlotModuleNames.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/MakerWebsite.h"

namespace
{
constexpr int lastMidiMachineSlot = 3;
constexpr int toolSlot = 4;
constexpr int instrumentListSlot = 5;
constexpr int ampSlot = 8;
constexpr int ampCabinetSlot = 10;
constexpr int reverbCabinetSlot = 12;
constexpr int reverbSlot = 13;
} // namespace

const juce::String CorvPluginListPopulatorHelp::pluginsPagePath { "/plugins" };

juce::String processorDisplayName (UiContext::Rack& rack, int slot)
{
    return SlotModuleNames::ofModuleIn (rack, slot);
}

//==============================================================================
CorvPluginListPopulatorPlugin::CorvPluginListPopulatorPlugin (const UiContext& contextToUse, int slotToFill,
                                                              juce::Component* companionToShow,
                                                              CorvProgramList* programListToFill)
    : context (contextToUse),
      slot (slotToFill),
      companion (companionToShow),
      programList (programListToFill)
{
}

int CorvPluginListPopulatorPlugin::populate (juce::StringArray& names)
{
    const auto current = processorDisplayName (context.getRack(), slot);
    int currentIndex = -1;

    for (const auto& text : SlotModuleNames::listedIn (context, slot))
    {
        if (current.isNotEmpty() && text == current)
            currentIndex = names.size();

        names.add (text);
    }

    showCompanion();

    if (programList != nullptr)
    {
        const auto module = context.getRack().getModule (slot);
        programList->refreshPrograms();
        programList->setVisible (module != nullptr && module->getNumPrograms() > 1);
    }

    return currentIndex < 0 ? -1 : currentIndex;
}

void CorvPluginListPopulatorPlugin::showCompanion()
{
    if (companion == nullptr)
        return;

    const auto module = context.getRack().getModule (slot);
    companion->setVisible (module != nullptr && module->getEditorKind() != EditorKind::none);
}

juce::String CorvPluginListPopulatorPlugin::choose (CorvList&, const juce::String& text)
{
    const auto error = context.getRack().loadModule (slot, text);
    showCompanion();

    if (programList != nullptr)
        programList->refreshPrograms();

    return error;
}

juce::String CorvPluginListPopulatorPlugin::clear (CorvList&, int)
{
    const auto error = context.getRack().loadModule (slot, {});

    if (companion != nullptr)
        companion->setVisible (false);

    if (programList != nullptr)
        programList->setVisible (false);

    return error;
}

//==============================================================================
CorvPluginListPopulatorHelp::CorvPluginListPopulatorHelp (const UiContext& contextToUse, int slotToHelp)
    : context (contextToUse),
      slot (slotToHelp)
{
}

juce::String CorvPluginListPopulatorHelp::helpTextOf (int slot)
{
    if (slot >= 0 && slot <= lastMidiMachineSlot)
        return "Create custom MIDI effects...";

    if (slot <= toolSlot || slot > reverbSlot)
        return {};

    const char* category = "Effects";

    if (slot == instrumentListSlot)
        category = "Instruments";
    else if (slot == ampSlot)
        category = "Amps";
    else if (slot == ampCabinetSlot)
        category = "Amp Cabinets";
    else if (slot == reverbCabinetSlot)
        category = "Cabinets";
    else if (slot == reverbSlot)
        category = "Reverbs";

    return juce::String ("Where to get more ") + category + " ?";
}

int CorvPluginListPopulatorHelp::populate (juce::StringArray& names)
{
    const auto text = helpTextOf (slot);

    if (text.isNotEmpty())
        names.add (text);

    return -1;
}

juce::String CorvPluginListPopulatorHelp::choose (CorvList&, const juce::String& text)
{
    if (slot > lastMidiMachineSlot && text.isNotEmpty())
    {
        const auto address = MakerWebsite::addressOf (makerWebHost + pluginsPagePath);

        if (address.isEmpty() || ! context.getLauncher().openWebPage (juce::URL (address)))
            return "The web page " + makerWebHost + pluginsPagePath + " could not be opened.";
    }

    return {};
}

bool CorvPluginListPopulatorHelp::replacesModule() const
{
    return slot <= lastMidiMachineSlot;
}

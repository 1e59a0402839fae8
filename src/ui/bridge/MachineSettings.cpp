/*
 * Translates between an editor's whole numbers and a machine's normalised parameters, using one
 * table row per setting. Reads and writes first find the machine in its rack slot, then convert
 * through the row, so nothing is cached and a swapped module is noticed on the next call.
 */
#include "ui/bridge/MachineSettings.h"

#include "model/SlotEditorWindow.h"

#include <cmath>

namespace
{
constexpr int controllerNumberMask = 0x7f;
constexpr juce::uint8 pedalUpValue = 127;
constexpr juce::uint8 pedalDownValue = 0;
constexpr int pedalChannel = 1;
} // namespace

double SettingScale::toNormalised (int value) const noexcept
{
    // With scale 24 and offset -12, the value 5 gives 17 / 24, about 0.708. Without the cast the
    // integer division would give 0.
    return (value - offset) / (double) scale;
}

int SettingScale::fromNormalised (double normalised) const noexcept
{
    // Adding 0.5 before the floor rounds to the nearest step, so a slightly low 0.7083 (16.9992
    // steps at scale 24) still returns 17 - 12 = 5.
    return (int) std::floor (scale * normalised + 0.5) + offset;
}

//==============================================================================
MachineSettings::MachineSettings (UiContext& contextToUse, int slotToUse, std::vector<SettingScale> tableToUse,
                                  int pedalControllerSettingToUse)
    : context (contextToUse),
      slot (slotToUse),
      table (std::move (tableToUse)),
      pedalControllerSetting (pedalControllerSettingToUse)
{
}

MachineSettings::~MachineSettings() = default;

VSTHostProcessor* MachineSettings::findMachine() const
{
    auto* holder = context.getRack().getSlot (slot);

    if (holder == nullptr)
        return nullptr;

    const auto module = holder->getInstance();
    return module == nullptr ? nullptr : asMachine (*module);
}

bool MachineSettings::isPresent() const
{
    return findMachine() != nullptr;
}

int MachineSettings::readSetting (int setting) const
{
    auto* machine = findMachine();

    if (machine == nullptr)
        return 0;

    const auto& s = scaleOf (setting);
    return s.fromNormalised (machine->getParameter (s.parameter));
}

bool MachineSettings::writeSetting (int setting, int value) const
{
    auto* machine = findMachine();

    if (machine == nullptr)
        return false;

    const auto& s = scaleOf (setting);
    const int limited = juce::jlimit (s.minimum, s.maximum, value);

    // Compared as whole numbers after limiting, so rounding noise in the stored parameter, or a
    // request beyond the maximum while already there, does not cause a write.
    if (s.fromNormalised (machine->getParameter (s.parameter)) == limited)
        return false;

    machine->setParameter (s.parameter, s.toNormalised (limited));
    return true;
}

std::optional<MachinePedal> MachineSettings::readPedal() const
{
    auto* machine = findMachine();

    if (machine == nullptr)
        return std::nullopt;

    const auto& s = scaleOf (pedalControllerSetting);
    return MachinePedal { isPedalDown (*machine), s.fromNormalised (machine->getParameter (s.parameter)) };
}

juce::MidiMessage MachineSettings::pedalToggle (const MachinePedal& pedal)
{
    // The mask wraps rather than limits: a stored controller of 130 is sent as 2.
    return juce::MidiMessage::controllerEvent (pedalChannel, pedal.controller & controllerNumberMask,
                                               pedal.down ? pedalDownValue : pedalUpValue);
}

#pragma once

// The settings of a built-in MIDI machine as its editor shows them: whole numbers (a pitch, a
// channel, an octave, a controller number, 0 or 1 for a switch) that the machine keeps as
// normalised parameters. Each machine's settings class names its settings with an enum class and
// gives their table (SettingScale: parameter, scale, offset and the range an editor may write);
// that table is the one place where an editor's numbers become the machine's parameter values and
// back, by the machines' own rule (midimachines/MachineParameters.h).
//
// The machine is looked up afresh on every call: the rack slot's module, when it is of the
// settings class's machine class; an empty slot or another module gives none, and every call then
// does nothing (reads give 0). A write changes the machine only when the value differs from the
// machine's: the bassline and transpose machines drop the notes they hold on every parameter
// write, so writing a value back would cut a held note.
//
// Message thread only. The pedal's state, which the machine writes on the render thread, is read
// without waiting.

#include "model/VSTHostProcessor.h"
#include "ui/bridge/UiContext.h"

#include <optional>
#include <vector>

/** How one whole-number setting maps to its normalised parameter. */
struct SettingScale
{
    int parameter;        // the machine's parameter index
    int scale;            // whole numbers per normalised unit
    int offset;           // the whole number of normalised 0
    int minimum, maximum; // what an editor may write

    /** (value - offset) / scale. */
    double toNormalised (int value) const noexcept;

    /** floor(scale × normalised + 0.5) + offset. */
    int fromNormalised (double normalised) const noexcept;
};

/** The pedal as the machine sees it. */
struct MachinePedal
{
    bool down = false;
    int controller = 0; // as the machine keeps it; a MIDI message masks it to 0..127
};

class MachineSettings
{
public:
    virtual ~MachineSettings();

    /** Whether the slot holds the machine now. */
    bool isPresent() const;

    /** The pedal's state and controller; nothing without the machine. */
    std::optional<MachinePedal> readPedal() const;

    /** The controller message that toggles the pedal: controller change on channel 1, the
        controller number masked to 0..127, value 0 when the pedal is down and 127 when up. */
    static juce::MidiMessage pedalToggle (const MachinePedal& pedal);

protected:
    /** The table is indexed by the subclass's setting enum; pedalControllerSetting is the
        setting of the pedal's controller number. The context must outlive the settings. */
    MachineSettings (UiContext& context, int slot, std::vector<SettingScale> table, int pedalControllerSetting);

    /** The setting's whole number; 0 without the machine. */
    int readSetting (int setting) const;

    /** Writes the value, held to the setting's range, when it differs from the machine's; true
        when it was written. */
    bool writeSetting (int setting, int value) const;

    const SettingScale& scaleOf (int setting) const { return table[(size_t) setting]; }

    /** The module as the machine class (a down-cast); null for another module. */
    virtual VSTHostProcessor* asMachine (VSTHostProcessor& module) const = 0;

    /** The machine's pedal-held state. */
    virtual bool isPedalDown (VSTHostProcessor& machine) const = 0;

private:
    /** The machine lookup: the slot's module as the machine, or null. The slot's holder keeps it
        alive for the rest of the call. */
    VSTHostProcessor* findMachine() const;

    UiContext& context;
    const int slot;
    const std::vector<SettingScale> table;
    const int pedalControllerSetting;
};

/** The settings of one machine, named by its enum class. */
template <typename Setting>
class MachineSettingsOf : public MachineSettings
{
public:
    int read (Setting setting) const { return readSetting ((int) setting); }
    bool write (Setting setting, int value) const { return writeSetting ((int) setting, value); }
    const SettingScale& scale (Setting setting) const { return scaleOf ((int) setting); }

protected:
    using MachineSettings::MachineSettings;
};

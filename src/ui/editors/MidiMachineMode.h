#pragma once

// The script editor page of MIDI machines (LuaEditorAbstractMode bound to the Lua MIDI machine):
// every load (opening a script, Apply) builds a fresh machine from the file and puts it into the
// MIDI machine slot the page was opened from (its working slot), so that the user hears the script
// at once; an error ("Line 3: ...") empties that slot and drops the interface view. It adds the
// Panic button (note-offs for every note), the help tour (pages 79 to 89) and the template of new
// scripts ("My MIDI Machine.lua", then "My MIDI Machine(2).lua", ...); the console is the
// machine's.
//
// open() builds the page in place of the rack panel: it takes the machines out of the MIDI machine
// slots (numMidiMachineSlots) and keeps them, so that the script plays alone. When the page goes,
// every other MIDI machine slot gets its machine back, the working slot too unless it holds the
// machine of the last successful load, and the catalogue's MIDI machine list is rebuilt so that the
// rack lists the page's scripts. A patch loaded while the page is open (a program change, a host's
// state) ends that claim: the held machines are let go and the page gives nothing back, so the
// patch keeps its slots; a later load on the page still goes into the working slot.
//
// Message thread only.

#include "model/RackSlot.h"
#include "ui/editors/LuaEditorAbstractMode.h"

#include <array>

class MidiMachineMode : public LuaEditorAbstractMode,
                        private UiContext::Session::PatchListener
{
public:
    static constexpr int firstHelpPage = 79;
    static const juce::String componentName;
    static const juce::String firstScriptName;
    static const juce::String templateLink;

    /** The text of a new script. */
    static juce::String templateText();

    /** Closes the main window's box and help overlay, takes the machines out of the MIDI machine
        slots, and shows a new page working in the given MIDI machine slot (the one whose list
        opened it). Nothing without the context's script collaborator or for another slot. */
    static void open (MainWindow& main, UiContext& context, int workingSlot);

    /** The context (with its script collaborator) and the main window must outlive the page;
        machines are what the MIDI machine slots held, given back when the page goes. workingSlot
        is a MIDI machine slot. */
    MidiMachineMode (MainWindow& main, UiContext& context, int workingSlot,
                     std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> machines = {});
    ~MidiMachineMode() override;

    void buttonClicked (juce::Button* button) override;
    bool hasHelp() override;
    HelpComponent* showHelp (int pageIndex) override;

    juce::Button& getPanicButton() const noexcept { return *panicButton; }

    /** The machine of the last successful load; null before one or after a failed one. */
    VSTHostProcessor* getMachine() const noexcept { return machine.get(); }

    /** The MIDI machine slot the page's loads go into. */
    int getWorkingSlot() const noexcept { return workingSlot; }

    /** True while the page holds the slots' machines to give them back (until a patch loads). */
    bool holdsSlots() const noexcept { return claimsSlots; }

    juce::File createNewScript() override;

protected:
    bool getNextOutputLine (juce::String& line) override;
    void loadScript (const juce::File& script, const juce::String& name, const juce::String& description,
                     const juce::String& link) override;

private:
    /** A patch was loaded: the slots are the patch's now. */
    void patchChanged() override;

    UiContext::Scripts& scripts;
    const int workingSlot;
    std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> heldMachines;
    bool claimsSlots = true;
    VSTHostProcessor::Ptr machine;
    std::unique_ptr<CorvButton> panicButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMachineMode)
};

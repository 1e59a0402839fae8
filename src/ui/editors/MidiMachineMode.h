#pragma once

// The script editor page of MIDI machines (LuaEditorAbstractMode bound to the Lua MIDI machine):
// every load (opening a script, Apply) builds a fresh machine from the file and puts it into MIDI
// machine slot 0, so that the user hears the script at once; an error ("Line 3: ...") empties the
// slot and drops the interface view. It adds the Panic button (note-offs for every note), the
// help tour (pages 79 to 89) and the template of new scripts ("My MIDI Machine.lua", then
// "My MIDI Machine(2).lua", ...); the console is the machine's.
//
// open() builds the page in place of the rack panel: it takes the machines out of MIDI machine
// slots 0 to 3 and keeps them; when the page goes, slots 1 to 3 get their machines back, slot 0
// too unless it holds the machine of the last successful load, and the catalogue's MIDI machine
// list is rebuilt so that the rack lists the page's scripts.
//
// Message thread only.

#include "model/RackSlot.h"
#include "ui/editors/LuaEditorAbstractMode.h"

#include <array>

class MidiMachineMode : public LuaEditorAbstractMode
{
public:
    static constexpr int firstHelpPage = 79;
    static const juce::String componentName;
    static const juce::String firstScriptName;
    static const juce::String templateLink;

    /** The text of a new script. */
    static juce::String templateText();

    /** Closes the main window's box and help overlay, takes the machines out of MIDI machine
        slots 0 to 3, and shows a new page. Nothing without the context's script collaborator. */
    static void open (MainWindow& main, UiContext& context);

    /** The context (with its script collaborator) and the main window must outlive the page;
        machines are what slots 0 to 3 held, given back when the page goes. */
    MidiMachineMode (MainWindow& main, UiContext& context,
                     std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> machines = {});
    ~MidiMachineMode() override;

    void buttonClicked (juce::Button* button) override;
    bool hasHelp() override;
    HelpComponent* showHelp (int pageIndex) override;

    juce::Button& getPanicButton() const noexcept { return *panicButton; }

    /** The machine of the last successful load; null before one or after a failed one. */
    VSTHostProcessor* getMachine() const noexcept { return machine.get(); }

    juce::File createNewScript() override;

protected:
    bool getNextOutputLine (juce::String& line) override;
    void loadScript (const juce::File& script, const juce::String& name, const juce::String& description,
                     const juce::String& link) override;

private:
    UiContext::Scripts& scripts;
    std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> heldMachines;
    VSTHostProcessor::Ptr machine;
    std::unique_ptr<CorvButton> panicButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMachineMode)
};

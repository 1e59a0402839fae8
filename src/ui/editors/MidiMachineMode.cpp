#include "ui/editors/MidiMachineMode.h"

#include "ui/editors/ScriptFiles.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvMidiKeyboardComponent.h"
#include "ui/toolkit/HelpComponent.h"
#include "ui/toolkit/MainWindow.h"

namespace
{
constexpr int machineHelpLayoutMode = 3;
const juce::String newScriptPrefix { "My MIDI Machine" };
const juce::String scriptSuffix { ".lua" };

/** The context's script collaborator; the page is only built with one. */
UiContext::Scripts& scriptsOf (UiContext& context)
{
    jassert (context.getScripts() != nullptr);
    return *context.getScripts();
}
} // namespace

const juce::String MidiMachineMode::componentName { "Midi Machine" };
const juce::String MidiMachineMode::firstScriptName { "My MIDI Machine.lua" };
const juce::String MidiMachineMode::templateLink { "https://www.pelvanore.com/midi-machines" };

juce::String MidiMachineMode::templateText()
{
    const juce::String crlf ("\r\n"), lf ("\n");
    return crlf + "my_parameter_1 = 50" + crlf + "my_parameter_2 = 1" + crlf + lf
           + "function OnNote(channel, pitch, velocity)" + lf + "\t-- for any note played, send out the exact same note"
           + lf + "\tNote(channel, pitch, velocity)" + lf + "end" + crlf + lf + "function OnFrame(notes)" + lf + "end"
           + lf + lf + "function OnStart(info)" + lf + "\t-- assign a description to be displayed in the header" + lf
           + "\tinfo.description = \"Midi Machine can do *anything you want* as long as its in the midi domain\"" + lf
           + "\tinfo.link = \"" + templateLink + "\"" + lf + lf + "\t-- create widgets in the user interface" + lf
           + "\tKnob(\"my_parameter_1\", 0, 0,100,1)" + lf
           + "\tList(\"my_parameter_2\", 1, \"option 1\",\"option 2\",\"option 3\")" + lf + "end" + lf + lf;
}

void MidiMachineMode::open (MainWindow& main, UiContext& context, int workingSlot)
{
    auto* scripts = context.getScripts();

    if (scripts == nullptr || ! juce::isPositiveAndBelow (workingSlot, numMidiMachineSlots))
        return;

    main.closeDialog();
    main.closeSecondaryPage();

    std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> machines;

    for (int slot = 0; slot < numMidiMachineSlots; ++slot)
        machines[(size_t) slot] = scripts->takeMachine (slot);

    main.showPage (std::make_unique<MidiMachineMode> (main, context, workingSlot, std::move (machines)), false);
}

MidiMachineMode::MidiMachineMode (MainWindow& mainToUse, UiContext& contextToUse, int slot,
                                  std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> machines)
    : LuaEditorAbstractMode (mainToUse, contextToUse),
      scripts (scriptsOf (contextToUse)),
      workingSlot (juce::jlimit (0, numMidiMachineSlots - 1, slot)),
      heldMachines (std::move (machines))
{
    jassert (juce::isPositiveAndBelow (slot, numMidiMachineSlots));
    context.getSession().addPatchListener (this);

    panicButton = addButton (this, "Panic", "Send note off events for all notes");
    addExtraButton (*panicButton);
    setName (componentName);
    setComponentID (componentName);

    const auto first = getScriptsFolder().getChildFile (firstScriptName);

    if (indexOf (first) >= 0)
        openScript (first, {});
    else
        createNewScript();
}

MidiMachineMode::~MidiMachineMode()
{
    context.getSession().removePatchListener (this);
    stopTimer();
    saveOpenScript();

    if (claimsSlots)
    {
        for (int slot = 0; slot < numMidiMachineSlots; ++slot)
            if (slot != workingSlot)
                scripts.putMachine (slot, heldMachines[(size_t) slot]);

        // The working slot keeps the script that ran last; it is given back only when none ran.
        if (machine == nullptr && heldMachines[(size_t) workingSlot] != nullptr)
            scripts.putMachine (workingSlot, heldMachines[(size_t) workingSlot]);
    }

    scripts.rebuildMachineList();
    panicButton.reset();
}

void MidiMachineMode::patchChanged()
{
    claimsSlots = false;
    heldMachines = {};
}

juce::File MidiMachineMode::createNewScript()
{
    const auto script = getScriptsFolder().getNonexistentChildFile (newScriptPrefix, scriptSuffix, true);
    juce::String error;

    if (! ScriptFiles::save (script, templateText(), error))
    {
        showOutput ("Could not create " + script.getFileName() + ": " + error);
        return {};
    }

    selectScript (script);
    return script;
}

bool MidiMachineMode::getNextOutputLine (juce::String& line)
{
    return UiContext::Scripts::popConsoleLine (machine.get(), line);
}

void MidiMachineMode::loadScript (const juce::File& script, const juce::String& name, const juce::String&,
                                  const juce::String&)
{
    juce::String error, description, link;
    machine = UiContext::Scripts::makeMachine (script, getScriptsFolder(), error, description, link);
    scripts.putMachine (workingSlot, machine);
    setProcessor (machine);

    if (machine != nullptr)
        LuaEditorAbstractMode::loadScript (script, name, description, link);

    showOutput (machine != nullptr ? juce::String ("Running...") : "Line " + error);
}

void MidiMachineMode::buttonClicked (juce::Button* button)
{
    if (button == panicButton.get())
    {
        scripts.allNotesOff();
        return;
    }

    LuaEditorAbstractMode::buttonClicked (button);
}

bool MidiMachineMode::hasHelp()
{
    return true;
}

HelpComponent* MidiMachineMode::showHelp (int pageIndex)
{
    juce::Array<int> pageIds;
    const std::pair<int, juce::Component*> areas[] = {
        { 79, &getInterfaceButton() }, { 80, &getScriptButton() }, { 81, &getApplyButton() },
        { 82, panicButton.get() },     { 83, &getNewButton() },    { 84, &getRenameButton() },
        { 85, &getDeleteButton() },    { 87, &getScriptList() },   { 86, &getCodeEditor() },
        { 88, &getOutputPane() },      { 89, &getKeyboard() },
    };

    for (const auto& [pageId, target] : areas)
        addHelpArea (pageId, pageIds, target);

    getScriptButton().setToggleState (true, juce::sendNotificationSync);

    const int width = main.getWidth() * 2 / 3; // the desktop layout's share of the window
    auto* help = new HelpComponent (getStyle(), *this, width, pageIds, getHelpAreas(), pageIndex, machineHelpLayoutMode,
                                    HelpWords { PELVANORE_PRODUCT_NAME, {} });
    help->showPage();
    return help;
}

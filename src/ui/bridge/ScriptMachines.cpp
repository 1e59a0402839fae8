// The script editor page's MIDI machines: the Lua loader behind UiContext::Scripts, shared by the
// controller's collaborator and the tests' fakes.

#include "midimachines/lua/FirstErrorRing.h"
#include "midimachines/lua/ScriptLoader.h"
#include "ui/bridge/UiContext.h"

VSTHostProcessor::Ptr UiContext::Scripts::makeMachine (const juce::File& script, const juce::File& scriptsFolder,
                                                       juce::String& error, juce::String& description,
                                                       juce::String& link)
{
    auto machine = createLuaMidiProcessor (script, scriptsFolder, error);

    if (machine == nullptr)
    {
        if (error.isEmpty())
            error = "0: " + script.getFileName() + " is not a script";

        return nullptr;
    }

    description = machine->getTypeName();
    link = machine->getLink();
    return VSTHostProcessor::Ptr (machine.get());
}

bool UiContext::Scripts::popConsoleLine (VSTHostProcessor* machine, juce::String& line)
{
    auto* scriptMachine = dynamic_cast<LuaMidiProcessor*> (machine);
    auto* api = scriptMachine != nullptr ? scriptMachine->getAPI() : nullptr;

    if (api == nullptr || ! api->popConsoleLine (line))
        return false;

    // Lua names the place of an error by the script's text; the console names the script. The
    // line is shown text already (ScriptText::toDisplayString()).
    if (const auto placed = FirstErrorRing::splitErrorPlace (line.toStdString()))
        line = "Script \"" + scriptMachine->getName() + "\", line " + juce::String (placed->first) + ": "
               + juce::String::fromUTF8 (placed->second.data(), (int) placed->second.size());

    return true;
}

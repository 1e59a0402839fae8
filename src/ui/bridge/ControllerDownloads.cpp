#include "ui/bridge/ControllerDownloads.h"

#include "engine/CorvellaInterface.h"
#include "engine/Platform.h"

ControllerDownloads::ControllerDownloads (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

juce::String ControllerDownloads::getMachineIdentifier()
{
    return LinuxPlatform::findMachineIdentifier();
}

void ControllerDownloads::setInstrumentsSetting (const juce::String& text)
{
    controller.setInstrumentsSetting (text);
}

void ControllerDownloads::sampleBankInstalled()
{
    controller.rebuildModuleLists();

    // The patch is loaded again only to find its instrument now; what it still misses is shown
    // by whoever offered the download.
    juce::String missing;
    controller.loadPatch (controller.getCurrentPatchName(), missing);
}

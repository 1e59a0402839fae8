#include "ui/bridge/UiContext.h"

#include "engine/CorvellaInterface.h"
#include "model/SlotEditorWindow.h"
#include "platform/DesktopLauncher.h"
#include "ui/bridge/ControllerDownloads.h"
#include "ui/bridge/ControllerHost.h"
#include "ui/bridge/ControllerPatchFiles.h"
#include "ui/bridge/ControllerPlayer.h"
#include "ui/bridge/ControllerPlugins.h"
#include "ui/bridge/ControllerRack.h"
#include "ui/bridge/ControllerScripts.h"
#include "ui/bridge/ControllerSession.h"
#include "ui/bridge/PatchFiles.h"
#include "ui/bridge/ResponseCaptureWatch.h"

namespace
{
/** DesktopLauncher's checked calls. */
class SystemLauncher : public UiContext::Launcher
{
public:
    bool openWebPage (const juce::URL& url) override { return DesktopLauncher::openWebPage (url); }

    bool revealInFileManager (const juce::File& fileOrFolder) override
    {
        return DesktopLauncher::revealInFileManager (fileOrFolder);
    }
};

/** A rack of empty slots and no description: what a context without a rack of its own shows. */
class EmptyRack : public UiContext::Rack
{
public:
    SlotEditorHolder* getSlot (int) override { return nullptr; }
    juce::String getPatchDescription() override { return {}; }
    void setPatchDescription (const juce::String&) override {}
    void showModuleWindow (int, SlotEditorWindowFactory*) override {}
    juce::String loadModule (int, const juce::String&) override { return "There is no rack"; }
};

UiContext::Rack& emptyRack()
{
    static EmptyRack rack;
    return rack;
}

/** A player that hears nothing: what a context without a player of its own shows. */
class SilentPlayer : public UiContext::Player
{
public:
    Tuning getTuning() override { return tuning; }
    void setTuning (const Tuning& newTuning) override { tuning = newTuning; }
    float getInputPeak() override { return 0.0f; }
    int getRecognisedNoteCount() override { return 0; }
    bool copyRecognitionFrame (TarvexFrame&) override { return false; }
    float computeVelocity (int, float) override { return 0.0f; }
    float getVelocityToneFactor (int) override { return 1.0f; }
    bool copyOutputLevels (OutputLevels&) override { return false; }

private:
    Tuning tuning;
};

UiContext::Player& silentPlayer()
{
    static SilentPlayer player;
    return player;
}

/** A host that has not prepared the plug-in and has no names. */
class UnpreparedHost : public UiContext::Host
{
public:
    Audio getAudio() override { return {}; }
    float getCpuLoad (bool) override { return 0.0f; }
    juce::String getHostName() override { return {}; }
    juce::String getProductName() override { return {}; }
    juce::String getInstanceName() override { return {}; }
    bool isReleaseBuild() override { return true; }
    juce::String makeVersionText (const juce::String& version) override { return version; }
    MidiOutput getMidiOutput() override { return {}; }
    void setMidiInputChannel (int) override {}
    int getMidiInputChannel() override { return 0; }
};

UiContext::Host& unpreparedHost()
{
    static UnpreparedHost host;
    return host;
}
} // namespace

UiContext::Launcher& UiContext::desktopLauncher()
{
    static SystemLauncher launcher;
    return launcher;
}

UiContext::UiContext (UiStyle& styleToUse, juce::PropertySet& settingsToUse, UserFolderFinder userFoldersToUse,
                      ControlStore& controlsToUse, PatchLibrary& patchesToUse, MidiLearn& midiLearnToUse,
                      ModuleCatalogue& catalogueToUse, Launcher& launcherToUse, Session& sessionToUse)
    : style (styleToUse),
      settings (settingsToUse),
      userFolders (std::move (userFoldersToUse)),
      controls (controlsToUse),
      patches (patchesToUse),
      midiLearn (midiLearnToUse),
      catalogue (catalogueToUse),
      launcher (launcherToUse),
      session (&sessionToUse),
      rack (&emptyRack()),
      player (&silentPlayer()),
      host (&unpreparedHost()),
      captureWatch (std::make_shared<ResponseCaptureWatch>())
{
}

UiContext UiContext::fromController (CorvellaInterface& controller, ControllerHeartbeat* heartbeat)
{
    auto* controllerStyle = controller.getStyle();
    auto* controllerSettings = controller.getSettings();
    jassert (controllerStyle != nullptr && controllerSettings != nullptr);

    auto session = std::make_shared<ControllerSession> (controller, heartbeat);

    UiContext context (
        *controllerStyle, *controllerSettings,
        [&controller] (const juce::String& name) { return controller.getUserFolder (name); },
        controller.getControlStore(), controller.getPatchLibrary(), controller.getMidiLearn(),
        controller.getCatalogue(), desktopLauncher(), *session);
    context.ownedSession = std::move (session);

    auto rack = std::make_shared<ControllerRack> (controller);
    context.setRack (*rack);
    context.ownedRack = std::move (rack);
    auto player = std::make_shared<ControllerPlayer> (controller);
    context.setPlayer (*player);
    context.ownedPlayer = std::move (player);

    auto host = std::make_shared<ControllerHost> (controller);
    context.setHost (*host);
    context.ownedHost = std::move (host);
    context.setDisplayFrameSource (controller.getEngine());
    context.ownedPlugins = std::make_shared<ControllerPlugins> (controller);
    context.plugins = context.ownedPlugins.get();
    context.ownedScripts = std::make_shared<ControllerScripts> (controller);
    context.scripts = context.ownedScripts.get();
    context.ownedDownloads = std::make_shared<ControllerDownloads> (controller);
    context.downloads = context.ownedDownloads.get();
    context.ownedPatchFiles = std::make_shared<ControllerPatchFiles> (controller);
    context.patchFiles = context.ownedPatchFiles.get();
    return context;
}

juce::File UiContext::getUserFolder (const juce::String& name) const
{
    return userFolders ? userFolders (name) : juce::File();
}

bool UiContext::Rack::replaceModule (int, VSTHostProcessor::Ptr)
{
    return false;
}

VSTHostProcessor::Ptr UiContext::Rack::getModule (int slot)
{
    auto* holder = getSlot (slot);
    return holder != nullptr ? holder->getInstance() : nullptr;
}

#include "ui/bridge/UiContext.h"

#include "engine/CorvellaInterface.h"
#include "platform/DesktopLauncher.h"
#include "ui/bridge/ControllerPlugins.h"
#include "ui/bridge/ControllerSession.h"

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
      session (&sessionToUse)
{
}

UiContext UiContext::fromController (CorvellaInterface& controller)
{
    auto* controllerStyle = controller.getStyle();
    auto* controllerSettings = controller.getSettings();
    jassert (controllerStyle != nullptr && controllerSettings != nullptr);

    auto session = std::make_shared<ControllerSession> (controller);

    UiContext context (
        *controllerStyle, *controllerSettings,
        [&controller] (const juce::String& name) { return controller.getUserFolder (name); },
        controller.getControlStore(), controller.getPatchLibrary(), controller.getMidiLearn(),
        controller.getCatalogue(), desktopLauncher(), *session);
    context.ownedSession = std::move (session);
    context.setDisplayFrameSource (controller.getEngine());
    context.ownedPlugins = std::make_shared<ControllerPlugins> (controller);
    context.plugins = context.ownedPlugins.get();
    return context;
}

juce::File UiContext::getUserFolder (const juce::String& name) const
{
    return userFolders ? userFolders (name) : juce::File();
}

#pragma once

// The plug-in browser's collaborator (UiContext::Plugins) over the controller of one plug-in
// instance: its recognition switch, the catalogue's readers run into one list for the browser,
// scans by the plug-in scanner, the plug-in cache, the sound folder setters, the standalone
// edition's path (StandaloneLocator), and the add of one file (OneFileAdd), watched on a timer of
// its own so that the program answers while the add's child runs. Made by
// UiContext::fromController(); the controller must outlive it. An add still running when it goes
// is stopped (its child killed).
//
// Message thread only.

#include "engine/StandaloneLocator.h"
#include "rack/scanner/OneFileAdd.h"
#include "ui/bridge/Plugins.h"
#include "ui/bridge/UiContext.h"

class CorvellaInterface;

class ControllerPlugins : public UiContext::Plugins,
                          private juce::Timer
{
public:
    explicit ControllerPlugins (CorvellaInterface& controller);
    ~ControllerPlugins() override;

    std::unique_ptr<Scan> makeScan() override;
    void stopRecognition() override;
    void startRecognition() override;
    juce::Array<juce::PluginDescription> listEntries() override;
    void rebuildModuleLists() override;
    void setSoundFolder (SoundFolder which, const juce::String& path) override;
    bool getStandalonePath (juce::String& path) override;
    bool acceptStandalone (const juce::File& chosen, juce::String& path) override;
    void clearPluginCache() override;
    bool startPluginFileAdd (const juce::File& fileOrBundle, std::function<void (const FileAdd&)> done) override;
    bool isAddingPluginFile() const override;
    int getFileAddTimeLimitMs() const override;

private:
    /** Watches the running add; tells its outcome once it has ended. */
    void timerCallback() override;
    void finishAdd();

    CorvellaInterface& controller;
    StandaloneLocator standalone;
    std::unique_ptr<OneFileAdd> fileAdd;
    std::function<void (const FileAdd&)> fileAddDone;
};

#pragma once

// The plug-in browser's collaborator (UiContext::Plugins) over the controller of one plug-in
// instance: its recognition switch, the catalogue's readers run into one list for the browser,
// scans by the plug-in scanner, the plug-in cache, the sound folder setters, and the standalone
// edition's path (StandaloneLocator). Made by UiContext::fromController(); the controller must
// outlive it.
//
// Message thread only.

#include "engine/StandaloneLocator.h"
#include "ui/bridge/Plugins.h"
#include "ui/bridge/UiContext.h"

class CorvellaInterface;

class ControllerPlugins : public UiContext::Plugins
{
public:
    explicit ControllerPlugins (CorvellaInterface& controller);

    std::unique_ptr<Scan> makeScan() override;
    void stopRecognition() override;
    void startRecognition() override;
    juce::Array<juce::PluginDescription> listEntries() override;
    void rebuildModuleLists() override;
    void setSoundFolder (SoundFolder which, const juce::String& path) override;
    bool getStandalonePath (juce::String& path) override;
    bool acceptStandalone (const juce::File& chosen, juce::String& path) override;
    void clearPluginCache() override;
    juce::StringArray addPluginFile (const juce::File& fileOrBundle, juce::StringArray& refusals,
                                     int& alreadyListed) override;

private:
    CorvellaInterface& controller;
    StandaloneLocator standalone;
};

#include "ui/bridge/ControllerPlugins.h"

#include "engine/CorvellaInterface.h"
#include "engine/TarvexEngine.h"
#include "rack/BuiltInModules.h"
#include "rack/ModuleCatalogue.h"
#include "rack/ModuleRegistry.h"
#include "rack/PluginDisplayName.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/PluginScanner.h"
#include "rack/scanner/SinglePluginFile.h"

#include <array>

namespace
{
class ScannerScan : public UiContext::Plugins::Scan
{
public:
    juce::String start (const juce::String& standalonePath) override { return scanner.startScan (standalonePath); }
    bool isScanning() const override { return scanner.isScanning(); }
    bool popConsoleLine (juce::String& line) override { return scanner.popConsoleLine (line); }

private:
    PluginScanner scanner;
};

/** Collects what the browser's catalogue steps add, whatever the list. */
class CollectingTarget : public ModuleCatalogue::Target
{
public:
    ModuleList& getList (ModuleCatalogue::List list) override { return lists[(size_t) list]; }

    juce::Array<juce::PluginDescription> collect() const
    {
        juce::Array<juce::PluginDescription> entries;

        for (const auto& list : lists)
            entries.addArray (list.getTypes());

        return entries;
    }

private:
    std::array<ModuleList, ModuleCatalogue::numLists> lists;
};
} // namespace

ControllerPlugins::ControllerPlugins (CorvellaInterface& controllerToUse)
    : controller (controllerToUse),
      standalone (*controllerToUse.getSettings(), {},
                  controllerToUse.isStandalone() ? juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                                 : juce::File())
{
}

std::unique_ptr<UiContext::Plugins::Scan> ControllerPlugins::makeScan()
{
    return std::make_unique<ScannerScan>();
}

void ControllerPlugins::stopRecognition()
{
    controller.stopRecognition();
}

void ControllerPlugins::startRecognition()
{
    controller.startRecognition();
}

juce::Array<juce::PluginDescription> ControllerPlugins::listEntries()
{
    using Step = ModuleRegistry::CatalogueStep;

    auto context = controller.getEngine()->makeModuleContext();
    context.log = [this] (const juce::String& text) { controller.writeLog (text); };
    context.setting = [this] (const juce::String& key) { return controller.getSettings()->getValue (key); };

    CollectingTarget target;

    for (auto step : { Step::hostedPlugins, Step::sfzBanks, Step::midiMachines, Step::midiMachineScripts,
                       Step::cabinetFiles, Step::reverbFiles })
        getModuleRegistry().runCatalogueStep (step, target, context);

    return target.collect();
}

void ControllerPlugins::rebuildModuleLists()
{
    controller.rebuildModuleLists();
}

void ControllerPlugins::setSoundFolder (SoundFolder which, const juce::String& path)
{
    switch (which)
    {
        case SoundFolder::sfz:
            controller.setSfzFolder (path);
            break;
        case SoundFolder::cabinets:
            controller.setCabinetFolder (path);
            break;
        case SoundFolder::reverbs:
            controller.setReverbFolder (path);
            break;
    }
}

bool ControllerPlugins::getStandalonePath (juce::String& path)
{
    return standalone.getStandalonePath (path);
}

bool ControllerPlugins::acceptStandalone (const juce::File& chosen, juce::String& path)
{
    return standalone.acceptChosen (chosen, path);
}

void ControllerPlugins::clearPluginCache()
{
    PluginCache::getFolder().deleteRecursively();
}

juce::StringArray ControllerPlugins::addPluginFile (const juce::File& fileOrBundle, juce::StringArray& refusals,
                                                    int& alreadyListed)
{
    // A VST3 bundle in this process, as the user asked for this one file; an LV2 bundle through the
    // standalone edition (the browser has made sure there is one).
    juce::String standalonePath;
    standalone.getStandalonePath (standalonePath);
    juce::Array<juce::PluginDescription> added;
    juce::StringArray known;
    SinglePluginFile::addToCache (fileOrBundle, PluginCache::getFolder(), standalonePath,
                                  SinglePluginFile::childTimeoutMs, &added, &refusals, &known);
    alreadyListed = known.size();

    if (! known.isEmpty())
        controller.writeLog ("Scan one file: " + juce::String (known.size())
                             + " plug-in(s) of the bundle are in the plug-in folders and keep their entries: "
                             + known.joinIntoString (", "));

    juce::StringArray names;

    for (const auto& description : added)
    {
        names.add (pluginDisplayName (description));
        controller.writeLog ("Scan one file: added " + names[names.size() - 1] + ", " + description.fileOrIdentifier);
    }

    for (const auto& refusal : refusals)
        controller.writeLog ("Scan one file: could not add " + refusal);

    return names;
}

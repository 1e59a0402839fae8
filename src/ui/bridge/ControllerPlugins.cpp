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

ControllerPlugins::~ControllerPlugins()
{
    stopTimer();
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

bool ControllerPlugins::startPluginFileAdd (const juce::File& fileOrBundle, std::function<void (const FileAdd&)> done)
{
    if (fileAdd != nullptr)
        return false;

    // Examined by the standalone edition in a child (the browser has made sure there is one).
    juce::String standalonePath;
    standalone.getStandalonePath (standalonePath);
    controller.writeLog ("Scan one file: examining " + fileOrBundle.getFullPathName());
    fileAdd = std::make_unique<OneFileAdd> (
        OneFileAdd::Request { fileOrBundle, PluginCache::getFolder(), standalonePath, getFileAddTimeLimitMs() });
    fileAddDone = std::move (done);
    fileAdd->start();
    // Told on a tick, never within this call, even when the add needed no child.
    startTimer (OneFileAdd::pollIntervalMs);
    return true;
}

bool ControllerPlugins::isAddingPluginFile() const
{
    return fileAdd != nullptr;
}

int ControllerPlugins::getFileAddTimeLimitMs() const
{
    return SinglePluginFile::childTimeoutMs;
}

void ControllerPlugins::timerCallback()
{
    if (fileAdd == nullptr || fileAdd->update())
        finishAdd();
}

void ControllerPlugins::finishAdd()
{
    stopTimer();

    if (fileAdd == nullptr)
        return;

    const auto add = std::move (fileAdd);
    const auto done = std::move (fileAddDone);
    fileAddDone = nullptr;
    const auto& result = add->getResult();
    FileAdd outcome;
    outcome.refusals = result.refused;
    outcome.alreadyListed = result.alreadyKnown.size();

    if (! result.alreadyKnown.isEmpty())
        controller.writeLog ("Scan one file: " + juce::String (result.alreadyKnown.size())
                             + " plug-in(s) of the bundle are in the plug-in folders and keep their entries: "
                             + result.alreadyKnown.joinIntoString (", "));

    for (const auto& description : result.added)
    {
        outcome.added.add (pluginDisplayName (description));
        controller.writeLog ("Scan one file: added " + outcome.added[outcome.added.size() - 1] + ", "
                             + description.fileOrIdentifier);
    }

    for (const auto& refusal : result.refused)
        controller.writeLog ("Scan one file: could not add " + refusal);

    if (! outcome.added.isEmpty())
        controller.rebuildModuleLists();

    if (done)
        done (outcome);
}

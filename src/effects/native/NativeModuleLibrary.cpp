/*
 * Keeps one shared library per file path in a process-wide registry guarded by a single mutex.
 * open() answers from the registry or loads the file, fills the entry table and registers the
 * result; effects then share it through Ptr. A fault is first only a mark on the library, and the
 * destructor of the last Ptr turns that mark into a lasting quarantine. Until then the path is not
 * in the quarantine set, so callers have to look at both the set and the open library. The call
 * watcher and the crash record live in the same registry.
 */
#include "effects/native/NativeModuleLibrary.h"

#include "platform/FaultGuard.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace
{
/** The libraries open now and the files quarantined, by full path. */
struct Registry
{
    // Held for each access to the members below. It is not recursive, so code holding it must not
    // call a function that takes it again.
    std::mutex lock;
    // Weak, so that the registry alone never keeps a library loaded: the last effect to let go of
    // its Ptr ends it.
    std::map<juce::String, std::weak_ptr<NativeModuleLibrary>> open;
    std::set<juce::String> quarantined;
    std::vector<std::unique_ptr<NativeHostValues>> keptCells; // the cells of quarantined libraries
    NativeModuleLibrary::CallWatcher watcher;
    NativeModuleLibrary::CrashRecord crashRecord;
};

Registry& getRegistry()
{
    static Registry registry;
    return registry;
}

template <typename Function>
void assign (Function& slot, void* address) noexcept
{
    slot = reinterpret_cast<Function> (address);
}

NativeModuleTable lookUpTable (const NativeLibrary& library)
{
    NativeModuleTable table;

    // The index serves both as position in nativeEntryNames and as NativeEntry value, so the two
    // must keep the same order. The switch has no default: an entry added without a case here
    // would be looked up and its address dropped.
    for (int i = 0; i < numNativeEntries; ++i)
    {
        void* address = library.findSymbol (nativeEntryNames[i]);

        switch ((NativeEntry) i)
        {
            case NativeEntry::construct:
                assign (table.construct, address);
                break;
            case NativeEntry::prepare:
                assign (table.prepare, address);
                break;
            case NativeEntry::generateWaveform:
                assign (table.generateWaveform, address);
                break;
            case NativeEntry::loadSampleBank:
                assign (table.loadSampleBank, address);
                break;
            case NativeEntry::processFrame:
                assign (table.processFrame, address);
                break;
            case NativeEntry::processSample:
                assign (table.processSample, address);
                break;
            case NativeEntry::processEq:
                assign (table.processEq, address);
                break;
            case NativeEntry::processVoice:
                assign (table.processVoice, address);
                break;
            case NativeEntry::processTransient:
                assign (table.processTransient, address);
                break;
            case NativeEntry::processResynth:
                assign (table.processResynth, address);
                break;
            case NativeEntry::processResynth2:
                assign (table.processResynth2, address);
                break;
            case NativeEntry::getParameterName:
                assign (table.getParameterName, address);
                break;
            case NativeEntry::getParameterValue:
                assign (table.getParameterValue, address);
                break;
            case NativeEntry::getParameterText:
                assign (table.getParameterText, address);
                break;
            case NativeEntry::setParameterValue:
                assign (table.setParameterValue, address);
                break;
            case NativeEntry::getNumPrograms:
                assign (table.getNumPrograms, address);
                break;
            case NativeEntry::getProgramName:
                assign (table.getProgramName, address);
                break;
            case NativeEntry::setCurrentProgram:
                assign (table.setCurrentProgram, address);
                break;
            case NativeEntry::getEditorWidth:
                assign (table.getEditorWidth, address);
                break;
            case NativeEntry::createEditor:
                assign (table.createEditor, address);
                break;
            case NativeEntry::paint:
                assign (table.paint, address);
                break;
        }
    }

    return table;
}

juce::String quarantineMessage (const juce::File& file)
{
    return file.getFileName() + " crashed earlier and stays unloaded until the program restarts";
}
} // namespace

NativeModuleLibrary::Ptr NativeModuleLibrary::open (const juce::File& file, juce::String& errorMessage)
{
    auto& registry = getRegistry();
    const auto path = file.getFullPathName();

    {
        const std::lock_guard<std::mutex> lock (registry.lock);

        // Holds only libraries already destroyed after a fault; one that faulted but is still in
        // use is caught by the hasFaulted() test below.
        if (registry.quarantined.count (path) > 0)
        {
            errorMessage = quarantineMessage (file);
            return nullptr;
        }

        if (const auto found = registry.open.find (path); found != registry.open.end())
        {
            if (auto library = found->second.lock())
            {
                if (! library->hasFaulted())
                    return library;

                errorMessage = quarantineMessage (file);
                return nullptr;
            }
        }
    }

    // Faults of the module's calls from now on are contained, whoever installed a handler since.
    FaultGuard::install();

    // Loaded with the registry unlocked, so a watchCall() on another thread does not wait for the
    // loader.
    auto library = NativeLibrary::open (file, errorMessage);

    if (library == nullptr)
        return nullptr;

    const auto table = lookUpTable (*library);
    Ptr shared (new NativeModuleLibrary (std::move (library), table));

    const std::lock_guard<std::mutex> lock (registry.lock);

    if (registry.crashRecord.descriptor >= 0 && registry.crashRecord.lineFor)
    {
        // The order matters: the epitaph points into epitaphLine, so the line must have its final
        // text before its address is taken and must not change afterwards. Without a record the
        // descriptor stays negative and getEpitaph() answers null.
        shared->epitaphLine = registry.crashRecord.lineFor (file);
        shared->epitaph.descriptor = registry.crashRecord.descriptor;
        shared->epitaph.text = shared->epitaphLine.data();
        shared->epitaph.length = shared->epitaphLine.size();
    }

    registry.open[path] = shared;
    return shared;
}

bool NativeModuleLibrary::isQuarantined (const juce::File& file)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> lock (registry.lock);

    if (registry.quarantined.count (file.getFullPathName()) > 0)
        return true;

    // A faulted library that effects still hold is not in the set yet, so its own mark is asked.
    const auto found = registry.open.find (file.getFullPathName());
    const auto library = found != registry.open.end() ? found->second.lock() : nullptr;
    return library != nullptr && library->hasFaulted();
}

NativeModuleLibrary::NativeModuleLibrary (std::unique_ptr<NativeLibrary> openLibrary, const NativeModuleTable& entries)
    : library (std::move (openLibrary)),
      table (entries)
{
}

NativeModuleLibrary::~NativeModuleLibrary()
{
    auto& registry = getRegistry();
    const auto path = library->getFile().getFullPathName();
    const std::lock_guard<std::mutex> lock (registry.lock);

    // The weak entry of this library has expired by now. If open() has meanwhile registered a new
    // library under the same path, the entry is alive and must stay.
    if (const auto found = registry.open.find (path); found != registry.open.end() && found->second.expired())
        registry.open.erase (found);

    if (hasFaulted())
    {
        // Its code may still be referenced (threads it started, pointers it kept): the library and
        // every cell it was given stay for the rest of the run.
        registry.quarantined.insert (path);
        library->keepLoaded();

        // Moving the owners leaves the cells at their addresses, so pointers the module kept
        // remain valid.
        for (auto& values : hostValues)
            registry.keptCells.push_back (std::move (values));
    }
}

void NativeModuleLibrary::markFaulted (int signal) noexcept
{
    // Only the change from 0 succeeds, so the first fault wins: after markFaulted (11),
    // markFaulted (6) leaves 11. A signal of 0 is stored as -1, because 0 would read as no fault.
    int expected = 0;
    faultSignal.compare_exchange_strong (expected, signal != 0 ? signal : -1, std::memory_order_acq_rel);
}

NativeHostValues* NativeModuleLibrary::takeHostValues()
{
    // Each set is allocated on its own, so growth of the vector moves the owners and not the cells
    // handed out earlier. The returned pointer does not own them.
    hostValues.push_back (std::make_unique<NativeHostValues>());
    return hostValues.back().get();
}

void NativeModuleLibrary::releaseHostValues (NativeHostValues* values, bool givenToModule)
{
    if (givenToModule || values == nullptr)
        return;

    // Found by address; a pointer this library does not own, or has already freed, matches nothing
    // and is ignored.
    const auto found = std::find_if (hostValues.begin(), hostValues.end(),
                                     [values] (const auto& owned) { return owned.get() == values; });

    if (found != hostValues.end())
        hostValues.erase (found);
}

void NativeModuleLibrary::setCallWatcher (CallWatcher watcher)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> lock (registry.lock);
    registry.watcher = std::move (watcher);
}

void NativeModuleLibrary::setCrashRecord (CrashRecord record)
{
    auto& registry = getRegistry();
    const std::lock_guard<std::mutex> lock (registry.lock);
    registry.crashRecord = std::move (record);
}

void NativeModuleLibrary::watchCall (const juce::File& module, bool starting)
{
    CallWatcher watcher;

    {
        auto& registry = getRegistry();
        const std::lock_guard<std::mutex> lock (registry.lock);
        // Copied under the lock and called after it is released, so a watcher may use this class
        // itself, and a slow one holds up no other user of the registry. A watcher replaced in
        // between can still receive this one call.
        watcher = registry.watcher;
    }

    if (watcher)
        watcher (module, starting);
}

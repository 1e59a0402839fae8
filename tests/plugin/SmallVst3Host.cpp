/*
 * Loads a VST3 module with dlopen and keeps the audio-effect components made from it in a list,
 * oldest first. Making a component loads the module when needed, and freeing the last one unloads
 * it, so the next make starts from a fresh load. The module, its factory and the list are shared
 * between the calls without a lock here, so calls must not overlap.
 */
#include "SmallVst3Host.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace
{
using Steinberg::IPluginFactory;
using Steinberg::Vst::IComponent;

IPluginFactory* factoryOf (void* pointer)
{
    return static_cast<IPluginFactory*> (pointer);
}

IComponent* componentOf (void* pointer)
{
    // Valid only because createInstance was asked for IComponent_iid, so the untyped pointer is
    // exactly that interface.
    return static_cast<IComponent*> (pointer);
}
} // namespace

SmallVst3Host::SmallVst3Host (std::string path)
    : modulePath (std::move (path))
{
}

SmallVst3Host::~SmallVst3Host()
{
    while (free (false))
    {
    }
}

bool SmallVst3Host::load (std::string& error)
{
    module = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
    {
        error = "the VST3 module could not be loaded: " + std::string (dlerror());
        return false;
    }

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    auto entry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));

    // The tests run in order: the entry is called only once both symbols are found, and the
    // factory is fetched only after the entry succeeds.
    if (entry == nullptr || getFactory == nullptr || ! entry (module) || (factory = getFactory()) == nullptr)
    {
        error = "the VST3 module has no factory";
        unload();
        return false;
    }

    return true;
}

void SmallVst3Host::unload()
{
    // The factory's code lives in the module, so it is released before ModuleExit and dlclose.
    if (factory != nullptr)
        factoryOf (factory)->release();

    factory = nullptr;

    if (module == nullptr)
        return;

    if (auto exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
        exit();

    dlclose (module);
    module = nullptr;
}

bool SmallVst3Host::make (std::string& error)
{
    if (module == nullptr && ! load (error))
        return false;

    auto* pluginFactory = factoryOf (factory);

    for (Steinberg::int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        if (pluginFactory->getClassInfo (i, &info) != Steinberg::kResultOk
            || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        void* made = nullptr;

        if (pluginFactory->createInstance (info.cid, Steinberg::Vst::IComponent_iid, &made) != Steinberg::kResultOk
            || made == nullptr)
            break;

        if (componentOf (made)->initialize (nullptr) != Steinberg::kResultOk)
        {
            componentOf (made)->release();
            break;
        }

        instances.push_back (made);
        return true;
    }

    error = "the VST3 module made no audio effect";

    // A failed make keeps the module while earlier instances still run its code.
    if (instances.empty())
        unload();

    return false;
}

bool SmallVst3Host::free (bool oldest)
{
    if (instances.empty())
        return false;

    // The list is not empty here, so end() - 1 is the newest instance.
    const auto freed = oldest ? instances.begin() : instances.end() - 1;
    componentOf (*freed)->terminate();
    componentOf (*freed)->release();
    instances.erase (freed);

    if (instances.empty())
        unload();

    return true;
}

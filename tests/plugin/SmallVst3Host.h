#pragma once

// A minimal VST3 host for the step-driven test hosts, loading a module as hosts do: dlopen(),
// ModuleEntry() and the factory (GetPluginFactory); making instances of the module's first audio
// effect class (the factory's createInstance for IComponent, then initialize: the plug-in's
// processor is built there); freeing them (terminate, release), and unloading the module with its
// last instance (the factory released, ModuleExit(), dlclose()). It runs no audio.
//
// The host's own thread only.

#include <string>
#include <vector>

class SmallVst3Host
{
public:
    explicit SmallVst3Host (std::string modulePath);
    ~SmallVst3Host();

    SmallVst3Host (const SmallVst3Host&) = delete;
    SmallVst3Host& operator= (const SmallVst3Host&) = delete;

    /** Makes an instance, loading the module first when it is not loaded; false with error set
        when it could not. */
    bool make (std::string& error);

    /** Frees the newest instance (or the oldest), unloading the module with the last one; false
        when there is none. */
    bool free (bool oldest);

    int numInstances() const { return (int) instances.size(); }
    const std::string& getModulePath() const { return modulePath; }

private:
    bool load (std::string& error);
    void unload();

    std::string modulePath;
    void* module = nullptr;
    void* factory = nullptr;      // Steinberg::IPluginFactory*
    std::vector<void*> instances; // Steinberg::Vst::IComponent*
};

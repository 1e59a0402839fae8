#include "engine/PluginManager.h"

#include "engine/TarvexEngine.h"
#include "rack/ModuleStateText.h"

#include <juce_events/juce_events.h>

namespace
{
PluginManager::WindowFactory* defaultWindowFactory = nullptr;
} // namespace

PluginManager::PluginManager() = default;

PluginManager::~PluginManager()
{
    releaseInstance();
    fadeBuffer.setSize (0, 0);
    fadingInstance.clear();
    instance.clear();
}

//==============================================================================
juce::String PluginManager::loadModule (TarvexEngine& engine, const juce::PluginDescription& description,
                                        const juce::String& stateText, int pitchBendRange)
{
    const auto name = description.name.isNotEmpty() ? description.name : description.fileOrIdentifier;
    const auto log = [&engine] (const juce::String& text) { engine.makeModuleContext().writeLog (text); };

    // The text is checked before anything is decoded: a damaged one counts as no state at all.
    juce::MemoryBlock state;
    bool hasState = false;

    if (juce::String damage; stateText.isNotEmpty())
    {
        hasState = ModuleStateText::decode (stateText, state, damage);

        if (! hasState)
            log ("The saved state of " + name + " is damaged (" + damage + "): it starts with its defaults");
    }

    juce::String errorMessage;
    auto module = engine.createProcessor (description, hasState, errorMessage);

    if (errorMessage.isNotEmpty())
        return errorMessage;

    if (module == nullptr)
        return "Plugin could not be loaded";

    if (hasState)
    {
        const auto remake = [&engine, &description] {
            juce::String ignored;
            return engine.createProcessor (description, false, ignored);
        };
        module = ModuleStateText::apply (std::move (module), state, name, remake, log);
    }

    if (module == nullptr)
        return "Plugin could not be loaded";

    // The module is made even when a file it names cannot be read: say why it stays silent.
    if (const auto loadError = module->getLoadError(); loadError.isNotEmpty())
        engine.makeModuleContext().writeLog (loadError);

    engine.prepareModule (*module);
    setInstance (module, pitchBendRange);
    return {};
}

VSTHostProcessor::Ptr PluginManager::setInstance (VSTHostProcessor::Ptr module, int pitchBendRange)
{
    if (module == nullptr)
    {
        jassertfalse; // a slot takes a module; use releaseInstance() to empty it
        return nullptr;
    }

    if (hasInstance())
        releaseInstance();

    // Written before the module is published, so the render thread sees them with it.
    module->pitchBendRange = pitchBendRange;
    module->pitchBendRangeFlag = false;

    instance.set (module);

    // After it is published: a change of the mode from then on reaches it through the slot.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    module->setRenderingOffline (renderingOffline.load());
    return module;
}

void PluginManager::setRenderingOffline (bool offline) noexcept
{
    renderingOffline.store (offline);

    if (const auto module = instance.get())
        module->setRenderingOffline (offline);
}

void PluginManager::releaseInstance()
{
    closeEditor();

    auto module = instance.get();

    if (module == nullptr)
        return;

    // The fading module is published before the slot empties: a block that still sees the module
    // in the slot skips the fade (it is the same module), and a block that sees the slot empty
    // finds the fade waiting.
    fadingInstance.set (new FadingModule (module));
    instance.clear();
}

bool PluginManager::hasInstance() const
{
    return ! instance.isEmpty();
}

VSTHostProcessor::Ptr PluginManager::getInstance() const
{
    return instance.get();
}

void PluginManager::releasePending()
{
    instance.releasePending();
    fadingInstance.releasePending();

    // What the modules themselves replaced goes on the same tick.
    if (const auto module = instance.get())
        module->releaseRetired();

    if (const auto fading = fadingInstance.get())
        fading->module->releaseRetired();
}

//==============================================================================
void PluginManager::prepare (int maxChannels, int maxBlockSize)
{
    fadeCapacityChannels = juce::jmax (0, maxChannels);
    fadeCapacitySamples = juce::jmax (0, maxBlockSize);
    fadeBuffer.setSize (fadeCapacityChannels, fadeCapacitySamples);
    fadeBuffer.clear();
}

bool PluginManager::process (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int position,
                             int sampleRate, TarvexFrame* frame)
{
    // The slot's module first, then the fading one: releaseInstance() publishes them in the
    // opposite order.
    const auto module = instance.get();
    const auto fading = fadingInstance.get();

    bool result = false;

    if (module != nullptr)
        result = module->processWrapper (input, output, position, sampleRate, frame);

    if (fading != nullptr && ! fading->done.load() && fading->module != module)
    {
        if (module == nullptr)
            output.clear();

        const int numChannels = output.getNumChannels();
        const int numSamples = output.getNumSamples();

        if (numChannels <= fadeCapacityChannels && numSamples <= fadeCapacitySamples)
        {
            if (fadeBuffer.getNumChannels() != numChannels || fadeBuffer.getNumSamples() != numSamples)
                fadeBuffer.makeCopyOf (output, true);

            if (fading->module->processWrapper (input, fadeBuffer, position, sampleRate, frame))
            {
                if (numChannels > 0 && numSamples > 0 && ! fadeBuffer.hasBeenCleared())
                    fadeBuffer.applyGainRamp (0, numSamples, 1.0f, 0.0f); // 1, 1 - 1/L, ..., 1/L

                for (int c = 0; c < numChannels; ++c)
                    output.addFrom (c, 0, fadeBuffer, c, 0, numSamples);

                result = true;
            }
        }

        fading->done = true;
    }

    // The references go here; they are never the last ones (see RealtimeSwap).
    return result;
}

//==============================================================================
void PluginManager::showEditor (WindowFactory* factory)
{
    if (! hasInstance())
        return;

    if (window != nullptr && window->isOnScreen())
    {
        window->bringToFront();
        return;
    }

    if (factory == nullptr)
        factory = defaultWindowFactory;

    window.reset(); // a window that is no longer on screen records its place first

    if (factory != nullptr)
        window = factory->createWindow (*this);
}

void PluginManager::toggleEditor()
{
    if (window != nullptr)
        closeEditor();
    else
        showEditor (nullptr);
}

void PluginManager::closeEditor()
{
    if (window == nullptr)
        return;

    window.reset();

    // Messages for the editor just deleted may still be queued; the module stays alive behind
    // them. When this message arrives the reference goes and the holder drains its queue.
    juce::MessageManager::callAsync (
        [module = instance.get(), holder = juce::WeakReference<PluginManager> (this)]() mutable {
            module = nullptr;

            if (auto* h = holder.get())
                h->releasePending();
        });
}

void PluginManager::setWindowPosition (int x, int y) noexcept
{
    windowX = x;
    windowY = y;
}

void PluginManager::setDefaultWindowFactory (WindowFactory* factory) noexcept
{
    defaultWindowFactory = factory;
}

PluginManager::WindowFactory* PluginManager::getDefaultWindowFactory() noexcept
{
    return defaultWindowFactory;
}

#pragma once

// Holds the module of one rack slot of the player. The message thread puts a module into the
// slot, takes it out, hands out counted references to it and opens or closes its editor window;
// the render thread processes the slot. A module that leaves the slot is kept for one more block
// and faded out over that block, so that swapping modules does not click.
//
// Both references (the slot's module and the fading one) live in RealtimeSwaps: the render
// thread takes them without locking and never destroys a module; modules are destroyed on the
// message thread by releasePending(), which the holder calls itself whenever it changes the slot
// and which the owner calls from its regular message-thread tick.
//
// The editor window is made by the UI and reaches the holder only through the EditorWindow and
// WindowFactory interfaces below, so this engine class includes no UI code. The UI installs its
// standard window (a document window holding the module's own editor) with
// setDefaultWindowFactory(); without one, showEditor() without a factory opens nothing.
//
// Threads: process() on the render thread; prepare() on the message thread while no block is
// being processed; hasInstance() and getInstance() on any thread; everything else on the
// message thread.

#include "model/RealtimeSwap.h"
#include "model/SlotEditorWindow.h"
#include "model/VSTHostProcessor.h"

#include <atomic>
#include <memory>

class TarvexEngine;

class PluginManager : public SlotEditorHolder
{
public:
    /** The editor window and its factory (model/SlotEditorWindow.h). */
    using EditorWindow = SlotEditorWindow;
    using WindowFactory = SlotEditorWindowFactory;

    static constexpr int initialWindowX = 100;
    static constexpr int initialWindowY = 100;

    PluginManager();
    ~PluginManager() override;

    //==============================================================================
    /** Puts a module into the slot: a module already there is released first (and fades out),
        the module's pitchBendRange becomes `pitchBendRange` and its pitchBendRangeFlag is
        cleared. Answers a reference to the module. A null module is a caller error: the slot is
        left as it was and the answer is null. */
    virtual VSTHostProcessor::Ptr setInstance (VSTHostProcessor::Ptr module, int pitchBendRange);

    /** The slot loader: makes the described module through the engine's module factory, gives
        it its saved state (base-64 text of the state block, checked before it is decoded; empty
        for none; a damaged text or a state the module throws on leaves its defaults and a log
        line), prepares it at the
        engine's rate and puts it into the slot with the pitch-bend range. Everything happens on
        the message thread before the render thread sees the module. The empty text on success;
        otherwise the reason ("Plugin could not be loaded" when the factory gives none), and the
        slot keeps the module it held. Message thread. */
    juce::String loadModule (TarvexEngine& engine, const juce::PluginDescription& description,
                             const juce::String& stateText, int pitchBendRange);

    /** Closes the editor and takes the module out of the slot; it fades out in the next
        processed block and stays referenced (not processed again) until the next release or
        the holder's destruction. */
    virtual void releaseInstance();

    /** Whether a module is in the slot (false right after releaseInstance(), even while the
        fade-out is pending). Any thread. */
    virtual bool hasInstance() const;

    /** A counted reference to the slot's module, or null. Any thread. */
    VSTHostProcessor::Ptr getInstance() const override;

    /** Opens the module's editor window, or brings the open one to the front. With a factory
        the factory makes the window; without one the default factory does. Does nothing when
        the slot is empty. */
    virtual void showEditor (WindowFactory* factory);

    /** Closes the editor window when one is open, otherwise opens it (default factory). */
    virtual void toggleEditor();

    /** Deletes the editor window, if any. It runs no modal loop: messages still queued for the
        deleted editor are delivered later, so the module is kept alive by a message posted
        behind them and released when that message arrives. */
    void closeEditor() override;

    //==============================================================================
    /** Sizes the fade-out buffer for blocks of up to maxBlockSize samples and maxChannels
        channels, so that process() never allocates. A fade-out in a larger block is skipped
        (the leaving module is cut rather than the render thread allocating). */
    void prepare (int maxChannels, int maxBlockSize);

    /** Processes the slot's module (its processWrapper()) and, once after a release, the leaving
        module's fade-out: its sound under a ramp from 1 down to 1/L over the block's L samples,
        added to the output. With an empty slot the output is left untouched, except during the
        fade-out, when it is cleared and receives only the fading module's sound. True when sound
        was written to the output. Render thread. */
    bool process (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int position, int sampleRate,
                  TarvexFrame* frame);

    /** Destroys the released modules that no block holds any more, and lets the slot's modules
        release what they retired (VSTHostProcessor::releaseRetired()). Message thread. */
    void releasePending();

    /** Whether the host renders the slot's instance offline: told to the slot's module now and to
        every module it takes later (VSTHostProcessor::setRenderingOffline()). Any thread, the
        render thread too. */
    void setRenderingOffline (bool offline) noexcept;

    //==============================================================================
    /** The open editor window, or null. Message thread. */
    EditorWindow* getWindow() const noexcept { return window.get(); }

    /** Where the editor window opens; the window records its place here when it is deleted. */
    int getWindowX() const noexcept override { return windowX; }
    int getWindowY() const noexcept override { return windowY; }
    void setWindowPosition (int x, int y) noexcept override;

    /** The window factory showEditor() uses when it is given none (not owned; may be null). */
    static void setDefaultWindowFactory (WindowFactory* factory) noexcept;
    static WindowFactory* getDefaultWindowFactory() noexcept;

private:
    /** A module on its way out of the slot, with the render thread's note that its fade-out
        block has been played. */
    struct FadingModule : public juce::ReferenceCountedObject
    {
        explicit FadingModule (VSTHostProcessor::Ptr m)
            : module (std::move (m))
        {
        }

        const VSTHostProcessor::Ptr module;
        std::atomic<bool> done { false }; // written by the render thread only
    };

    RealtimeSwap<VSTHostProcessor> instance;
    RealtimeSwap<FadingModule> fadingInstance;
    std::atomic<bool> renderingOffline { false }; // any thread
    std::unique_ptr<EditorWindow> window;
    int windowX = initialWindowX;
    int windowY = initialWindowY;
    juce::AudioBuffer<float> fadeBuffer;
    int fadeCapacityChannels = 0;
    int fadeCapacitySamples = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginManager)
    JUCE_DECLARE_NON_COPYABLE (PluginManager)
};

/*
 * Passes an engine's callbacks on to a display's listener through a private observer, dropping the
 * player argument. The observer exists only when the context names a frame source, so its presence
 * doubles as the connected state.
 */
#include "ui/bridge/DisplayFrameFeed.h"

#include "engine/TarvexEngine.h"
#include "engine/TarvexEngineObserver.h"

/** The engine's observer: both flags of player data set (the base's default). */
class DisplayFrameFeed::Observer : public TarvexEngineObserver
{
public:
    Observer (TarvexEngine& source, Listener& listenerToCall)
        : listener (listenerToCall)
    {
        source.addObserver (this);
        engine = &source; // the base's destructor leaves the engine
    }

    void frameReady (TarvexPlayer&, const TarvexFrame& frame) override { listener.frameReady (frame); }

    void midiFromEngine (TarvexPlayer&, const juce::MidiMessage& message) override
    {
        listener.midiFromEngine (message);
    }

private:
    Listener& listener;
};

DisplayFrameFeed::DisplayFrameFeed (const UiContext& context, Listener& listener)
{
    if (auto* source = context.getDisplayFrameSource())
        observer = std::make_unique<Observer> (*source, listener);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Observer type to
// delete it.
DisplayFrameFeed::~DisplayFrameFeed() = default;

bool DisplayFrameFeed::isConnected() const noexcept
{
    return observer != nullptr;
}

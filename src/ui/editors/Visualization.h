#pragma once

// The base of the displays the tool slot's modules show in the rack (the tuner, the waveform strip,
// the MIDI monitor, and the chord wheel, oscilloscope, keyboard, spectrogram and frequency
// response): an editor always bound to the rack's tool slot, whatever panel shows it, named with
// the display's fixed name instead of the module's; a listener of the engine's display frames and
// outgoing MIDI for its whole life; and a walker over a recorded track in time.
//
// It registers with the engine (through the context's DisplayFrameFeed) as the last step of its
// constructor and leaves as the first step of its destructor. A subclass that owns children calls
// leaveEngine() first in its own destructor, so that nothing it is tearing down hears a frame.
//
// A subclass overrides what it uses: frameReady() or midiFromEngine() for the engine's data, the
// traverser's hooks for a recorded song, and the two start/stop pairs of a display that plays a
// song in two exclusive ways (which start* refuses by answering false, as the base does).
//
// Message thread only: built, fed and destroyed there.

#include "instruments/song/TrackTraverser.h"
#include "ui/bridge/DisplayFrameFeed.h"
#include "ui/editors/ProcessorEditor.h"

#include <memory>

class Visualization : public ProcessorEditor,
                      public DisplayFrameFeed::Listener,
                      public TrackTraverser
{
public:
    /** Panels this many units high or lower are too low for the header band: a display then
        takes a low layout (or, the chord wheel, draws nothing). */
    static constexpr float lowPanelUnits = 2.5f;

    /** Binds the editor to the tool slot, names it, then registers with the engine. The context
        and the main window must outlive it. */
    Visualization (const juce::String& name, UiContext& context, MainWindow& main);

    /** Leaves the engine first, then releases the track. */
    ~Visualization() override;

    /** The two ways of playing a recorded song; none in the base: start* answers false. */
    virtual bool startFirstMode();
    virtual void stopFirstMode();
    virtual bool startSecondMode();
    virtual void stopSecondMode();

    /** Whether the display still hears the engine. */
    bool hearsEngine() const noexcept { return feed != nullptr && feed->isConnected(); }

protected:
    /** Stops the engine's calls; idempotent. Message thread. */
    void leaveEngine() noexcept { feed.reset(); }

private:
    std::unique_ptr<DisplayFrameFeed> feed;

    JUCE_DECLARE_NON_COPYABLE (Visualization)
};

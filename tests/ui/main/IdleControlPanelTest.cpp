// The control panel at rest. The main window with the program's panel (over the context of fakes)
// sits on a desktop window whose peer only counts the areas it is asked to repaint; a simulated
// clock then runs the program's heartbeat (the session's beat, which ticks the window) every
// ControllerHeartbeat::busyIntervalMs, its rate while a window watches, and every running timer
// of the window and its components when its interval comes round, as JUCE's timer thread would.
// Once the panel has settled, a simulated second with nothing played and nothing changed may run
// the heartbeat and nothing else, and repaint nothing. The window runs no timer of its own: it
// ticks once a beat while it lives, and not after it has gone.

#include "ControlPanelFixture.h"

#include "engine/ControllerHeartbeat.h"
#include "support/CountingPage.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** A peer that shows nothing and counts the repaints asked of it. */
class CountingPeer : public juce::ComponentPeer
{
public:
    CountingPeer (juce::Component& component, int styleFlags, int& repaintCount)
        : juce::ComponentPeer (component, styleFlags),
          repaints (repaintCount)
    {
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override { ++repaints; }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    int& repaints;
    juce::Rectangle<int> bounds;
};

/** The desktop window that holds the main window, on a counting peer. */
class CountingDesktopWindow : public juce::Component
{
public:
    /** Shows the content on the desktop, at its size, until the window is gone. */
    explicit CountingDesktopWindow (juce::Component& contentToShow)
        : content (contentToShow)
    {
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
    }

    ~CountingDesktopWindow() override
    {
        removeFromDesktop();
        removeChildComponent (&content);
    }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new CountingPeer (*this, styleFlags, repaints);
    }

    int repaints = 0;

private:
    juce::Component& content;
};

/** Runs the heartbeat and the components' own timers on a simulated clock, a millisecond a step. */
class SimulatedTimers
{
public:
    SimulatedTimers (MainComponent& windowToUse, fixtures::RecordingSession& sessionToUse)
        : window (windowToUse),
          session (sessionToUse)
    {
    }

    /** Runs the clock on by this many milliseconds. */
    void run (int milliseconds)
    {
        for (int step = 0; step < milliseconds; ++step)
        {
            ++now;

            if (now % ControllerHeartbeat::busyIntervalMs == 0)
            {
                ++heartbeats;
                session.beat();
            }

            fireDueTimers (window);
        }
    }

    void resetCounts()
    {
        heartbeats = 0;
        callbacks.clear();
    }

    int heartbeats = 0;
    std::map<juce::String, int> callbacks; // by the component's class name

private:
    void fireDueTimers (juce::Component& component)
    {
        for (int i = component.getNumChildComponents(); --i >= 0;)
            if (i < component.getNumChildComponents())
                fireDueTimers (*component.getChildComponent (i));

        auto* timer = dynamic_cast<juce::Timer*> (&component);

        if (timer == nullptr || ! timer->isTimerRunning())
        {
            due.erase (timer);
            return;
        }

        auto [entry, added] = due.try_emplace (timer, now + timer->getTimerInterval());

        if (now < entry->second)
            return;

        entry->second = now + timer->getTimerInterval();
        ++callbacks[typeid (component).name()];
        timer->timerCallback();
    }

    MainComponent& window;
    fixtures::RecordingSession& session;
    int now = 0;
    std::map<juce::Timer*, int> due;
};

class IdleControlPanel : public fixtures::ControlPanelFixture
{
};

TEST_F (IdleControlPanel, theWindowTicksOnceABeatWhileItLivesAndNotAfter)
{
    window = makeWindow();
    EXPECT_EQ (fakes.session.beatListeners.size(), 1);

    int ticks = 0;
    ASSERT_TRUE (window->showPage (std::make_unique<fixtures::CountingPage> (style, ticks), false));

    for (int beat = 1; beat <= 5; ++beat)
    {
        fakes.session.beat();
        EXPECT_EQ (ticks, beat);
    }

    window.reset();
    EXPECT_TRUE (fakes.session.beatListeners.isEmpty()) << "a closed window gets no more beats";
}

TEST_F (IdleControlPanel, runsOnlyTheHeartbeatAndRepaintsNothingOverASecondAtRest)
{
    showPanel();
    CountingDesktopWindow desktop (*window);

    SimulatedTimers timers (*window, fakes.session);
    timers.run (2000); // views that animate settle (the outline's fade takes half a second)
    timers.resetCounts();
    desktop.repaints = 0;

    timers.run (1000);

    EXPECT_EQ (timers.heartbeats, 1000 / ControllerHeartbeat::busyIntervalMs);
    EXPECT_EQ (dynamic_cast<juce::Timer*> (window.get()), nullptr) << "the window runs no timer of its own";
    EXPECT_EQ (fakes.session.beatListeners.size(), 1) << "the window ticks once a beat";

    for (const auto& [name, count] : timers.callbacks)
        ADD_FAILURE() << name << " ran its own timer " << count << " times in a second at rest";

    EXPECT_EQ (desktop.repaints, 0) << "a view repainted although nothing it shows changed";
}

TEST_F (IdleControlPanel, repaintsTheVelocityGraphWhenAFrameBringsNotes)
{
    showPanel();
    CountingDesktopWindow desktop (*window);

    SimulatedTimers timers (*window, fakes.session);
    timers.run (2000);
    desktop.repaints = 0;

    fakes.player.velocity = 100.0f;
    fakes.player.addNote (40);
    timers.run (1000);

    EXPECT_GT (desktop.repaints, 0) << "a note's velocity did not reach the graph";
    const int afterTheNote = desktop.repaints;

    timers.run (1000);
    EXPECT_EQ (desktop.repaints, afterTheNote) << "the graph repainted the same note again";
}
} // namespace

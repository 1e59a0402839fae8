#pragma once

// "Delay": an echo. Each channel runs through its own delay line with feedback and a slapback tap
// (ATKMonoDelay), mixed with the dry signal: out = (1 - Dry/Wet) x in + Dry/Wet x line. With the
// defaults (half a second, feedback 25 %, all wet, no slapback) the output is the input followed
// by echoes every 0.5 s, each a quarter of the one before. The lines bound what the feedback
// builds up below full scale (ATKMonoDelay::loopLimit), so full feedback rings on without growing.
//
// Parameters (normalised 0 .. 1, held to that range; a NaN is ignored):
//   0 "Delay Time"  0.5   the delay, v x 1 s in whole samples, at least one sample   "500 ms"
//   1 "Feedback"    0.25  the feedback gain of both lines                            "25%"
//   2 "Dry/Wet"     1.0   dry gain 1 - v, wet gain v                                 "100%"
//   3 "Slapback"    0     the feed-forward gain of both lines                        "0%"
// The state is ATKEffect's float list, version 1 (20 bytes). One program, "default".
//
// The lines are built, at the prepared rate, whenever the effect is prepared (message thread);
// the knobs reach running lines as atomics read at each block's start.
//
// Threads: as ATKEffect; process() on the render thread never allocates, locks or throws.

#include "effects/ATKEffect.h"
#include "effects/ATKMonoDelay.h"

#include <array>
#include <atomic>

class DelayEffect : public ATKEffect
{
public:
    enum class Parameter
    {
        delayTime = 0,
        feedback,
        dryWet,
        slapback
    };
    static constexpr int numParameters = 4;

    DelayEffect();
    ~DelayEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "default"; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;

    /** "Delay Time" | "Feedback" (and "Slapback" beside it when there are three groups or fewer)
        | "Slapback" | "Dry/Wet". */
    void getParameterLayout (int slots, std::vector<int>& layout) override;

    int getStateVersion() override { return 1; }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** Places 0 and 1 (left and right) of a set: one line each. */
    std::unique_ptr<ATKMonoUnit> makeUnit (int index) override;

private:
    ATKMonoDelay::Settings settings;
    std::atomic<float> dryWet { 1.0f };

    JUCE_DECLARE_NON_COPYABLE (DelayEffect)
};

#pragma once

// "Chorus": thickens the signal with three voices (ATKMonoChorus), left, centre and right, each
// the input read at a delay that wanders slowly and randomly around its depth. The left voice
// reads channel 0, the right voice channel 1, the centre voice channel 0 again; with w the
// Dry/Wet amount:
//
//     out0 = (1 - w) x in0 + w/2 x (left + centre),   out1 = (1 - w) x in1 + w/2 x (right + centre)
//
// and channels beyond the second repeat channel 0. Dry/Wet 0 is the input itself.
//
// Parameters (normalised 0 .. 1, held to that range; a NaN is ignored):
//   0 "Depth"    0.5   D = 1 + 19 v ms, the voices' middle delay    "10.5 ms"
//   1 "Rate"     0.2   R = 0.1 + 2.4 v Hz, how fast the delays move  "0.58 Hz"
//   2 "Dry/Wet"  0.75  the wet amount w                            "75%"
// The state is ATKEffect's float list, version 1 (16 bytes). One program, "default".
//
// The voices are built anew at the prepared rate whenever the effect is prepared (message
// thread); blocks of any length run in pieces of ATKMonoUnit::maxBlockSamples.
//
// Threads: as ATKEffect; process() on the render thread never allocates, locks or throws.

#include "effects/ATKEffect.h"
#include "effects/ATKMonoChorus.h"

#include <atomic>

class ChorusEffect : public ATKEffect
{
public:
    enum class Parameter
    {
        depth = 0,
        rate,
        dryWet
    };
    static constexpr int numParameters = 3;

    /** The places of a unit set: left, right (ATKEffect's) and the centre voice. */
    static constexpr int centreUnit = 2;

    ChorusEffect();
    ~ChorusEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::parameters; }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "default"; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;

    int getStateVersion() override { return 1; }

    /** The three voices mixed with the dry signal (see above). */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** Left voice at UnitSet::leftUnit, right at UnitSet::rightUnit, centre at centreUnit. */
    std::unique_ptr<ATKMonoUnit> makeUnit (int index) override;
    int getNumUnits() const override { return 3; }

private:
    ATKMonoChorus::Settings settings;
    std::atomic<float> dryWet { 0.75f };

    JUCE_DECLARE_NON_COPYABLE (ChorusEffect)
};

// The control store without the controller: MIDI controller messages that learn a controller for
// the control that waits, then drive it, and reach the engine side as the control's value.

#include "engine/ControlStore.h"
#include "engine/MidiLearn.h"
#include "support/GuiEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
/** Records the values the store applies on the message thread; touches no engine. */
class AppliedValues : public ControlApplier
{
public:
    void applyToPlayerSettings (const ControlStore&, int, double, bool) override {}
    void applyOnMessageThread (int id, double value) override { applied.emplace_back (id, value); }

    std::vector<std::pair<int, double>> applied;
};

class ControlStoreTest : public GuiTest
{
protected:
    juce::ValueTree tree { "patch" };
    MidiLearn learn { tree };
    AppliedValues applier;
    ControlStore store { tree, learn, applier };
};
} // namespace

TEST_F (ControlStoreTest, AControllerMessageLearnsForTheWaitingControlThenDrivesIt)
{
    struct Step
    {
        const char* name;
        int waiting; // the control waiting to be learned before the message
        int controller, value;
        std::map<int, int> map; // controller -> control afterwards
        int appliedId;          // -1: nothing applied
        double appliedValue;    // in the control's stored form
    };

    constexpr int none = MidiLearn::noControl;
    constexpr int gain = Controls::instrumentGain; // stored as twice its normalised value

    const Step steps[] = {
        { "nothing waits, nothing learned", none, 20, 64, {}, -1, 0.0 },
        { "the waiting control learns", gain, 20, 64, { { 20, gain } }, gain, 2.0 * 64.0 / 127.0 },
        { "the learned controller drives it", none, 20, 127, { { 20, gain } }, gain, 2.0 },
        { "another controller does nothing", none, 21, 0, { { 20, gain } }, -1, 0.0 },
        { "learning again moves the control", gain, 30, 0, { { 30, gain } }, gain, 0.0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        applier.applied.clear();
        learn.setLearningControl (step.waiting);

        store.receiveController (step.controller, step.value);

        EXPECT_EQ (learn.getMap(), step.map);
        EXPECT_EQ (learn.getLearningControl(), none);

        if (step.appliedId < 0)
        {
            EXPECT_TRUE (applier.applied.empty());
            continue;
        }

        ASSERT_EQ (applier.applied.size(), 1u);
        EXPECT_EQ (applier.applied[0].first, step.appliedId);
        EXPECT_NEAR (applier.applied[0].second, step.appliedValue, 1.0e-6);
        EXPECT_EQ ((int) tree.getChildWithName ("midilearn").getChildWithName ("instrument-gain-cc")["value"],
                   step.controller);
    }
}

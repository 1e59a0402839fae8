// The effect bases: the built-in effect's description, the per-channel unit effect's state block
// and its unit mix, including host blocks longer than a unit takes at once.

#include "effects/ATKEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
/** y = gain × x + offset, optionally delayed by one sample (the delay crosses block edges). */
struct LinearUnit : public ATKMonoUnit
{
    LinearUnit (float g, float o, bool delayed = false)
        : gain (g),
          offset (o),
          delayOneSample (delayed)
    {
    }

    // Records the rate so a check can tell which one a build passed on, and clears the delay's
    // memory so that the first delayed sample after a setup is 0.
    void setup (int rate) override
    {
        setupRate = rate;
        previous = 0.0f;
    }

    // Both counters are null in a unit that a test makes directly with new; makeUnit fills them
    // in. A unit destroyed on another thread raises both, so destroyedElsewhere counts a subset of
    // destroyed.
    ~LinearUnit() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
        if (destroyedElsewhere != nullptr && std::this_thread::get_id() != madeOn)
            ++*destroyedElsewhere;
    }

    void process (const float* in, float* out, int n) override
    {
        largestBlock = juce::jmax (largestBlock, n);
        for (int i = 0; i < n; ++i)
        {
            const float x = delayOneSample ? previous : in[i];
            // The input sample is saved before out[i] is written. If in and out are the same
            // memory, saving it afterwards would store the output as the next delayed input.
            previous = in[i];
            out[i] = gain * x + offset;
        }
    }

    const float gain, offset;
    const bool delayOneSample;
    float previous = 0.0f;
    int setupRate = 0, largestBlock = 0;
    // Shared ownership lets a unit count its own end after the effect's members are gone:
    // TestEffect's members are destroyed before the ATKEffect base that keeps the units.
    std::shared_ptr<std::atomic<int>> destroyed;          // counts the destroyed units of one effect
    std::shared_ptr<std::atomic<int>> destroyedElsewhere; // ... destroyed on another thread than made
    const std::thread::id madeOn = std::this_thread::get_id();
};

// The smallest concrete effect: parameters are plain doubles, and the number passed to the
// constructor sets how long a state block must be. It also opens the base's unit set, sample rate
// and retired count to the tests.
class TestEffect : public ATKEffect
{
public:
    explicit TestEffect (int numParameters = 3)
        : ATKEffect ("Test Effect", "Test Kind"),
          values ((size_t) numParameters, 0.0)
    {
    }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "default"; }
    void setCurrentProgram (int) override {}
    int getNumParameters() override { return (int) values.size(); }
    juce::String getParameterName (int) override { return "p"; }
    double getParameter (int i) override { return values[(size_t) i]; }
    void setParameter (int i, double v) override { values[(size_t) i] = v; }
    int getStateVersion() override { return 1; }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame*) override { processUnits (buffer, dry, wet); }

    /** Publishes a set of these two units (either may be null), as a build would. */
    LinearUnit* setUnits (LinearUnit* left, LinearUnit* right)
    {
        // The order of the two entries sets their roles: index 0 is the left unit, index 1 the
        // right. The set takes over the raw pointers, so a caller must not delete them.
        UnitSet::Ptr set (new UnitSet());
        set->units.emplace_back (left);
        set->units.emplace_back (right);
        publishUnits (set);
        return left;
    }

    /** The units a build makes: identity units, the right one only when asked for. */
    std::unique_ptr<ATKMonoUnit> makeUnit (int index) override
    {
        if (index == UnitSet::rightUnit && ! buildsRightUnit)
            return nullptr;

        auto unit = std::make_unique<LinearUnit> (1, 0);
        unit->destroyed = destroyedUnits;
        unit->destroyedElsewhere = destroyedElsewhere;
        // Entries are not removed, so the size counts the units built so far, while older pointers
        // dangle once their set is destroyed. Only those of a live set may be dereferenced.
        made.push_back (unit.get());
        return unit;
    }

    LinearUnit* unitAt (int index) const
    {
        // Null can mean no published set, no unit at the index or a unit of another type, since
        // dynamic_cast of a null pointer gives null. The local reference ends on return, so the
        // result relies on the effect still holding the set.
        const auto set = getUnits();
        return set != nullptr ? dynamic_cast<LinearUnit*> (set->getUnit (index)) : nullptr;
    }

    UnitSet::Ptr currentUnits() const { return getUnits(); }
    int getSampleRate() const { return sampleRate; }
    int retiredSets() const { return getNumRetiredUnitSets(); }

    bool buildsRightUnit = false;
    std::vector<LinearUnit*> made;
    std::shared_ptr<std::atomic<int>> destroyedUnits = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<std::atomic<int>> destroyedElsewhere = std::make_shared<std::atomic<int>> (0);

    std::vector<double> values;
    float dry = 1.0f, wet = 0.0f;
};

juce::AudioBuffer<float> stereo (float left, float right, int samples = 64)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, samples);
    return buffer;
}

// Packs the values back to back as raw native floats, four bytes each, with no header; the list {
// 1.0f, 0.1f, 0.2f, 0.3f } becomes a 16-byte block.
juce::MemoryBlock floats (std::initializer_list<float> values)
{
    juce::MemoryBlock block;
    for (float v : values)
        block.append (&v, sizeof (v));
    return block;
}
} // namespace

TEST (Effect, DescribesItselfAsABuiltInEffect)
{
    TestEffect effect;
    EXPECT_EQ (effect.getName(), "Test Effect");
    EXPECT_EQ (effect.getTypeName(), "Test Kind");
    EXPECT_EQ (effect.getNumInputChannels(), 2);
    EXPECT_EQ (effect.getNumOutputChannels(), 2);
    EXPECT_EQ (effect.layoutValue, 12);

    juce::PluginDescription d;
    effect.fillPluginDescription (d);
    EXPECT_EQ (d.name, "Test Effect");
    EXPECT_EQ (d.descriptiveName, "Test Kind");
    EXPECT_EQ (d.pluginFormatName, "Built-in");
    EXPECT_EQ (d.category, "Effects");
    EXPECT_EQ (d.manufacturerName, "Pelvanore");
    EXPECT_EQ (d.version, "1.0");
    EXPECT_EQ (d.fileOrIdentifier, "Test Effect");
    EXPECT_EQ (d.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (d.uniqueId, 4);
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_FALSE (d.hasSharedContainer);
}

//==============================================================================
TEST (ATKEffectState, RoundTripsVersionAndParameters)
{
    TestEffect source;
    // These values are exact in binary, so the trip from double to the stored float and back loses
    // nothing and the vectors can be compared for equality.
    source.values = { 0.25, 0.5, 1.0 };

    juce::MemoryBlock state (floats ({ 9.0f })); // what the block held before is kept
    source.getState (state);
    // Four bytes were there already; the state adds four floats of 4 bytes each, the version and
    // three parameters. A wrong size must stop the test here, because the copy below reads 20
    // bytes.
    ASSERT_EQ (state.getSize(), 4u + 16u);

    float stored[5];
    std::memcpy (stored, state.getData(), sizeof (stored));
    EXPECT_EQ (stored[0], 9.0f);
    EXPECT_EQ (stored[1], 1.0f);
    EXPECT_EQ (stored[2], 0.25f);

    TestEffect target;
    target.setState (static_cast<const char*> (state.getData()) + 4, 16);
    EXPECT_EQ (target.values, source.values);
}

TEST (ATKEffectState, RejectsEveryBlockItCannotRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        int numParameters;
        bool accepted;
    };
    // A block is accepted when its size is 4 x (1 + parameters) bytes and its version rounds to 1.
    // With three parameters that is 16 bytes, so 12 and 20 fail. A version alone has the matching
    // 4 bytes for zero parameters and is still refused.
    const Case cases[] = {
        { "version 1.4 counts as 1", floats ({ 1.4f, 0.1f, 0.2f, 0.3f }), 3, true },
        { "12 bytes for 3 parameters", floats ({ 1.0f, 0.1f, 0.2f }), 3, false },
        { "20 bytes for 3 parameters", floats ({ 1.0f, 0.1f, 0.2f, 0.3f, 0.4f }), 3, false },
        { "version 1.5 counts as 2", floats ({ 1.5f, 0.1f, 0.2f, 0.3f }), 3, false },
        { "version 0", floats ({ 0.0f, 0.1f, 0.2f, 0.3f }), 3, false },
        { "a NaN version", floats ({ nan, 0.1f, 0.2f, 0.3f }), 3, false },
        { "a huge version", floats ({ 3.0e38f, 0.1f, 0.2f, 0.3f }), 3, false },
        { "a version alone", floats ({ 1.0f }), 0, false },
        { "an empty block", juce::MemoryBlock(), 3, false },
    };

    for (const auto& c : cases)
    {
        TestEffect effect (c.numParameters);
        const auto before = effect.values;
        effect.setState (c.block.getData(), (int) c.block.getSize());

        // The accepted values are float literals widened to double, since the state stores floats:
        // 0.1f widened is not equal to the double 0.1.
        if (c.accepted)
            EXPECT_EQ (effect.values, (std::vector<double> { 0.1f, 0.2f, 0.3f })) << c.what;
        else
            EXPECT_EQ (effect.values, before) << c.what;
    }

    TestEffect effect;
    effect.setState (nullptr, 16);
    EXPECT_EQ (effect.values, (std::vector<double> { 0.0, 0.0, 0.0 })) << "no data";
    const auto block = floats ({ 1.0f, 0.1f, 0.2f, 0.3f });
    effect.setState (block.getData(), -16);
    EXPECT_EQ (effect.values, (std::vector<double> { 0.0, 0.0, 0.0 })) << "a negative size";
}

//==============================================================================
TEST (ATKEffectUnits, PrepareBuildsTheUnitsForTheRate)
{
    TestEffect effect;
    effect.prepare (44100, 512);
    EXPECT_TRUE (effect.prepared);
    EXPECT_EQ (effect.getSampleRate(), 44100);
    ASSERT_EQ (effect.made.size(), 1u) << "no right unit was asked for";
    EXPECT_EQ (effect.unitAt (0), effect.made[0]);
    EXPECT_EQ (effect.made[0]->setupRate, 44100);
    EXPECT_EQ (effect.unitAt (1), nullptr);

    effect.buildsRightUnit = true;
    effect.buildUnits (96000);
    ASSERT_EQ (effect.made.size(), 3u);
    EXPECT_EQ (effect.unitAt (0), effect.made[1]);
    EXPECT_EQ (effect.unitAt (1), effect.made[2]);
    EXPECT_EQ (effect.made[1]->setupRate, 96000);
    EXPECT_EQ (effect.made[2]->setupRate, 96000);
    EXPECT_EQ (*effect.destroyedUnits, 1) << "the first set goes when nothing holds it";
}

TEST (ATKEffectUnits, ASetABlockHoldsIsReleasedOnTheMessageThreadAfterTheBlock)
{
    TestEffect effect;
    effect.prepare (48000, 512);

    // A block in progress holds the current set while the message thread rebuilds.
    auto held = effect.currentUnits();
    // The rebuild publishes a new set while held still refers to the old one, so the old one goes
    // to the retired list instead of being destroyed.
    effect.prepare (44100, 512);
    EXPECT_EQ (*effect.destroyedUnits, 0);
    EXPECT_EQ (effect.retiredSets(), 1);

    held = nullptr; // the block ends: its reference is never the last one
    EXPECT_EQ (*effect.destroyedUnits, 0);

    effect.releaseRetired();
    EXPECT_EQ (*effect.destroyedUnits, 1);
    EXPECT_EQ (effect.retiredSets(), 0);
}

// Left unit 2x, right unit 3x (or none: the left output serves both); input L = 1, R = 2.
TEST (ATKEffectUnits, MixesDryAndWet)
{
    struct Case
    {
        const char* what;
        float dry, wet;
        bool rightUnit;
        int channels;
        std::vector<float> expected;
    };
    // Each sample becomes dry x input + wet x unit output. For "both scaled", channel 0 gives 0.5
    // x 1 + 0.25 x 2 = 1.0 and channel 1 gives 0.5 x 2 + 0.25 x 6 = 2.5.
    const Case cases[] = {
        { "dry 1, wet 0 leaves the block as it was", 1.0f, 0.0f, true, 2, { 1, 2 } },
        { "wet only", 0.0f, 1.0f, true, 2, { 2, 6 } },
        { "both scaled", 0.5f, 0.25f, true, 2, { 1.0f, 2.5f } },
        { "no right unit: the left output on both", 0.0f, 1.0f, false, 2, { 2, 2 } },
        { "channels from 2 repeat channel 0", 0.5f, 0.25f, true, 4, { 1.0f, 2.5f, 1.0f, 1.0f } },
        { "a mono block", 0.0f, 1.0f, true, 1, { 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestEffect effect;
        effect.setUnits (new LinearUnit (2, 0), c.rightUnit ? new LinearUnit (3, 0) : nullptr);
        juce::AudioBuffer<float> buffer (c.channels, 64);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), (float) (ch + 1), 64);

        effect.processUnits (buffer, c.dry, c.wet);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (ch, i), c.expected[(size_t) ch]) << "channel " << ch;
    }
}

TEST (ATKEffectUnits, AClearedBlockIsOverwrittenByTheWetPart)
{
    TestEffect effect;
    effect.setUnits (new LinearUnit (1, 0.5f), new LinearUnit (1, 0.25f));
    auto buffer = stereo (0, 0);
    // clear() also sets the buffer's cleared flag, which JUCE operations may use to skip work on a
    // silent buffer. Were the flag still set after the wet part is written, later calls could
    // treat the new samples as silence.
    buffer.clear();

    effect.processUnits (buffer, 0.5f, 1.0f);
    EXPECT_FALSE (buffer.hasBeenCleared());
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 10), 0.25f);
}

TEST (ATKEffectUnits, ALongHostBlockIsProcessedWhole)
{
    constexpr int longBlock = 4096;
    TestEffect effect;
    // The one-sample delay makes the joins between pieces visible: the first sample of a piece
    // needs the last input of the piece before. Opposite gains tell the two channels apart.
    auto* left = effect.setUnits (new LinearUnit (1, 0, true), new LinearUnit (-1, 0, true));
    juce::AudioBuffer<float> buffer (2, longBlock);
    for (int i = 0; i < longBlock; ++i)
    {
        // The ramp holds the sample's own index. Whole numbers up to 4095 are exact in float, so
        // the results can be compared without tolerance: sample 5 must read 4 on the left and -4
        // on the right.
        buffer.setSample (0, i, (float) i);
        buffer.setSample (1, i, (float) i);
    }

    effect.processUnits (buffer, 0.0f, 1.0f);

    EXPECT_LE (left->largestBlock, ATKMonoUnit::maxBlockSamples);
    for (int i = 0; i < longBlock; ++i)
    {
        const float delayed = i == 0 ? 0.0f : (float) (i - 1);
        ASSERT_EQ (buffer.getSample (0, i), delayed) << "sample " << i;
        ASSERT_EQ (buffer.getSample (1, i), -delayed) << "sample " << i;
    }
}

TEST (ATKEffectUnits, ProcessingDoesNotAllocate)
{
    TestEffect effect;
    effect.setUnits (new LinearUnit (2, 0), new LinearUnit (3, 0));
    effect.dry = 0.5f;
    effect.wet = 0.5f;
    TarvexFrame frame;
    auto input = stereo (1, 2, 4096);
    juce::AudioBuffer<float> output (2, 4096);

    // A first call outside the check lets any one-time allocation happen; the second call, with
    // the same 4096-sample block, must then run without heap use.
    effect.processWrapper (input, output, 0, 48000, &frame);
    EXPECT_NO_HEAP_TRAFFIC (effect.processWrapper (input, output, 0, 48000, &frame));
}

TEST (ATKEffectUnitsStress, UnitsRebuiltWhileBlocksRunAreDestroyedOnlyOnTheMessageThread)
{
    TestEffect effect;
    effect.buildsRightUnit = true;
    effect.wet = 1.0f;
    effect.dry = 0.0f;
    effect.prepare (48000, 512);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread render ([&] {
        juce::AudioBuffer<float> buffer (2, 300);
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.25f, 300);
            effect.processUnits (buffer, effect.dry, effect.wet);
            if (buffer.getSample (0, 299) != 0.25f || buffer.getSample (1, 299) != 0.25f)
                ADD_FAILURE() << "an identity unit changed the block";
            ++blocks;
        }
    });

    // The message thread rebuilds for one rate after another and keeps releasing.
    for (int i = 0; i < 300 || blocks.load() < 100; ++i)
    {
        // The loop ends after at least 300 builds and at least 100 rendered blocks, so a render
        // thread that starts late still overlaps with the rebuilding.
        effect.buildUnits (i % 2 == 0 ? 44100 : 48000);
        effect.releaseRetired();
    }

    running = false;
    // The join comes before the last releaseRetired: after it no block can hold a set, so the
    // retired list can empty completely.
    render.join();
    effect.releaseRetired();

    EXPECT_EQ (effect.destroyedElsewhere->load(), 0) << "a unit was destroyed on the render thread";
    // Each build makes two units here, and one set stays current. After prepare and 300 rebuilds
    // that is 602 made and 600 destroyed.
    EXPECT_EQ (effect.destroyedUnits->load(), (int) effect.made.size() - 2) << "all but the current set";
    EXPECT_EQ (effect.retiredSets(), 0);
}

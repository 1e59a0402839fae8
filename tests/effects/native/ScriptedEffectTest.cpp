// The host side of a native module, shared by its effect kinds: what it collects at load, how it
// passes parameters, programs, states, texts, panels and frames between the rack and the module,
// and how it keeps a module's bad answers (texts without an end, numbers out of range, lengths past
// the buffer, states from elsewhere) from reaching the rest of the program.

#include "FakeNativeModule.h"

#include "effects/native/ScriptedEffect.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** The host side alone: its kinds add the audio. */
class HostedEffect : public ScriptedEffect
{
public:
    using ScriptedEffect::ScriptedEffect;

    // Leaves the audio untouched and just passes the frame on, so the tests can look at the host
    // side without any sound processing.
    void process (juce::AudioBuffer<float>&, TarvexFrame* frame) override
    {
        if (frame != nullptr)
            callProcessFrame (*frame);
    }
};

// An effect over a fake module that is loaded but not prepared. Tests set the module up through
// setUp, act on effect, and read from module what arrived there.
struct HostedFixture
{
    // With load false the test calls loadModuleInfo itself and can check its answer. setUp comes
    // before loading because names and the first program's name are collected there.
    explicit HostedFixture (std::function<void (FakeNativeModule&)> setUp = {}, bool load = true)
    {
        auto owned = std::make_unique<FakeNativeModule>();
        module = owned.get();
        if (setUp)
            setUp (*module);
        effect = new HostedEffect ("Warm", ScriptedEffect::bassInstrumentMode, "/modules/Warm.so", std::move (owned));
        if (load)
            effect->loadModuleInfo();
    }

    // Points into the module the effect owns, so it must not be used once the effect is gone.
    FakeNativeModule* module;
    juce::ReferenceCountedObjectPtr<ScriptedEffect> effect;
};

juce::MemoryBlock stateOf (ScriptedEffect& effect)
{
    juce::MemoryBlock block;
    effect.getState (block);
    return block;
}

// The block must hold at least count floats. The bytes are copied rather than cast, since a memory
// block promises no float objects.
std::vector<float> floatsOf (const juce::MemoryBlock& block, int count)
{
    std::vector<float> values ((size_t) count);
    std::memcpy (values.data(), block.getData(), sizeof (float) * (size_t) count);
    return values;
}
} // namespace

TEST (ScriptedEffect, LoadingCollectsTheNamesThenConstructsAndTakesProgramZerosName)
{
    HostedFixture f;
    EXPECT_EQ (f.effect->getNumParameters(), 3);
    EXPECT_EQ (f.effect->getParameterName (1), "Two");
    // An index beyond the three parameters answers an empty text.
    EXPECT_EQ (f.effect->getParameterName (7), "");
    EXPECT_EQ (f.module->constructions, 1);
    EXPECT_EQ (f.effect->getCurrentProgramName(), "First");
    EXPECT_EQ (f.effect->getName(), "Warm");
    EXPECT_EQ (f.effect->getTypeName(), "");
    EXPECT_EQ (f.effect->getEditorKind(), EditorKind::scriptedEffect);
    // Nothing in the fixture calls prepare, so this is the rate the effect holds before it is told
    // one.
    EXPECT_EQ (f.effect->getSampleRate(), 64100.0);
    EXPECT_EQ (f.effect->getNumInputChannels(), 2);
    EXPECT_EQ (f.effect->getNumOutputChannels(), 2);
}

TEST (ScriptedEffect, WithoutProgramNamesTheProgramIsDefaultAndIsSaved)
{
    HostedFixture f ([] (FakeNativeModule& m) {
        // Removing an entry makes the fake behave like a library that does not export it; here the
        // names of programs and parameters are missing.
        m.bound.erase (NativeEntry::getProgramName);
        m.bound.erase (NativeEntry::getParameterName);
    });

    EXPECT_EQ (f.effect->getNumParameters(), 0);
    EXPECT_EQ (f.effect->getCurrentProgramName(), "Default");
    const auto state = stateOf (*f.effect);
    // Without parameters no values come first, so the state begins directly with the name.
    EXPECT_EQ (state.toString(), "Default");
    EXPECT_EQ (state.getSize(), 8u); // "Default" and its zero byte
}

TEST (ScriptedEffect, AModuleThatNamesParametersForEverStopsAtTheLargestDeclaredNumber)
{
    HostedFixture f ([] (FakeNativeModule& m) {
        // Far more names than the host accepts: the collecting has to stop by its own limit, as
        // the module would go on answering.
        m.names.assign (100000, "p");
        m.names[3] = std::string (100000, 'a'); // and one name without a sensible end
    });

    EXPECT_EQ (f.effect->getNumParameters(), nativeMaxParameters);
    // The name of 100000 characters is cut at the text limit. Its characters take one byte each,
    // so the length equals the limit in bytes.
    EXPECT_EQ (f.effect->getParameterName (3).length(), NativeModule::maxTextBytes);
}

TEST (ScriptedEffect, TextsAreReadAsLatin1)
{
    HostedFixture f ([] (FakeNativeModule& m) {
        // One byte per character: 0xfc and 0xdf become ü and ß, which take two bytes each in the
        // expected UTF-8. The e stands in its own literal because it would otherwise count as a
        // digit of the escape before it.
        m.names = { "Gr\xfc\xdf"
                    "e" };
    });
    EXPECT_EQ (f.effect->getParameterName (0), juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                                                     "e")));
}

TEST (ScriptedEffect, ParameterTextIsTextNumberAndUnitFromBuffersLongerThanTheContract)
{
    struct Case
    {
        std::string text, unit;
        int number;
        juce::String shown;
    };

    // The parts are joined as text, number, unit, so a minus sign can come from the text: "-", 5
    // and " ms" show -5 ms. In the long case the 300 characters are cut at the text limit, while
    // the 40 of the unit exceed the contract and still appear whole.
    const Case cases[] = {
        { "", " dB", 12, "12 dB" },
        { "", "", 0, "0" },
        { "-", " ms", 5, "-5 ms" },
        // Past the 32-byte contract: the host's spare room takes it, and it reads up to its limit.
        { std::string (300, 'x'), std::string (40, 'y'), 1,
          juce::String::repeatedString ("x", NativeModule::maxTextBytes) + "1"
              + juce::String::repeatedString ("y", 40) },
    };

    for (const auto& c : cases)
    {
        HostedFixture f ([&c] (FakeNativeModule& m) {
            m.parameterText = c.text;
            m.parameterUnit = c.unit;
            m.parameterNumber = c.number;
        });
        EXPECT_EQ (f.effect->getParameterText (0), c.shown);
    }

    HostedFixture unbound ([] (FakeNativeModule& m) { m.bound.erase (NativeEntry::getParameterText); });
    EXPECT_EQ (unbound.effect->getParameterText (1), "0.5"); // the base's text of the value
}

TEST (ScriptedEffect, ValuesAreClampedAndMeterIndicesReachTheModule)
{
    HostedFixture f ([] (FakeNativeModule& m) {
        // On the way out of the module NaN becomes 0, 1e300 becomes 1 and -5 becomes 0.
        m.values = { std::numeric_limits<double>::quiet_NaN(), 1e300, -5.0 };
        m.meterValue = 0.3;
    });

    EXPECT_EQ (f.effect->getParameter (0), 0.0);
    EXPECT_EQ (f.effect->getParameter (1), 1.0);
    EXPECT_EQ (f.effect->getParameter (2), 0.0);
    EXPECT_EQ (f.effect->getParameter (100), 0.3); // a meter level beyond the parameters
    EXPECT_EQ (f.module->lastValueIndex, 100);
    EXPECT_EQ (f.effect->getParameter (ScriptedEffect::maxMeterIndex + 1), 0.0);
    EXPECT_EQ (f.effect->getParameter (-1), 0.0);
    // Still 100: the two indices out of range were answered with 0 by the host, without asking the
    // module.
    EXPECT_EQ (f.module->lastValueIndex, 100);

    f.effect->setParameter (0, 7.0);
    f.effect->setParameter (1, -1.0);
    f.effect->setParameter (2, std::numeric_limits<double>::quiet_NaN());
    f.effect->setParameter (3, 0.5);
    f.effect->setParameter (-1, 0.5);
    // Two of the five changes arrive: 7 held at 1 and -1 held at 0. NaN is dropped instead of
    // being turned into a number, and so are index 3, one past the last parameter, and index -1.
    ASSERT_EQ (f.module->setCalls.size(), 2u);
    EXPECT_EQ (f.module->setCalls[0], std::make_pair (0, 1.0));
    EXPECT_EQ (f.module->setCalls[1], std::make_pair (1, 0.0));
}

TEST (ScriptedEffect, ProgramCountsAreKeptInRangeAndOnlyTheModulesProgramsAreSelected)
{
    struct Case
    {
        int moduleCount;
        int reported;
    };
    // The reported count is at least 1, even for a module that claims none or a negative number,
    // and at most maxPrograms.
    const Case cases[] = {
        { 4, 4 }, { 0, 1 }, { -7, 1 }, { std::numeric_limits<int>::max(), ScriptedEffect::maxPrograms }
    };

    for (const auto& c : cases)
    {
        HostedFixture f ([&c] (FakeNativeModule& m) { m.programCount = c.moduleCount; });
        EXPECT_EQ (f.effect->getNumPrograms(), c.reported) << c.moduleCount;
    }

    HostedFixture f;
    // The module has two programs, so 1 is the last valid index; 2 and -1 must neither reach it
    // nor change the name shown.
    f.effect->setCurrentProgram (1);
    f.effect->setCurrentProgram (2);
    f.effect->setCurrentProgram (-1);
    EXPECT_EQ (f.module->selectedPrograms, std::vector<int> { 1 });
    EXPECT_EQ (f.effect->getCurrentProgramName(), "Second");
    EXPECT_EQ (f.effect->getProgramName (5), "");

    HostedFixture unbound ([] (FakeNativeModule& m) { m.bound.erase (NativeEntry::getNumPrograms); });
    // A module that cannot tell its count is taken to have one program.
    EXPECT_EQ (unbound.effect->getNumPrograms(), 1);
}

TEST (ScriptedEffect, LayoutsSplitTheParametersIntoGroupsOfEqualSize)
{
    constexpr int sep = Parameterized::layoutGroupBreak;

    struct Case
    {
        int parameters, groups;
        std::vector<int> layout;
    };

    // The group size is rounded up: 13 parameters in 3 groups give 5, 5 and 3. There is one break
    // fewer than groups, so 2 parameters in 4 groups still yield three breaks, and no parameters
    // in 2 groups yield a single one.
    const Case cases[] = {
        { 13, 3, { 0, 1, 2, 3, 4, sep, 5, 6, 7, 8, 9, sep, 10, 11, 12 } },
        { 3, 1, { 0, 1, 2 } },
        { 2, 4, { 0, sep, 1, sep, sep } }, // surplus groups give lone breaks
        { 3, 0, { 0, 1, 2 } },             // no group: one group, no division by zero
        { 3, -5, { 0, 1, 2 } },
        { 0, 2, { sep } },
    };

    for (const auto& c : cases)
    {
        HostedFixture f ([&c] (FakeNativeModule& m) { m.names.assign ((size_t) c.parameters, "p"); });
        std::vector<int> layout;
        f.effect->getParameterLayout (c.groups, layout);
        EXPECT_EQ (layout, c.layout) << c.parameters << " parameters in " << c.groups << " groups";
    }

    HostedFixture f;
    std::vector<int> layout;
    // The number of groups is capped before the breaks are written; otherwise this request would
    // append some two thousand million entries.
    f.effect->getParameterLayout (std::numeric_limits<int>::max(), layout);
    EXPECT_EQ ((int) layout.size(), 3 + ScriptedEffect::maxLayoutGroups - 1);
}

TEST (ScriptedEffect, StateIsTheValuesThenTheProgramNameAndRestoresWhatItHolds)
{
    HostedFixture f;
    const auto state = stateOf (*f.effect);
    // Three floats of 4 bytes and the six bytes of the name make 18.
    ASSERT_EQ (state.getSize(), 3 * sizeof (float) + 6); // "First" and a zero byte
    EXPECT_EQ (floatsOf (state, 3), (std::vector<float> { 0.25f, 0.5f, 0.75f }));

    // A second effect takes the state, so the calls its module records can come from nothing but
    // the restoring.
    HostedFixture g;
    g.effect->setState (state.getData(), (int) state.getSize());
    ASSERT_EQ (g.module->setCalls.size(), 3u);
    EXPECT_EQ (g.module->setCalls[2], std::make_pair (2, 0.75));
    EXPECT_EQ (g.effect->getCurrentProgramName(), "First");
    EXPECT_TRUE (g.module->selectedPrograms.empty()); // only the name shown is restored
}

TEST (ScriptedEffect, DamagedStatesRestoreOnlyWhatTheyHoldWithinRange)
{
    // valuesSet counts the calls that reach the module, and program is the name shown afterwards,
    // which stays "First" from loading when the state holds no name.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int valuesSet;
        juce::String program;
    };

    // Builds a state as raw bytes: the floats as they lie in memory, then the tail that stands for
    // the name.
    const auto floats = [] (std::initializer_list<float> values, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> bytes (values.size() * sizeof (float));
        std::memcpy (bytes.data(), values.begin(), bytes.size());
        bytes.insert (bytes.end(), tail.begin(), tail.end());
        return bytes;
    };

    // Four bytes make one value and the two left over are ignored. Values without anything behind
    // them keep the old name, whereas a lone zero byte is a name, an empty one, and replaces it.
    // Of the last three values NaN is skipped, and 5 and -1 are held in range, so two calls
    // arrive.
    const Case cases[] = {
        { "short: one value and a half", { 0, 0, 128, 62, 1, 2 }, 1, "First" },
        { "values only", floats ({ 0.1f, 0.2f, 0.3f }), 3, "First" },
        { "name without its zero byte", floats ({ 0.1f, 0.2f, 0.3f }, { 'A', 'b' }), 3, "Ab" },
        { "empty name", floats ({ 0.1f, 0.2f, 0.3f }, { 0 }), 3, "" },
        { "Latin-1 name", floats ({ 0.1f, 0.2f, 0.3f }, { 'B', 0xe4, 's', 's', 0 }), 3,
          juce::String (juce::CharPointer_UTF8 ("B\xc3\xa4ss")) },
        { "not a number", floats ({ std::numeric_limits<float>::quiet_NaN(), 5.0f, -1.0f }), 2, "First" },
    };

    for (const auto& c : cases)
    {
        HostedFixture f;
        f.effect->setState (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ ((int) f.module->setCalls.size(), c.valuesSet) << c.name;
        // Whatever the state holds, the module sees values from 0 to 1.
        for (const auto& [index, value] : f.module->setCalls)
            EXPECT_TRUE (value >= 0.0 && value <= 1.0) << c.name;
        EXPECT_EQ (f.effect->getCurrentProgramName(), c.program) << c.name;
    }

    // A name of any length is read up to the text limit; nothing at all changes nothing.
    std::vector<uint8_t> longName (3 * sizeof (float) + 5000, 'n');
    // The first twelve bytes are read as three values, which accounts for the three calls counted
    // at the end; the 5000 behind them are the name. The null pointer and the negative length that
    // follow add no call.
    HostedFixture f;
    f.effect->setState (longName.data(), (int) longName.size());
    EXPECT_EQ (f.effect->getCurrentProgramName().length(), NativeModule::maxTextBytes);
    f.effect->setState (nullptr, 12);
    f.effect->setState (longName.data(), -4);
    EXPECT_EQ (f.module->setCalls.size(), 3u);
}

TEST (ScriptedEffect, TheDescriptionNamesTheKindByProcessEqAndTheModulesPath)
{
    // The same module is described once with its processEq entry and once without it; that entry
    // alone decides between the two format names.
    for (const bool equaliser : { true, false })
    {
        HostedFixture f ([equaliser] (FakeNativeModule& m) {
            if (! equaliser)
                m.bound.erase (NativeEntry::processEq);
        });
        juce::PluginDescription d;
        f.effect->fillPluginDescription (d);
        EXPECT_EQ (d.name, "Warm");
        EXPECT_EQ (d.pluginFormatName, equaliser ? "EQX" : "NHX");
        EXPECT_EQ (d.category, d.pluginFormatName);
        EXPECT_EQ (d.fileOrIdentifier, "/modules/Warm.so");
        EXPECT_EQ (d.uniqueId, 4);
        EXPECT_FALSE (d.isInstrument);
        EXPECT_EQ (d.numInputChannels, 2);
    }
}

TEST (ScriptedEffect, PanelsAreCopiedWithTheirLengthKeptInsideTheBuffer)
{
    struct Case
    {
        const char* name;
        std::function<void (PanelBuffer&)> write;
        int length;
    };

    // The length a module leaves is held between 0 and the capacity: -3 becomes 0 and 5000 becomes
    // the capacity. In the last case the length itself is overwritten with a huge number, which
    // ends at the capacity too.
    const Case cases[] = {
        { "six bytes",
          [] (PanelBuffer& b) {
              b.bytes[0] = 22;
              b.length = 6;
          },
          6 },
        { "negative", [] (PanelBuffer& b) { b.length = -3; }, 0 },
        { "past the end", [] (PanelBuffer& b) { b.length = 5000; }, PanelBuffer::capacity },
        { "writes past the record",
          [] (PanelBuffer& b) {
              // 1500 bytes from the record's start: over its length and into the host's spare room.
              std::memset (&b, 22, 1500);
          },
          PanelBuffer::capacity },
    };

    for (const auto& c : cases)
    {
        HostedFixture f ([&c] (FakeNativeModule& m) { m.writePanel = c.write; });
        CustomEditorCommands commands;
        // A value none of the cases expects, so a call that left the length alone would be
        // noticed.
        commands.length = 77;
        EXPECT_TRUE (f.effect->createCustomEditor (3, &commands)) << c.name;
        EXPECT_EQ (commands.length, c.length) << c.name;
        EXPECT_EQ (f.module->lastEditor, 3);
    }

    HostedFixture unbound ([] (FakeNativeModule& m) { m.bound.erase (NativeEntry::paint); });
    CustomEditorCommands commands;
    // A panel the module does not offer, or one without a place to copy it to, answers false
    // instead of failing.
    EXPECT_FALSE (unbound.effect->paintCustomEditor (0, &commands));
    EXPECT_FALSE (unbound.effect->createCustomEditor (0, nullptr));
}

TEST (ScriptedEffect, EditorWidthsAreTheModulesWithinRange)
{
    struct Case
    {
        int moduleWidth, width;
    };
    // At least 1 and at most maxEditorWidth, so neither 0 nor a negative width gets through to the
    // caller.
    const Case cases[] = { { 32, 32 }, { 0, 1 }, { -100, 1 }, { 100000, ScriptedEffect::maxEditorWidth } };

    for (const auto& c : cases)
    {
        HostedFixture f ([&c] (FakeNativeModule& m) { m.editorWidth = c.moduleWidth; });
        EXPECT_EQ (f.effect->getEditorWidth (2), c.width);
        EXPECT_EQ (f.module->lastEditor, 2);
    }

    HostedFixture unbound ([] (FakeNativeModule& m) { m.bound.erase (NativeEntry::getEditorWidth); });
    // The width used when the module has no such entry, and also once it has faulted.
    EXPECT_EQ (unbound.effect->getEditorWidth (0), 16);
}

TEST (ScriptedEffect, AFaultedModuleIsCalledNoMoreAndEveryOperationAnswersTheDefault)
{
    HostedFixture f;
    // Set after loading, so the effect already knows three parameters and a program name. The
    // answers below therefore come from the fault: parameter 0 would otherwise read 0.25 and the
    // program count would be 2.
    f.module->faulted = true;

    EXPECT_EQ (f.effect->getParameter (0), 0.0);
    f.effect->setParameter (0, 0.5);
    EXPECT_TRUE (f.module->setCalls.empty());
    EXPECT_EQ (f.effect->getNumPrograms(), 1);
    EXPECT_EQ (f.effect->getEditorWidth (0), 16);
    CustomEditorCommands commands;
    EXPECT_FALSE (f.effect->createCustomEditor (0, &commands));

    // Here the fault is present before loading. Loading then reports failure and does not
    // construct the module.
    HostedFixture atLoad ([] (FakeNativeModule& m) { m.faulted = true; }, false);
    EXPECT_FALSE (atLoad.effect->loadModuleInfo());
    EXPECT_EQ (atLoad.module->constructions, 0);
}

// Native module libraries as the program loads them: the kind each set of exports makes, the
// refusals with their messages, a module's texts and description, the built-in module built once
// more as a library giving the same sound as the compiled-in one, and hostile modules (endless
// names, over-long texts, bad numbers and panels, faults at load and on the render thread,
// pointers kept past their effect) that leave the host running.

#include "effects/native/NativeModuleLoader.h"
#include "effects/native/DeepEQEffect.h"
#include "effects/native/LoadedNativeModule.h"
#include "effects/native/PanelRecords.h"
#include "effects/native/ScriptedEQXEffect.h"
#include "effects/native/ScriptedNHXEffect.h"
#include "model/TarvexFrame.h"
#include "platform/FaultGuard.h"
#include "support/AllocationGuard.h"
#include "support/NativeTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <pthread.h>
#include <thread>

namespace
{
using fixtures::HostileModule;
using fixtures::testModule;

// Loads for the bass edition. The result is null when the file is refused, and error then holds
// the loader's message.
ScriptedEffectPtr load (const juce::File& file, juce::String& error)
{
    return loadNativeEffectModule (ScriptedEffect::bassInstrumentMode, file, error);
}

// Reports a refusal but cannot end the test, since a fatal assertion is not possible in a function
// that returns a value. Tests therefore check the pointer themselves before using it.
ScriptedEffectPtr load (const juce::File& file)
{
    juce::String error;
    auto effect = load (file, error);
    EXPECT_NE (effect, nullptr) << error;
    return effect;
}

// Gives null for a null effect and for one of another kind, so it may be dereferenced only when
// the module is known to make an equaliser.
ScriptedEQXEffect* asEqualiser (const ScriptedEffectPtr& effect)
{
    return dynamic_cast<ScriptedEQXEffect*> (effect.get());
}

/** A frame holding an E1 note with its first eight harmonics. */
TarvexFrame e1Frame()
{
    TarvexFrame frame;
    auto note = TrackedNote::create (1, 28, 80.0f);
    for (int h = 0; h < TrackedNote::numHarmonics; ++h)
        note.harmonics[(size_t) h].amplitude = 1.0f / (float) (h + 1);
    frame.notes.push_back (note);
    frame.frameDuration = 5.8f;
    return frame;
}

// Plays noise of at most 0.2 through the effect in place and returns channel 0. The generator is
// seeded anew on each call, so two calls with the same number of blocks hear the same input and
// their outputs can be compared sample by sample.
std::vector<float> render (VSTHostProcessor& effect, TarvexFrame& frame, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    std::vector<float> output;
    juce::Random random (3);

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        effect.processWrapper (buffer, buffer, 0, 48000, &frame);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    return output;
}
} // namespace

TEST (NativeModuleLoader, TheExportsDecideTheKindOrTheRefusal)
{
    struct Case
    {
        const char* module;
        NativeModuleKind kind;
        const char* message; // what the loader says, empty when it makes an effect
    };

    // Pairs of rows differ by one export: "kind-prepare-voice" makes a voice effect, and
    // "kind-prepare-voice-eq" makes an equaliser, so the equaliser wins when a module could be
    // both.
    const Case cases[] = {
        { "kind-no-prepare", NativeModuleKind::refusedWithoutPrepare, "it exports no \"Prepare\"" },
        { "kind-prepare-only", NativeModuleKind::refusedWithoutKind, "it exports neither" },
        { "kind-prepare-eq", NativeModuleKind::refusedWithoutKind, "it exports neither" },
        { "kind-prepare-frame-eq", NativeModuleKind::equaliser, "" },
        { "kind-prepare-voice", NativeModuleKind::voice, "" },
        { "kind-prepare-voice-eq", NativeModuleKind::equaliser, "" },
        { "kind-frame-sample", NativeModuleKind::voice, "" },
        { "kind-frame-sample-eq", NativeModuleKind::equaliser, "" },
        { "kind-transient", NativeModuleKind::voice, "" },
        { "kind-resynth", NativeModuleKind::voice, "" },
        { "kind-resynth2", NativeModuleKind::voice, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.module);
        juce::String error;
        // The library is opened directly first, so the decision can be checked on its export table
        // alone, also for modules that the loader then refuses.
        const auto library = NativeModuleLibrary::open (testModule (c.module), error);
        ASSERT_NE (library, nullptr) << error;
        const auto& table = library->getTable();
        EXPECT_EQ (decideNativeModuleKind ([&table] (NativeEntry e) { return table.has (e); }), c.kind);

        const auto effect = load (testModule (c.module), error);
        // An empty message in the table stands for success: an effect must exist exactly for those
        // rows.
        EXPECT_EQ (effect != nullptr, juce::String (c.message).isEmpty());
        EXPECT_TRUE (error.contains (c.message)) << error;
        if (effect == nullptr)
            EXPECT_TRUE (error.startsWith (juce::String (c.module) + ".so ")) << error;
        else
            EXPECT_EQ (dynamic_cast<ScriptedNHXEffect*> (effect.get()) != nullptr, c.kind == NativeModuleKind::voice);
    }
}

TEST (NativeModuleLoader, FilesThatAreNoModulesAreRefusedWithAMessage)
{
    fixtures::ModuleFolder folder;
    const auto text = folder.text ("Text.so", "I am not a library\n");

    struct Case
    {
        juce::File file;
        juce::String message;
    };

    // Three different reasons: a file that exists but is not a library, a path with no file, and
    // an empty juce::File. The messages are compared whole, so a change of wording in the loader
    // has to be made here as well.
    const Case cases[] = {
        { text, "Text.so is not a module for this system: it is not a shared library" },
        { folder.get().getChildFile ("Gone.so"),
          folder.get().getChildFile ("Gone.so").getFullPathName() + " does not exist" },
        { juce::File(), "no module file given" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (load (c.file, error), nullptr);
        EXPECT_EQ (error, c.message);
    }
}

TEST (NativeModuleLoader, AModulesNamesTextsStateAndDescriptionComeFromItsExports)
{
    fixtures::ModuleFolder folder;
    const auto file = folder.copy ("Warm", "Warm.so");
    const auto effect = load (file);
    ASSERT_NE (effect, nullptr);

    EXPECT_EQ (effect->getName(), "Warm");
    EXPECT_EQ (effect->getNumParameters(), 2);
    EXPECT_EQ (effect->getParameterName (0), "Drive");
    EXPECT_EQ (effect->getParameterText (0), "12 dB"); // only the number and the unit written
    EXPECT_EQ (effect->getParameterText (1), "0");     // nothing written
    EXPECT_EQ (effect->getCurrentProgramName(), "Default");
    EXPECT_EQ (effect->getNumPrograms(), 1);

    juce::MemoryBlock state;
    effect->getState (state);
    // Two floats take 8 bytes and the name with its zero byte another 8, which makes 16 in all.
    EXPECT_EQ (state.getSize(), 2 * sizeof (float) + 8); // two values, "Default" and its zero byte

    juce::PluginDescription d;
    effect->fillPluginDescription (d);
    EXPECT_EQ (d.name, "Warm");
    EXPECT_EQ (d.pluginFormatName, "EQX");
    EXPECT_EQ (d.category, "EQX");
    EXPECT_EQ (d.fileOrIdentifier, file.getFullPathName());

    // Without "GetParameterName": no parameters, and a state of the program name alone.
    const auto bare = load (testModule ("kind-prepare-frame-eq"));
    ASSERT_NE (bare, nullptr);
    EXPECT_EQ (bare->getNumParameters(), 0);
    juce::MemoryBlock bareState;
    bare->getState (bareState);
    // With no values in front, the state is just the text, so it can be read back as a string.
    EXPECT_EQ (bareState.toString(), "Default");
}

TEST (NativeModuleLoader, TheBuiltInModuleAsALibrarySoundsLikeTheCompiledInOne)
{
    fixtures::ModuleFolder folder;
    const auto file = folder.copy ("DuzuRazedava", "DuzuRazedava.so");
    const auto loaded = load (file);
    ASSERT_NE (loaded, nullptr);
    juce::ReferenceCountedObjectPtr<DeepEQEffect> builtIn (new DeepEQEffect (ScriptedEffect::bassInstrumentMode));

    EXPECT_EQ (loaded->getName(), "DuzuRazedava");
    EXPECT_EQ (loaded->getNumParameters(), 13);
    EXPECT_EQ (loaded->getCurrentProgramName(), "Natural");
    EXPECT_EQ (loaded->getEditorWidth (0), 32);

    // One loop over the common base gives both effects the same calls in the same order. The
    // parameter comes after the program, because a program sets parameters and would overwrite it.
    for (auto* effect : { (ScriptedEffect*) loaded.get(), (ScriptedEffect*) builtIn.get() })
    {
        effect->prepare (48000, 512);
        effect->setCurrentProgram (DeepEQModule::pluck);
        effect->setParameter (3, 0.75); // harmonic 3 at +12 dB
    }

    EXPECT_EQ (asEqualiser (loaded)->getSmoothingSetting(), 0);
    EXPECT_EQ (loaded->getParameterText (3), "12 dB");

    auto frame = e1Frame();
    const auto fromLibrary = render (*loaded, frame, 40);
    const auto compiledIn = render (*builtIn, frame, 40);
    // The samples must be equal exactly, with no tolerance. This works because both runs get the
    // same frame, the same noise and the same settings.
    EXPECT_EQ (fromLibrary, compiledIn);

    CustomEditorCommands a, b;
    ASSERT_TRUE (loaded->createCustomEditor (0, &a));
    ASSERT_TRUE (builtIn->createCustomEditor (0, &b));
    EXPECT_EQ (PanelRecords::readLayout (reinterpret_cast<uint8_t*> (a.bytes), a.length).size(), 26u);
    EXPECT_EQ (a.length, b.length);
    // The panels must match byte for byte, not only in their number of widgets.
    EXPECT_EQ (std::memcmp (a.bytes, b.bytes, (size_t) a.length), 0);
}

TEST (NativeModuleLoader, HostileAnswersAreKeptOutOfTheHost)
{
    {
        HostileModule hostile (fixtures::endlessNames);
        const auto effect = load (hostile.file);
        ASSERT_NE (effect, nullptr);
        EXPECT_EQ (effect->getNumParameters(), nativeMaxParameters);
        // The host stops asking at its own limit instead of waiting for the null that ends a
        // normal list, and asks for each name only once.
        EXPECT_EQ (hostile.nameCalls(), nativeMaxParameters);
    }
    {
        // The misdeeds are bit flags, so one module can carry several of them at once.
        HostileModule hostile (fixtures::longName | fixtures::overlongText | fixtures::hugeProgramCount);
        const auto effect = load (hostile.file);
        ASSERT_NE (effect, nullptr);
        EXPECT_EQ (effect->getParameterName (0), juce::String::repeatedString ("a", NativeModule::maxTextBytes));
        // The limit holds for the text and the unit separately, with the number between them, so
        // the longest result is 2 * maxTextBytes plus the digits.
        EXPECT_EQ (effect->getParameterText (1), juce::String::repeatedString ("x", NativeModule::maxTextBytes) + "1"
                                                     + juce::String::repeatedString ("y", NativeModule::maxTextBytes));
        EXPECT_EQ (effect->getNumPrograms(), ScriptedEffect::maxPrograms);
        EXPECT_EQ (effect->getCurrentProgramName().length(), NativeModule::maxTextBytes);
    }
    {
        HostileModule hostile (fixtures::garbageNumbers);
        const auto effect = load (hostile.file);
        ASSERT_NE (effect, nullptr);
        // Values are brought into the range 0 to 1: too large becomes 1, negative becomes 0, and
        // NaN, which compares false with everything, must end at 0 too.
        EXPECT_EQ (effect->getParameter (0), 0.0); // NaN
        EXPECT_EQ (effect->getParameter (1), 1.0); // 1e300
        EXPECT_EQ (effect->getParameter (2), 0.0); // -5
        // A useless program count or editor width ends at 1, so the host still has one program and
        // a panel of some width.
        EXPECT_EQ (effect->getNumPrograms(), 1);
        EXPECT_EQ (effect->getEditorWidth (0), 1);
    }
    for (const auto misdeed : { fixtures::panelOverrun, fixtures::panelNegative, fixtures::labelPastEnd })
    {
        HostileModule hostile (misdeed);
        const auto effect = load (hostile.file);
        ASSERT_NE (effect, nullptr);
        CustomEditorCommands commands;
        ASSERT_TRUE (effect->createCustomEditor (0, &commands));
        // Whatever the module claims to have written, the length stays between zero and the
        // capacity, which keeps the reader below inside the array.
        EXPECT_GE (commands.length, 0);
        EXPECT_LE (commands.length, CustomEditorCommands::capacity);
        const auto widgets =
            PanelRecords::readLayout (reinterpret_cast<const uint8_t*> (commands.bytes), commands.length);
        EXPECT_LE (widgets.size(), (size_t) (CustomEditorCommands::capacity / 6)) << misdeed;
    }
}

TEST (NativeModuleLoader, TheModulesGarbageArraysAndSmoothingAreFilteredOnTheRenderThread)
{
    HostileModule hostile (fixtures::garbageEq | fixtures::garbageSmoothing);
    const auto effect = load (hostile.file);
    ASSERT_NE (effect, nullptr);

    auto frame = e1Frame();
    const auto output = render (*effect, frame, 20);
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_EQ (asEqualiser (effect)->getSmoothingSetting(), 0); // it wrote -1000

    // The bank belongs to the effect, so this reference is good only while the effect lives. The
    // targets are read after the 20 blocks have run.
    const auto& bank = asEqualiser (effect)->getBank();
    // A gain that is too high or too low is held at the bank's limits, while one that is not a
    // number is ignored and leaves its band at 1.0, which changes nothing.
    EXPECT_EQ (bank.getTargetGain (bank.findNearestBand (200.0f)), EQXBandBank::maximumGain);
    EXPECT_EQ (bank.getTargetGain (bank.findNearestBand (220.0f)), EQXBandBank::minimumGain);
    EXPECT_EQ (bank.getTargetGain (bank.findNearestBand (100.0f)), 1.0f); // its gain was NaN
}

TEST (NativeModuleLoader, AModuleThatFaultsWhileLoadingIsRefusedAndQuarantined)
{
    struct Case
    {
        unsigned misdeed;
        const char* fault;
    };

    const Case cases[] = {
        { fixtures::crashInConstruct, "a memory access fault" },
        { fixtures::crashInName, "a memory access fault" },
        { fixtures::nameAtPageEnd, "a memory access fault" }, // the host's bounded read ran into it
    };

    for (const auto& c : cases)
    {
        // Each case needs a module file of its own, because a file that has crashed is refused
        // from then on and the next case would get the "crashed earlier" message instead.
        HostileModule hostile (c.misdeed);
        ASSERT_TRUE (hostile.isOpen());
        juce::String error;
        EXPECT_EQ (load (hostile.file, error), nullptr);
        EXPECT_EQ (error, "Hostile.so crashed while loading (" + juce::String (c.fault)
                              + ") and stays unloaded until the program restarts");

        // The same file is refused from now on, without running any of its code.
        const int calls = hostile.nameCalls();
        juce::String again;
        EXPECT_EQ (load (hostile.file, again), nullptr);
        EXPECT_TRUE (again.contains ("crashed earlier")) << again;
        // The counter has not moved since before the second attempt, so the refusal came without
        // asking the module for a single name.
        EXPECT_EQ (hostile.nameCalls(), calls);
        EXPECT_TRUE (NativeModuleLibrary::isQuarantined (hostile.file));
    }
}

TEST (NativeModuleLoader, AFaultOnTheRenderThreadStopsTheModuleAndTheAudioGoesOn)
{
    HostileModule hostile (fixtures::crashInProcessEq);
    const auto effect = load (hostile.file);
    ASSERT_NE (effect, nullptr);
    // Loaded before the fault, since the file is refused afterwards. This effect never plays a
    // block itself, so its state can only come from the shared library.
    const auto second = load (hostile.file); // another effect over the same library
    ASSERT_NE (second, nullptr);

    auto frame = e1Frame();
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    effect->prepare (48000, 512);
    // This block reaches ProcessEq and faults there. The call must still return normally, with the
    // fault noted for later blocks.
    effect->processWrapper (buffer, buffer, 0, 48000, &frame);
    EXPECT_TRUE (effect->hasFaulted());
    // The faulting block itself is left out: the test build's sanitizers do bookkeeping of their
    // own (with allocations) when the guard jumps out of the signal handler.
    EXPECT_NO_HEAP_TRAFFIC (effect->processWrapper (buffer, buffer, 0, 48000, &frame));
    EXPECT_TRUE (second->hasFaulted()); // one library, one state: both stop
    // Two blocks have been played but the module was entered only once: after the fault the host
    // no longer calls it.
    EXPECT_EQ (hostile.processEqCalls(), 1);

    // Ten more blocks go through the stopped effect. The audio has to stay finite and the call
    // count has to stay at 1.
    const auto later = render (*effect, frame, 10);
    EXPECT_EQ (hostile.processEqCalls(), 1);
    EXPECT_TRUE (std::all_of (later.begin(), later.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_EQ (effect->getParameter (0), 0.0);

    juce::String error;
    // A fault on the render thread also bars the file from being loaded again, even while effects
    // made from it still exist.
    EXPECT_EQ (load (hostile.file, error), nullptr);
    EXPECT_TRUE (error.contains ("crashed earlier")) << error;
}

namespace
{
// What the playing thread needs. The effect pointer is not owned, so both the effect and this
// struct must live until the thread has been joined.
struct WaitingBlock
{
    VSTHostProcessor* effect;
    TarvexFrame frame;
};

// Has the signature that pthread_create asks for. It returns null only when the block finishes by
// itself, which the caller treats as a failure.
void* playAWaitingBlock (void* context)
{
    auto& block = *static_cast<WaitingBlock*> (context);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    block.effect->processWrapper (buffer, buffer, 0, 48000, &block.frame);
    return nullptr;
}

/** Plays a block of a module whose ProcessEq waits for ever on a thread of its own, cancels the
    thread, and exits 0 when it ended cancelled. */
[[noreturn]] void cancelAModulesWaitingBlock()
{
    // Each way to fail has its own exit code: 2 when the module does not load, 3 when the thread
    // cannot be created, and 4 when the thread ends without being cancelled.
    HostileModule hostile (fixtures::waitInProcessEq);
    const auto effect = load (hostile.file);
    if (effect == nullptr)
        std::_Exit (2);

    effect->prepare (48000, 512);
    WaitingBlock block { effect.get(), e1Frame() };
    pthread_t thread;
    if (pthread_create (&thread, nullptr, playAWaitingBlock, &block) != 0)
        std::_Exit (3);

    // Waits until the module has been entered. Cancelling earlier could end the thread before the
    // module's call, and then the unwinding out of that call would not be tested.
    while (hostile.processEqCalls() == 0)
        std::this_thread::yield();

    pthread_cancel (thread);
    void* result = nullptr;
    // Joining gives the thread's result, which is PTHREAD_CANCELED only if the cancellation really
    // ended it.
    pthread_join (thread, &result);
    // Ends the process at once, without running destructors, so the effect and the library are not
    // torn down on this path.
    std::_Exit (result == PTHREAD_CANCELED ? 0 : 4);
}
} // namespace

TEST (NativeModuleLoader, AHostThreadCancelledInsideAModulesCallEndsWithoutEndingTheHost)
{
    // A host cancels (pthread_cancel) its audio thread while a module's call holds it: the thread
    // unwinds through the fault guard and the effect, and ends.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // In the "threadsafe" style the child process starts the test program afresh and runs this
    // test again up to the EXPECT_EXIT, so this line runs in the child too.
    const fixtures::OwnTemporaryDirectory childrensFolders ("pelvanore-cancel-");
    // The empty pattern accepts any error output, so only the exit code decides. A host process
    // ended by a signal would not count as a normal exit with 0.
    EXPECT_EXIT (cancelAModulesWaitingBlock(), ::testing::ExitedWithCode (0), "");
}

TEST (NativeModuleLoader, PointersAModuleKeepsFromPrepareOutliveTheEffectThatGaveThem)
{
    HostileModule hostile (fixtures::keepPointers);
    auto first = load (hostile.file);
    const auto second = load (hostile.file);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The order matters: the module keeps the pointers of the latest Prepare, so the first effect
    // has to be prepared last for its cells to be the ones kept.
    second->prepare (48000, 512);
    first->prepare (48000, 512); // the module keeps the first effect's cells
    first = nullptr;             // ... and the first effect goes

    // The module now writes through the kept pointers: into cells its library still owns (the
    // sanitizers of the test build would see a write into freed memory), not into the second effect.
    second->setParameter (0, 0.5);
    // Still the starting value, so the module's late write did not land in the second effect's
    // cell.
    EXPECT_EQ (asEqualiser (second)->getSmoothingSetting(), ScriptedEQXEffect::initialSmoothingSetting);
    EXPECT_FALSE (second->hasFaulted());
}

TEST (NativeModuleLoader, AFaultingDivisionInAParameterCallIsContainedToo)
{
    HostileModule hostile (fixtures::divideByZero);
    const auto effect = load (hostile.file);
    // Loading succeeds, since the division is not reached until a parameter is read.
    ASSERT_NE (effect, nullptr);
    // A call that faults answers 0.0, and the effect is marked as faulted from then on.
    EXPECT_EQ (effect->getParameter (0), 0.0);
    EXPECT_TRUE (effect->hasFaulted());
    // The guard must still be in place after it has caught a fault, so that the next one is caught
    // as well.
    EXPECT_TRUE (FaultGuard::isInstalled());
}

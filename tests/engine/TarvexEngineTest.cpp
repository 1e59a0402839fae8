// The engine: construction and its registries, the block call (MIDI-input channel filter, the
// message thread's queue, the sustain pedal, refused blocks), the message-thread hand-off of the
// player's MIDI and display frame, the observer list, user folders and the shutdown lines.

#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/GuiEnvironment.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<int>;

Bytes bytesOf (const juce::MidiMessage& message)
{
    // Two pointers cannot become ints, so the braces pick the vector's range constructor, which
    // widens each raw byte: a note-on compares as { 0x90, 40, 100 }.
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}

/** An actor in the player's place that records what each block hands it. */
class RecordingActor : public TarvexActor
{
public:
    // Holds a copy of the bytes, because the buffer they come from is reused by the next block.
    struct Event
    {
        Bytes bytes;
        int samplePosition;
    };

    int processActorBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, juce::MidiBuffer& midi,
                           juce::MidiBuffer* midiOut, int position, int rate) override
    {
        ++blocks;
        // Only the latest block's events are kept, while blocks counts on across all of them.
        events.clear();
        for (const auto event : midi)
            events.push_back ({ Bytes (event.data, event.data + event.numBytes), event.samplePosition });

        // This reads JUCE's cleared flag rather than the samples, so it has to be asked before
        // anything takes a write pointer, which resets the flag.
        outputWasClear = output.hasBeenCleared();
        lastPosition = position;
        lastSampleRate = rate;
        lastMidiOut = midiOut;
        // The engine's processBlock does not pass this on: the tests expect 0 from it even after
        // the actor has run.
        return 1;
    }

    void prepareActor (int rate, int size) override { prepared = { rate, size }; }
    void releaseActor() override { ++releases; }

    // Drops the sample positions, for tests that compare only content and order.
    std::vector<Bytes> messages() const
    {
        std::vector<Bytes> result;
        for (const auto& e : events)
            result.push_back (e.bytes);
        return result;
    }

    int blocks = 0;
    std::vector<Event> events;
    bool outputWasClear = false;
    int lastPosition = -1, lastSampleRate = -1, releases = 0;
    juce::MidiBuffer* lastMidiOut = nullptr;
    // Hides the base's flag of the same name, so code working through a TarvexActor still sees
    // that flag and not this pair.
    std::pair<int, int> prepared { 0, 0 };
};

/** Records every notification in arrival order. */
class RecordingEngineObserver : public TarvexEngineObserver
{
public:
    void logMessage (LogLevel level, const juce::String& text) override
    {
        // The level is written as its number, so expected lines begin with "log 0" or "log 2".
        calls.add ("log " + juce::String ((int) level) + " " + text);
    }

    void frameReady (TarvexPlayer&, const TarvexFrame& frame) override
    {
        // A frame is reduced to its note count, which is enough to see its place among the MIDI
        // lines.
        calls.add ("frame " + juce::String ((int) frame.notes.size()));
    }

    void midiFromEngine (TarvexPlayer&, const juce::MidiMessage& message) override
    {
        calls.add ("midi " + juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
    }

    juce::StringArray calls;
};

// Each test calls makeEngine first, as engine is null until then, and replacePlayer next if it
// wants to see what the engine hands on rather than what the real player does with it. block then
// runs one host block through the shared buffers.
class TarvexEngineTest : public GuiTest
{
protected:
    TarvexEngineTest() { folder.createDirectory(); }

    ~TarvexEngineTest() override
    {
        // The engine goes first because it logs while shutting down, through a callback that uses
        // logger; the folder goes last because those lines are written into it.
        engine = nullptr;
        logger = nullptr;
        folder.deleteRecursively();
    }

    TarvexEngine& makeEngine()
    {
        // The logger has to exist before the engine, which already logs in its constructor. The -1
        // turns off trimming of an existing file.
        logger = std::make_unique<juce::FileLogger> (folder.getChildFile ("log.txt"), "", -1);
        engine = new TarvexEngine (folder.getFullPathName(),
                                   [this] (const juce::String& line) { logger->logMessage (line); });
        return *engine;
    }

    /** Puts a recording actor where the player was. */
    RecordingActor& replacePlayer()
    {
        auto* actor = new RecordingActor();
        // The engine's slot now holds the actor, so the returned reference is good only while
        // nothing else is put there. Swap before any other thread calls into the engine.
        engine->actors[0] = actor;
        return *actor;
    }

    juce::StringArray logLines() const
    {
        juce::StringArray lines;
        folder.getChildFile ("log.txt").readLines (lines);
        // FileLogger writes a header with blank lines when it is made; the header's text lines
        // remain, so callers should compare from the end.
        lines.removeEmptyStrings();
        return lines;
    }

    /** One block with these host events (each at its sample position). */
    int block (const std::vector<std::pair<juce::MidiMessage, int>>& hostEvents = {}, int numSamples = 64,
               juce::MidiBuffer* midiOut = nullptr)
    {
        // The last argument keeps the existing allocation, so a block of up to 4096 samples does
        // not reallocate. Neither call clears samples: output still holds what the previous block
        // left, and only input is zeroed below.
        input.setSize (2, numSamples, false, false, true);
        output.setSize (2, numSamples, false, false, true);
        input.clear();
        midiIn.clear();
        // The buffer sorts by position and keeps insertion order for equal positions, which the
        // pedal cases with two events at sample 0 depend on.
        for (const auto& [message, position] : hostEvents)
            midiIn.addEvent (message, position);
        return engine->processBlock (input, output, midiIn, midiOut);
    }

    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-engine-") };
    std::unique_ptr<juce::FileLogger> logger;
    TarvexEngine::Ptr engine;
    juce::AudioBuffer<float> input { 2, 4096 }, output { 2, 4096 };
    juce::MidiBuffer midiIn;
};
} // namespace

//==============================================================================
TEST_F (TarvexEngineTest, BuildsThePlatformThePlayerAndTheFormatRegistries)
{
    auto& e = makeEngine();

    const juce::StringArray expected { "Initializing platform", "Platform initialized", "Initializing audio formats",
                                       "Initializing plugin formats", "TarvexEngine is ready" };
    const auto lines = logLines();
    // The next line steps back from the end of the list by the expected count, so a shorter log
    // must stop the test here.
    ASSERT_GE (lines.size(), expected.size());
    EXPECT_EQ (juce::StringArray (lines.strings.end() - expected.size(), expected.size()), expected);

    EXPECT_EQ (e.platform->getMachineIdentifier(), LinuxPlatform::findMachineIdentifier());
    // The engine registers itself with its platform during construction.
    EXPECT_EQ (e.platform->getObservers().count (&e), 1u);

    ASSERT_EQ (e.actors.size(), 1u);
    EXPECT_NE (e.getPlayer(), nullptr);
    // The rate stays 0 until prepare is called.
    EXPECT_EQ (e.sampleRate.load(), 0);

    ASSERT_EQ (e.audioFormats.getNumKnownFormats(), 2);
    EXPECT_EQ (e.audioFormats.getKnownFormat (0)->getFormatName(), "Ogg-Vorbis file");
    EXPECT_EQ (e.audioFormats.getKnownFormat (1)->getFormatName(), "WAV file");
    // WAV is the default although it is registered second.
    EXPECT_EQ (e.audioFormats.getDefaultFormat()->getFormatName(), "WAV file");

    juce::StringArray pluginFormats;
    for (auto* format : e.pluginFormats.getFormats())
        pluginFormats.add (format->getName());
    // LV2 is made only when a patch first asks for an LV2 plug-in: made at start, it would read
    // every LV2 bundle of the system in the host's process.
    EXPECT_EQ (pluginFormats, juce::StringArray ({ "VST3" }));
}

TEST_F (TarvexEngineTest, FiltersHostMidiByTheInputChannel)
{
    makeEngine();
    auto& actor = replacePlayer();

    std::vector<std::pair<juce::MidiMessage, int>> events;
    // Each channel gets its own note, 41 to 56, so a wrongly passed message shows where it came
    // from.
    for (int channel = 1; channel <= 16; ++channel)
        events.push_back ({ juce::MidiMessage::noteOn (channel, 40 + channel, (juce::uint8) 100), 0 });
    events.push_back ({ juce::MidiMessage::midiClock(), 0 });

    // 0 and 17 lie just outside the channels 1 to 16 and both turn the filter off.
    for (int filter = 0; filter <= 17; ++filter)
    {
        SCOPED_TRACE ("filter " + std::to_string (filter));
        engine->midiInputChannel = filter;
        block (events);

        // Filter 3, for example, leaves just { 0x92, 43, 100 }; the clock has no channel and is
        // dropped with the other fifteen notes.
        std::vector<Bytes> expected;
        for (int channel = 1; channel <= 16; ++channel)
            if (filter == 0 || filter == 17 || filter == channel)
                expected.push_back ({ 0x90 + channel - 1, 40 + channel, 100 });
        if (filter == 0 || filter == 17)
            expected.push_back ({ 0xf8 }); // system messages never pass an active filter

        EXPECT_EQ (actor.messages(), expected);
    }
}

TEST_F (TarvexEngineTest, HandsHostEventsAtSampleZeroThenTheQueuedMessagesOfTheNextBlock)
{
    makeEngine();
    auto& actor = replacePlayer();

    // Queued before the block runs, yet expected after the host's note, which also loses its
    // position: sent at sample 100, it arrives at 0.
    engine->queueMidi (juce::MidiMessage::controllerEvent (1, 7, 90));
    block ({ { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 100 } }, 256);

    ASSERT_EQ (actor.events.size(), 2u);
    EXPECT_EQ (actor.events[0].bytes, (Bytes { 0x90, 40, 100 }));
    EXPECT_EQ (actor.events[0].samplePosition, 0);
    EXPECT_EQ (actor.events[1].bytes, (Bytes { 0xb0, 7, 90 }));
    EXPECT_EQ (actor.events[1].samplePosition, 0);

    // Queued messages are not filtered and keep their order; a full queue keeps the newest.
    engine->midiInputChannel = 5;
    // The values identify the survivors. Of 250 messages the first 51 (0 to 50) are dropped, and
    // 51 to 249 arrive modulo 128, so the last one carries 121.
    for (int i = 0; i < 250; ++i)
        engine->queueMidi (juce::MidiMessage::controllerEvent (1, 1, i % 128));
    block ({ { juce::MidiMessage::noteOn (5, 41, (juce::uint8) 90), 10 } });

    // The host's note plus the newest 199 queued messages. The queued ones are on channel 1 and
    // still pass the filter set to 5.
    ASSERT_EQ (actor.events.size(), 200u);
    EXPECT_EQ (actor.events[0].bytes, (Bytes { 0x94, 41, 90 }));
    for (int i = 1; i < 200; ++i)
        ASSERT_EQ (actor.events[(size_t) i].bytes, (Bytes { 0xb0, 1, (250 - 200 + i) % 128 })) << i;

    // The previous block emptied the queue, so nothing is delivered twice.
    block();
    EXPECT_TRUE (actor.events.empty());
}

TEST_F (TarvexEngineTest, FollowsTheSustainPedal)
{
    makeEngine();
    // The real player is swapped out, so the state checked below is the engine's own tracking of
    // controller 64.
    replacePlayer();
    const auto pedal = [] (int channel, int value) {
        return std::make_pair (juce::MidiMessage::controllerEvent (channel, 64, value), 0);
    };

    struct Case
    {
        const char* name;
        std::vector<std::pair<juce::MidiMessage, int>> events;
        bool sustain;
    };

    // The cases share one engine and run in this order. The last one expects true only because the
    // case before it left the pedal held, so reordering or inserting cases can change its result.
    const Case cases[] = {
        { "value 64 holds", { pedal (1, 64) }, true },
        { "value 63 releases", { pedal (1, 63) }, false },
        { "any channel", { pedal (9, 127) }, true },
        { "the later of two decides", { pedal (1, 127), pedal (1, 0) }, false },
        { "the later of two decides, held", { pedal (1, 0), pedal (2, 100) }, true },
        { "another controller changes nothing", { { juce::MidiMessage::controllerEvent (1, 65, 0), 0 } }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        block (c.events);
        EXPECT_EQ (engine->sustain.load(), c.sustain);
    }
}

TEST_F (TarvexEngineTest, ToggleSustainQueuesTheInverseOfThePedalTheLastBlockSaw)
{
    makeEngine();
    auto& actor = replacePlayer();

    // The toggle does not change sustain itself; it queues a controller message, and the block
    // that delivers it updates the state. Two toggles before a block therefore both see a released
    // pedal and both queue 127.
    engine->toggleSustain();
    engine->toggleSustain(); // both read the same state
    block();
    EXPECT_EQ (actor.messages(), (std::vector<Bytes> { { 0xb0, 64, 127 }, { 0xb0, 64, 127 } }));
    EXPECT_TRUE (engine->sustain.load());

    // The state is now held, so the same call queues 0.
    engine->toggleSustain();
    block();
    EXPECT_EQ (actor.messages(), (std::vector<Bytes> { { 0xb0, 64, 0 } }));
    EXPECT_FALSE (engine->sustain.load());
}

TEST_F (TarvexEngineTest, AllNotesOffQueuesANoteOffForNotes1To127)
{
    makeEngine();
    auto& actor = replacePlayer();

    engine->allNotesOff();
    block();

    // Note 0 gets no note-off, so note n sits at index n - 1. All 127 fit in the queue without
    // pushing older messages out.
    ASSERT_EQ (actor.events.size(), 127u);
    for (int note = 1; note <= 127; ++note)
        ASSERT_EQ (actor.events[(size_t) note - 1].bytes, (Bytes { 0x80, note, 0 }));
}

TEST_F (TarvexEngineTest, RefusesABlockWhoseOutputLengthDiffersFromItsInput)
{
    makeEngine();
    auto& actor = replacePlayer();
    // Queued before the refused block to show that a refusal does not consume the queue.
    engine->queueMidi (juce::MidiMessage::controllerEvent (1, 7, 1));

    input.setSize (2, 64, false, false, true);
    output.setSize (2, 32, false, false, true);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (output.getWritePointer (c), 0.5f, 32);

    // A refused block returns 0 just as a completed one does, so the return value cannot tell them
    // apart; the actor's block count and the untouched 0.5 in the output do.
    EXPECT_EQ (engine->processBlock (input, output, midiIn, nullptr), 0);
    EXPECT_EQ (actor.blocks, 0);
    EXPECT_EQ (output.getSample (1, 31), 0.5f);
    // Even a refused block records a size, and it is the input's 64, not the output's 32.
    EXPECT_EQ (engine->blockSize.load(), 64);

    // The queued message waits for the next block that runs.
    block();
    EXPECT_EQ (actor.messages(), (std::vector<Bytes> { { 0xb0, 7, 1 } }));
}

TEST_F (TarvexEngineTest, RunsThePlayerOnAClearedOutputWithTheBlocksSettings)
{
    makeEngine();
    auto& actor = replacePlayer();
    engine->prepare (48000, 256);
    EXPECT_EQ (actor.prepared, std::make_pair (48000, 256));

    input.setSize (2, 128, false, false, true);
    output.setSize (2, 128, false, false, true);
    // Writing a sample resets the buffer's cleared flag, so the actor can find it set only if the
    // engine cleared the output first.
    output.setSample (0, 5, 1.0f);
    juce::MidiBuffer midiOut;

    EXPECT_EQ (engine->processBlock (input, output, midiIn, &midiOut), 0);
    EXPECT_TRUE (actor.outputWasClear);
    EXPECT_EQ (actor.lastPosition, 0);
    EXPECT_EQ (actor.lastSampleRate, 48000);
    EXPECT_EQ (actor.lastMidiOut, &midiOut);
    // The length of the actual block replaces the 256 given to prepare, while the sample rate
    // stays the prepared one.
    EXPECT_EQ (engine->blockSize.load(), 128);

    engine->release();
    EXPECT_EQ (actor.releases, 1);
}

TEST_F (TarvexEngineTest, PrepareLogsThroughTheObservers)
{
    makeEngine();
    RecordingEngineObserver observer;
    engine->addObserver (&observer);

    engine->prepare (44100, 512);

    EXPECT_EQ (observer.calls, juce::StringArray ({ "log 0 TarvexEngine processing 44100 512" }));
    EXPECT_EQ (engine->sampleRate.load(), 44100);
    EXPECT_EQ (engine->blockSize.load(), 512);
    // This observer's engine field is not set, so it is taken off by hand. The fixture destroys
    // the engine after the test body, and its shutdown lines would otherwise go to an observer
    // that no longer exists.
    engine->removeObserver (&observer);
}

TEST_F (TarvexEngineTest, UpdateDeliversThePlayersMidiBeforeItsDisplayFrame)
{
    makeEngine();
    // Done before the observer joins, so the prepare line does not appear among its calls.
    engine->prepare (48000, 256);
    RecordingEngineObserver observer;
    engine->addObserver (&observer);

    block ({ { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0 },
             { juce::MidiMessage::controllerEvent (1, 20, 64), 3 },
             { juce::MidiMessage::programChange (1, 4), 5 } });
    engine->update();

    // The note-on is not sent out as MIDI but shows up as the one note in the frame. Controller 20
    // with value 64 reads b0 14 40, and the program change c0 04.
    EXPECT_EQ (observer.calls, juce::StringArray ({ "midi b0 14 40", "midi c0 04", "frame 1" }));

    // A tick without new MIDI still hands over the frame.
    observer.calls.clear();
    // The note is still held, so the frame again counts one.
    engine->update();
    EXPECT_EQ (observer.calls, juce::StringArray ({ "frame 1" }));
    engine->removeObserver (&observer);
}

TEST_F (TarvexEngineTest, AnObserverWithoutPlayerDataHearsOnlyLogLines)
{
    makeEngine();
    RecordingEngineObserver observer;
    observer.receivesPlayerData = false;
    engine->addObserver (&observer);

    // The same controller message that reaches a full observer as "midi b0 14 40" in the test
    // above.
    block ({ { juce::MidiMessage::controllerEvent (1, 20, 64), 0 } });
    engine->update();
    engine->prepare (48000, 64);

    EXPECT_EQ (observer.calls, juce::StringArray ({ "log 0 TarvexEngine processing 48000 64" }));
    engine->removeObserver (&observer);
}

TEST_F (TarvexEngineTest, ObserversJoinAndLeaveWithTheirLifetimes)
{
    makeEngine();

    RecordingEngineObserver twice;
    engine->addObserver (&twice);
    // Registering twice makes two entries, and each is notified, even with no block processed yet.
    engine->addObserver (&twice);
    engine->update();
    EXPECT_EQ (twice.calls, juce::StringArray ({ "frame 0", "frame 0" }));

    // One removal takes out both entries.
    engine->removeObserver (&twice);
    EXPECT_TRUE (engine->getObservers().isEmpty());
    engine->removeObserver (&twice); // not registered: nothing happens

    {
        RecordingEngineObserver owned;
        // With engine set, the observer leaves the list by itself when it is destroyed at the end
        // of this scope, again with both its entries.
        owned.engine = engine.get();
        engine->addObserver (&owned);
        engine->addObserver (&owned);
        EXPECT_EQ (engine->getObservers().size(), 2);
    }

    EXPECT_TRUE (engine->getObservers().isEmpty());
}

TEST_F (TarvexEngineTest, MakesUserDirectoriesAndReportsOnesItCannotMake)
{
    makeEngine();
    RecordingEngineObserver observer;
    engine->addObserver (&observer);

    const auto modules = engine->makeUserDirectory ("Modules");
    EXPECT_EQ (modules, folder.getChildFile ("Modules"));
    EXPECT_TRUE (modules.isDirectory());
    // An existing directory is returned as it is, without a log line.
    EXPECT_EQ (engine->makeUserDirectory ("Modules"), modules);
    EXPECT_TRUE (observer.calls.isEmpty());

    // A plain file stands where the parent directory would be, so creation must fail; the caller
    // gets an empty File and the observers a line of level 2.
    folder.getChildFile ("plain").create();
    const auto blocked = engine->makeUserDirectory ("plain/MIDIMachines");
    EXPECT_EQ (blocked, juce::File());
    EXPECT_EQ (observer.calls, juce::StringArray ({ "log 2 Could not create directory: "
                                                    + folder.getChildFile ("plain/MIDIMachines").getFullPathName() }));
    engine->removeObserver (&observer);
}

TEST_F (TarvexEngineTest, ShutsDownWithItsObserversStillListening)
{
    makeEngine();
    RecordingEngineObserver observer;
    engine->addObserver (&observer);

    PlatformObserver platformObserver;
    engine->platform->addObserver (&platformObserver);

    // The observers are still registered but outlive the engine, because it is released here and
    // not in the fixture's destructor. That the lines arrive also shows that this was the last
    // reference.
    engine = nullptr;

    EXPECT_EQ (observer.calls, juce::StringArray ({ "log 0 Shutting down TARVEX Engine", "log 0 Stopping engine...",
                                                    "log 0 Engine stopped", "log 0 Destroying Plugin Managers" }));
}

TEST_F (TarvexEngineTest, ProcessesSteadyStateBlocksWithoutAllocating)
{
    makeEngine();
    engine->prepare (48000, 256);
    juce::MidiBuffer midiOut;
    // Reserved in advance so that the player's outgoing MIDI does not make this buffer grow inside
    // the measured call.
    midiOut.ensureSize (4096);

    const std::vector<std::pair<juce::MidiMessage, int>> events {
        { juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 10 },
        { juce::MidiMessage::controllerEvent (1, 64, 127), 20 },
        { juce::MidiMessage::noteOff (1, 40), 200 },
    };

    // Warm-up: each round carries 127 queued note-offs and three host events, more than the
    // measured block, so storage that grows on demand has already grown.
    for (int i = 0; i < 20; ++i)
    {
        engine->allNotesOff();
        block (events, 256, &midiOut);
    }

    // One queued message makes the measured block go through the queue as well.
    engine->toggleSustain();
    // Filled by hand instead of through block(), so that only the engine's own call is measured;
    // the audio buffers keep their 256 samples from the last round.
    midiIn.clear();
    for (const auto& [message, position] : events)
        midiIn.addEvent (message, position);

    EXPECT_NO_HEAP_TRAFFIC (engine->processBlock (input, output, midiIn, &midiOut));
}

TEST_F (TarvexEngineTest, ThePrepareLineReachesObserversWhileTheMessageThreadChangesTheList)
{
    makeEngine();
    replacePlayer();

    std::atomic<bool> running { true };
    std::atomic<int> prepares { 0 };

    // Each prepare logs through the observer list while the test's thread changes it. Until the
    // join below, nothing here may leave the test early: destroying a joinable thread ends the
    // program.
    std::thread host ([&] {
        while (running)
        {
            engine->prepare (48000, 256);
            ++prepares;
        }
    });

    // The list keeps changing until the host thread has prepared many times into it, however
    // the two threads happen to be scheduled.
    constexpr int minimumPrepares = 200;
    std::vector<std::unique_ptr<RecordingEngineObserver>> observers;
    // Both limits must be met: 200 rounds of changes and 200 prepares. If the host thread starts
    // late, the rounds go on until it has caught up.
    for (int round = 0; round < 200 || prepares.load() < minimumPrepares; ++round)
    {
        for (int i = 0; i < 40; ++i)
        {
            observers.push_back (std::make_unique<RecordingEngineObserver>());
            observers.back()->receivesPlayerData = false;
            engine->addObserver (observers.back().get());
        }

        // All are removed before they are destroyed on the next line, so a removal must not return
        // while the host thread is still inside that observer's logMessage. Their calls are
        // written by that thread and are not read here.
        for (auto& observer : observers)
            engine->removeObserver (observer.get());
        observers.clear();
    }

    running = false;
    // Joined before the checks, so the count is final and nobody else uses the engine when the
    // fixture takes it down.
    host.join();

    EXPECT_GE (prepares.load(), minimumPrepares);
    EXPECT_TRUE (engine->getObservers().isEmpty());
}

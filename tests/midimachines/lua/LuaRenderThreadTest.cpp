// The script machine's render thread never waits for its script: a block that finds the script
// lock held by another thread plays without the script (the output notes stay as the script left
// them, the block's note events and control changes wait for the next block, the skip is counted
// and said once), number parameters read without the lock, and a message thread that loads a
// 10 000-line file or runs a looping OnStart over and over does not hold up the blocks, whose
// MIDI keeps flowing.

#include "support/AllocationGuard.h"
#include "support/HeardMidi.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

using fixtures::note;
using fixtures::pitchesOf;

namespace
{
const std::string octaveUp = "function OnNote (c, p, v) Note (c, p + 12, v) end\n";

/** A machine of its own file name, so that it never meets another test file's. */
struct ContendedMachine : fixtures::ScriptBlocks
{
    explicit ContendedMachine (const std::string& script)
        : ScriptBlocks (script, fixtures::testLimits(), "Contended.lua")
    {
    }
};

/** Holds a script lock on a thread of its own from construction to destruction, as the message
    thread does while it runs a file callback. */
class LockHolder
{
public:
    explicit LockHolder (juce::CriticalSection& lock)
        : holder ([this, &lock] {
              const juce::ScopedLock sl (lock);
              std::unique_lock<std::mutex> guard (mutex);
              held = true;
              changed.notify_all();
              changed.wait (guard, [this] { return released; });
          })
    {
        std::unique_lock<std::mutex> guard (mutex);
        changed.wait (guard, [this] { return held; });
    }

    ~LockHolder()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            released = true;
        }
        changed.notify_all();
        holder.join();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    std::thread holder;
};
} // namespace

TEST (LuaRenderThread, ABlockThatFindsTheScriptBusyKeepsItsEventsForTheNextBlock)
{
    ContendedMachine rig (octaveUp);
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& api = *rig.machine->getAPI();

    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), (std::vector<int> { 52 }));

    {
        LockHolder busy (api.getScriptLock());

        // E1 ends, A1 starts, a controller and a program change come: the output stays as the
        // script left it, the program change passes, the controller waits.
        EXPECT_EQ (rig.block ({ note (1, 45, 1) }, { juce::MidiMessage::controllerEvent (1, 7, 9),
                                                     juce::MidiMessage::programChange (1, 3) }),
                   (std::vector<int> { 52 }));
        EXPECT_EQ (rig.midiOut(), (std::vector<std::vector<int>> { { 0xC0, 3 } }));
        EXPECT_EQ (rig.block ({ note (1, 45, 2) }), (std::vector<int> { 52 }));
        EXPECT_EQ (api.getSkippedBlocks(), 2);
    }

    // The next block hands the script what waited, in order, then its own frame.
    EXPECT_EQ (rig.block ({ note (1, 45, 3) }), (std::vector<int> { 57 }));
    EXPECT_EQ (rig.midiOut(), (std::vector<std::vector<int>> { { 0xB0, 7, 9 } }));
    EXPECT_EQ (rig.machine->outputFrame.notes[0].frames, 1) << "the note starts in this block";
    EXPECT_EQ (rig.block ({}), (std::vector<int> {}));
    EXPECT_EQ (api.getSkippedBlocks(), 2);

    const auto console = rig.console();
    ASSERT_EQ (console.size(), 1) << console.joinIntoString ("|");
    EXPECT_EQ (console[0], LuaAPI::skippedBlockNotice);
}

TEST (LuaRenderThread, BlocksWithoutTheScriptNeitherAllocateNorFree)
{
    ContendedMachine rig (octaveUp + "function OnFrame (notes) Print (#notes) end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    for (int b = 0; b < 4; ++b)
        rig.block ({ note (1, 40, 1 + b) });

    LockHolder busy (rig.machine->getAPI()->getScriptLock());
    TarvexFrame& input = rig.input;
    input.notes = { note (1, 40, 5), note (1, 43, 1) };
    EXPECT_NO_HEAP_TRAFFIC (rig.machine->process (rig.audio, &input));
    input.notes = { note (1, 43, 2) };
    EXPECT_NO_HEAP_TRAFFIC (rig.machine->process (rig.audio, &input));
}

TEST (LuaRenderThread, NumberParametersAreReadWithoutTheScriptLock)
{
    ContendedMachine rig ("level = 0.25\nfunction OnStart () Knob ('level', 0, 0, 1, 0.01) end\n"
                          "function OnNote (c, p, v) level = p / 100 end");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    ASSERT_EQ (rig.machine->getNumParameters(), 1);
    EXPECT_DOUBLE_EQ (rig.machine->getParameter (0), 0.25) << "mirrored after OnStart";

    rig.machine->setParameter (0, 0.5);
    {
        LockHolder busy (rig.machine->getAPI()->getScriptLock());
        EXPECT_DOUBLE_EQ (rig.machine->getParameter (0), 0.5);
        EXPECT_EQ (rig.machine->getParameterText (0), "0.5");
    }

    rig.block ({ note (1, 40, 1) });
    EXPECT_DOUBLE_EQ (rig.machine->getParameter (0), 0.4) << "a block that ran the script mirrors its globals";
}

namespace
{
/** What the message thread does over and over while blocks run. */
struct MessageWork
{
    const char* name;
    std::string script;
    void (*run) (LuaMidiProcessor& machine, const juce::File& file);
};

void loadTheFile (LuaMidiProcessor& machine, const juce::File& file)
{
    machine.setParameterText (0, file.getFullPathName());
}

void startAgain (LuaMidiProcessor& machine, const juce::File&)
{
    juce::String description, link;
    machine.getAPI()->callStart (description, link, 0.0);
}

/** Plays blocks of a held E1, struck again every fifth block, while the message thread works the
    script; answers the longest block in microseconds. */
double playAgainstTheMessageThread (const MessageWork& work, int& skipped, int& messageCalls)
{
    fixtures::ScriptFolder files;
    std::string text;
    for (int line = 0; line < 10000; ++line)
        text += std::to_string (40 + line % 24) + "\n";
    const auto file = files.write ("notes.txt", text);

    ContendedMachine rig (octaveUp + work.script);
    EXPECT_NE (rig.machine, nullptr) << rig.error;
    if (rig.machine == nullptr)
        return 0.0;

    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), (std::vector<int> { 52 }));

    std::atomic<bool> running { true };
    std::atomic<int> calls { 0 };
    std::thread messageThread ([&] {
        while (running.load())
        {
            work.run (*rig.machine, file);
            calls.fetch_add (1);
            juce::String line;
            while (rig.machine->getAPI()->popConsoleLine (line))
            {
            }
        }
    });

    auto& api = *rig.machine->getAPI();
    double longest = 0.0;
    bool flowing = true, silenceMayFollow = false;
    int block = 0, silentBlocks = 0;
    constexpr int maxBlocks = 2000000;

    // A block that has the script sends its note. A block without it keeps what the script last
    // sent, which is nothing only after a block in which the note started and ended (a struck-again
    // note that waited behind one that started and ended while the script was busy: the first
    // sounds for its block, and its end comes with the next), and then until the script is back.
    for (; flowing && block < maxBlocks && (calls.load() < 3 || api.getSkippedBlocks() < 1); ++block)
    {
        const int skippedBefore = api.getSkippedBlocks();
        const auto start = std::chrono::steady_clock::now();
        const auto pitches = rig.block ({ note (1, 40, 1 + block % 5) });
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        longest = std::max (longest, took.count());

        const bool withScript = api.getSkippedBlocks() == skippedBefore;
        flowing = pitches == std::vector<int> { 52 } || (pitches.empty() && ! withScript && silenceMayFollow);
        silenceMayFollow = pitches.empty() || api.getNumEndsPutOff() > 0;
        silentBlocks += pitches.empty() ? 1 : 0;

        if (! flowing)
            ADD_FAILURE() << "block " << block << (withScript ? " with" : " without") << " the script sent "
                          << ::testing::PrintToString (pitches);
    }

    running.store (false);
    messageThread.join();

    ::testing::Test::RecordProperty ("silentBlocks", silentBlocks);
    ::testing::Test::RecordProperty ("blocks", block);
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), std::vector<int> { 52 });
    skipped = api.getSkippedBlocks();
    messageCalls = calls.load();
    return longest;
}
} // namespace

TEST (LuaRenderThread, ALongFileCallbackOrALoopingOnStartDoesNotHoldUpTheBlocks)
{
    const MessageWork cases[] = {
        { "a 10 000-line OnFileLoaded",
          "function OnStart () File ('notes', 0) end\n"
          "function OnFileLoaded (name, lines) total = 0 for i = 0, #lines do total = total + #lines[i] end end",
          loadTheFile },
        { "a looping OnStart", "function OnStart () local x = 0 while true do x = x + 1 end end", startAgain },
    };

    for (const auto& work : cases)
    {
        SCOPED_TRACE (work.name);
        int skipped = 0, calls = 0;
        const double longest = playAgainstTheMessageThread (work, skipped, calls);
        EXPECT_GE (calls, 3);
        EXPECT_GE (skipped, 1) << "the blocks met the busy script and went on without it";
        RecordProperty (std::string (work.name == cases[0].name ? "longestBlockFileUs" : "longestBlockStartUs"),
                        (int) longest);
    }
}

TEST (LuaRenderThread, ANoteThatFindsTheScriptBusyOutsideABlockWaitsForTheNextBlock)
{
    ContendedMachine rig (octaveUp);
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    EXPECT_EQ (rig.block ({ note (1, 40, 1) }), (std::vector<int> { 52 }));

    {
        // The machine's handlers called on their own while the message thread holds the script.
        LockHolder busy (rig.machine->getAPI()->getScriptLock());
        EXPECT_NO_HEAP_TRAFFIC (rig.machine->noteOn (1, 40, 0));
        EXPECT_NO_HEAP_TRAFFIC (rig.machine->noteOn (1, 45, 90));
        EXPECT_EQ (pitchesOf (rig.output()), (std::vector<int> { 52 })) << "nothing changed yet";
    }

    // The next block hands the script both events, in order, before its own.
    EXPECT_EQ (rig.block ({ note (1, 45, 2) }), (std::vector<int> { 57 }));
    EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
}

TEST (LuaRenderThread, EventsAfterTheBlocksBudgetIsSpentReachTheScriptInLaterBlocks)
{
    // Each call costs about 40 % of a block's budget: the third of a block runs out, and every
    // later event of the block must wait instead of being taken as handled.
    ContendedMachine rig ("on, off = 0, 0\n"
                          "function OnNote (c, p, v)\n"
                          "  if v > 0 then on = on + 1 else off = off + 1 end\n"
                          "  Note (c, p + 12, v)\n"
                          "  local x = 0 for i = 1, 20000 do x = x + i end\n"
                          "end\n");
    ASSERT_NE (rig.machine, nullptr) << rig.error;

    std::vector<TrackedNote> chord;
    for (int pitch = 40; pitch < 46; ++pitch)
        chord.push_back (note (1, pitch, 1));
    rig.block (chord);

    for (int b = 0; b < 4; ++b)
    {
        for (auto& n : chord)
            ++n.frames;
        rig.block (chord);
    }

    auto& api = *rig.machine->getAPI();
    EXPECT_EQ (api.getNumberGlobal ("on"), 6.0) << "every note start reached the script";

    for (int b = 0; b < 5; ++b)
        rig.block ({});

    EXPECT_EQ (api.getNumberGlobal ("off"), 6.0) << "every note end reached the script";
    EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
}

namespace
{
/** Plays `notes` notes, up to three at a time with one start and one end a block, while another
    thread takes the script lock in bursts; then ends every note and plays until nothing waits.
    The script counts the note starts and ends it sees, per key. */
void playNotesAgainstLockBursts (const std::string& onNote, int notes)
{
    const std::string counting = "on, off, unmatched = 0, 0, 0\n"
                                 "held = {}\n"
                                 "function Count (c, p, v)\n"
                                 "  local k = c * 128 + p\n"
                                 "  if v > 0 then on = on + 1; held[k] = (held[k] or 0) + 1\n"
                                 "  else off = off + 1; held[k] = (held[k] or 0) - 1\n"
                                 "    if held[k] < 0 then unmatched = unmatched + 1 end end\n"
                                 "end\n"
                                 "function OnFrame (notes) local x = 0 for i = 1, 20000 do x = x + i end end\n";
    ContendedMachine rig (counting + onNote);
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    auto& api = *rig.machine->getAPI();

    std::atomic<bool> running { true };
    std::thread messageThread ([&] {
        juce::Random random (7);
        while (running.load())
        {
            {
                const juce::ScopedLock sl (api.getScriptLock());
                std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (300)));
            }
            std::this_thread::sleep_for (std::chrono::microseconds (random.nextInt (300)));
        }
    });

    juce::Random random (11);
    std::vector<TrackedNote> held;
    int started = 0;

    for (int block = 0; started < notes; ++block)
    {
        if (held.size() == 3)
            held.erase (held.begin() + random.nextInt (3));

        int pitch = 0;
        do
            pitch = 28 + random.nextInt (60);
        while (std::any_of (held.begin(), held.end(), [pitch] (const TrackedNote& n) { return n.pitch == pitch; }));

        for (auto& n : held)
            ++n.frames;
        held.push_back (note (1 + random.nextInt (2), pitch, 1));
        ++started;
        rig.block (held);
        std::this_thread::sleep_for (std::chrono::microseconds (50)); // blocks come at a pace
    }

    running.store (false);
    messageThread.join();

    for (int b = 0; b < 2 * LuaMidiProcessor::maxDeferredEvents; ++b)
        rig.block ({});

    if (! onNote.empty())
    {
        const double seen = api.getNumberGlobal ("on").value_or (-1.0);
        // A note is lost only to a full ring, and then whole: its start and its end.
        EXPECT_GT (seen, 0.0);
        EXPECT_EQ (seen + rig.machine->getLostDeferredEvents() / 2.0, (double) notes);
        EXPECT_EQ (api.getNumberGlobal ("off"), seen) << "every note start the script saw has its end";
        EXPECT_EQ (api.getNumberGlobal ("unmatched"), 0.0) << "no end came without its start";
    }

    EXPECT_TRUE (rig.output().empty()) << "no output note hangs: "
                                       << ::testing::PrintToString (pitchesOf (rig.output()));
    ::testing::Test::RecordProperty ("skippedBlocks", api.getSkippedBlocks());
    ::testing::Test::RecordProperty ("lostEvents", rig.machine->getLostDeferredEvents());
}

/** A script that takes every note (transposed) and one that lets them pass; both spend much of
    each block in OnFrame, so the lock is busy as a real script keeps it. */
const char* const burstScripts[] = {
    "function OnNote (c, p, v) Count (c, p, v) Note (c, p + 12, v) end\n",
    "",
};
} // namespace

TEST (LuaRenderThread, ARingThatOverflowsLosesWholeNotesOnly)
{
    // The script is busy for 600 blocks, each ending one note and starting the next: far more
    // events than the ring holds. The script sees whole notes only, and nothing hangs.
    ContendedMachine rig ("on, off, unmatched, held = 0, 0, 0, {}\n"
                          "function OnNote (c, p, v)\n"
                          "  if v > 0 then on = on + 1; held[p] = (held[p] or 0) + 1\n"
                          "  else off = off + 1; held[p] = (held[p] or 0) - 1\n"
                          "    if held[p] < 0 then unmatched = unmatched + 1 end end\n"
                          "  Note (c, p + 12, v)\n"
                          "end\n");
    ASSERT_NE (rig.machine, nullptr) << rig.error;
    rig.block ({ note (1, 30, 1) });

    constexpr int blocks = 600;
    {
        LockHolder busy (rig.machine->getAPI()->getScriptLock());
        for (int b = 1; b <= blocks; ++b)
            rig.block ({ note (1, 30 + b % 40, 1) });
    }

    // What waited reaches the script a block's gathering at a time.
    for (int b = 0; b < LuaMidiProcessor::maxDeferredEvents; ++b)
        rig.block ({});

    auto& api = *rig.machine->getAPI();
    const double seen = api.getNumberGlobal ("on").value_or (-1.0);
    EXPECT_GT (rig.machine->getLostDeferredEvents(), 0) << "the ring overflowed";
    EXPECT_EQ (api.getNumberGlobal ("off"), seen);
    EXPECT_EQ (api.getNumberGlobal ("unmatched"), 0.0);
    EXPECT_EQ (seen + rig.machine->getLostDeferredEvents() / 2.0, (double) blocks + 1);
    EXPECT_TRUE (rig.output().empty()) << ::testing::PrintToString (pitchesOf (rig.output()));

    // The log says it, once.
    juce::String line;
    ASSERT_TRUE (rig.machine->popLogLine (line));
    EXPECT_TRUE (line.startsWith ("Script \"Contended\" (")) << line;
    EXPECT_TRUE (
        line.endsWith (juce::String (rig.machine->getLostDeferredEvents()) + " " + LuaMidiProcessor::lostEventsNotice))
        << line;
    EXPECT_FALSE (rig.machine->popLogLine (line)) << line;
}

namespace
{
/** The notes of the example bass line, in order. */
const int bassLine[] = { 28, 28, 31, 33, 38, 40, 45, 33, 36, 35, 43, 43, 47, 40, 28 };

/** Plays `notes` notes of the bass line through a pass-through script, one a block: each block
    ends a note and starts the next. Another thread holds the script lock for `heldBlocks` of every
    `cycleBlocks` blocks: a LockHolder taken and let go of between blocks, or, when `paced`, a
    thread of its own that takes the lock and holds it while blocks come every 5.8 ms in real time,
    and lets it go after the blocks of its share. The blocks wait for that thread only where it
    takes or lets go of the lock, so that a loaded machine, which may hold either thread up, changes
    no block's share; the time between blocks is the real time the collector's thread works in.
    Then blocks without notes until everything that waited is out. */
fixtures::HeardMidi playTheLineAgainstAHeldLock (int notes, int heldBlocks, int cycleBlocks, bool paced)
{
    ContendedMachine rig ("function OnNote (c, p, v) Note (c, p, v) end");
    EXPECT_NE (rig.machine, nullptr) << rig.error;
    fixtures::HeardMidi heard;

    if (rig.machine == nullptr)
        return heard;

    auto& lock = rig.machine->getAPI()->getScriptLock();
    std::unique_ptr<LockHolder> holder;

    // The paced holder's side: the blocks played, whether it holds the lock, and the end of play.
    std::atomic<int> played { 0 };
    std::atomic<bool> holding { false }, playing { true };
    std::thread pacedHolder;
    const auto waitFor = [] (auto&& isTrue) {
        while (! isTrue())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    };

    if (paced)
        pacedHolder = std::thread ([&] {
            for (int start = 0; playing.load(); start += cycleBlocks)
            {
                {
                    const juce::ScopedLock sl (lock);
                    holding.store (true);
                    waitFor ([&] { return played.load() >= start + heldBlocks || ! playing.load(); });
                }
                holding.store (false);
                waitFor ([&] { return played.load() >= start + cycleBlocks || ! playing.load(); });
            }
        });

    const auto blockPeriod = std::chrono::microseconds (5805);
    auto due = std::chrono::steady_clock::now();
    int block = 0;

    const auto play = [&] (std::vector<TrackedNote> input) {
        const bool held = block % cycleBlocks < heldBlocks;

        if (! paced)
        {
            if (held && holder == nullptr)
                holder = std::make_unique<LockHolder> (lock);
            else if (! held)
                holder = nullptr;
        }
        else if (playing.load())
        {
            waitFor ([&] { return holding.load() == held; });
        }

        rig.block (std::move (input));
        heard.hear (rig.machine->outputFrame);
        ++block;

        if (paced)
        {
            played.store (block);

            // A block held up by a loaded machine is not made up for by a burst of blocks.
            due = std::max (due + blockPeriod, std::chrono::steady_clock::now());
            std::this_thread::sleep_until (due);
        }
    };

    for (int i = 0; i < notes; ++i)
        play ({ note (1, bassLine[i % std::size (bassLine)], 1) });

    playing.store (false);
    if (pacedHolder.joinable())
        pacedHolder.join();
    holder = nullptr;

    // (Notes that still wait may follow a block in which nothing sounds.)
    for (int i = 0; i < 64; ++i)
        play ({});

    EXPECT_EQ (rig.machine->getLostDeferredEvents(), 0);
    EXPECT_TRUE (rig.output().empty()) << ::testing::PrintToString (pitchesOf (rig.output()));
    ::testing::Test::RecordProperty ("skippedBlocks", rig.machine->getAPI()->getSkippedBlocks());
    ::testing::Test::RecordProperty ("noteStarts", (int) heard.starts.size());
    return heard;
}

std::vector<int> bassLineNotes (int notes)
{
    std::vector<int> pitches;
    for (int i = 0; i < notes; ++i)
        pitches.push_back (bassLine[i % std::size (bassLine)]);
    return pitches;
}
} // namespace

TEST (LuaRenderThread, EveryNoteThatWaitedForTheScriptSoundsInOrder)
{
    // The lock held 100 ms of every 150 (17 blocks of 5.8 ms in 26): the notes that waited come
    // out together, a block each at least, a struck-again key a block later than the one before.
    constexpr int notes = 20 * 26;
    const auto heard = playTheLineAgainstAHeldLock (notes, 17, 26, false);
    EXPECT_EQ (heard.starts, bassLineNotes (notes));
    EXPECT_GE (heard.shortest, 1) << "every note sounds for a block at least";
}

TEST (LuaRenderThread, EveryNoteTheScriptSeesUnderLockBurstsEnds)
{
    for (const char* script : burstScripts)
    {
        SCOPED_TRACE (script);
        playNotesAgainstLockBursts (script, 1000);
    }
}

TEST (LuaRenderThreadLong, TenThousandNotesUnderLockBurstsAllEnd)
{
    for (const char* script : burstScripts)
    {
        SCOPED_TRACE (script);
        playNotesAgainstLockBursts (script, 10000);
    }
}

TEST (LuaRenderThreadLong, EveryNoteComesOutWhileTheLockIsHeld100MsOfEvery150)
{
    // In real time: a block every 5.8 ms, the lock held by another thread for 17 blocks (100 ms)
    // of every 26 (150 ms).
    constexpr int notes = 2767;
    const auto heard = playTheLineAgainstAHeldLock (notes, 17, 26, true);
    EXPECT_EQ (heard.starts, bassLineNotes (notes));
    EXPECT_GE (heard.shortest, 1);
    std::cout << heard.starts.size() << " of " << notes << " note starts came out\n";
}

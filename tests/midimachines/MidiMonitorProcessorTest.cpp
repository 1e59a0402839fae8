// The MIDI monitor: it logs what the player's MIDI output sends for the same frames, keeps the
// newest 49 messages when nobody reads, passes nothing on, and its log is read on another thread
// while blocks are processed.

#include "midimachines/MidiMonitorProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MachineRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using fixtures::bytesOf;
using fixtures::note;

namespace
{
using Bytes = std::vector<std::vector<int>>;

// Converts only the first n entries, because the rest of the buffer is filled with default
// messages. Reading also empties the log: the first test compares each read with a single frame's
// output, so messages left over from an earlier frame would fail it.
Bytes readAll (MidiMonitorProcessor& monitor)
{
    std::vector<juce::MidiMessage> messages (MidiMonitorProcessor::logCapacity);
    const int n = monitor.readLoggedMessages (messages.data(), (int) messages.size());

    Bytes bytes;
    for (int i = 0; i < n; ++i)
        bytes.emplace_back (messages[(size_t) i].getRawData(),
                            messages[(size_t) i].getRawData() + messages[(size_t) i].getRawDataSize());
    return bytes;
}
} // namespace

TEST (MidiMonitorProcessor, LogsWhatThePlayerWouldSendForTheSameFrames)
{
    std::vector<TarvexFrame> frames (4);
    // The arguments are channel, pitch, age in frames and level. Age 1 marks a note that starts in
    // this frame, so 40 starts here and is merely held in the next frame, where 45 starts.
    frames[0].notes = { note (1, 40, 1, 90.0f) };
    frames[0].midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    frames[1].notes = { note (1, 40, 2, 90.0f), note (2, 45, 1, 60.0f) };
    frames[1].afterTouch = true;
    // Note 40 is absent here but was present one frame earlier, so this frame has to log its end.
    frames[2].notes = { note (2, 45, 2, 60.0f) };
    frames[2].pitchBendRange = 2;

    fixtures::MachineRunner<MidiMonitorProcessor> monitor;
    std::vector<NoteKey> playerKeys;
    juce::MidiBuffer playerMidi;

    for (auto& frame : frames)
    {
        monitor.input = frame;
        monitor.machine->process (monitor.audio, &monitor.input);

        // The keys must still be those of the previous frame when toMidi runs. Collecting them
        // first would put this frame's new notes among the old keys, and an age-1 note with an old
        // key counts as struck again.
        TarvexFrame::toMidi (frame, playerKeys, playerMidi);
        TarvexFrame::collectNoteKeys (frame, playerKeys);

        const auto sent = bytesOf (playerMidi);
        EXPECT_EQ (readAll (*monitor.machine), sent);
        // Without this check, two empty lists would compare equal and the test would prove
        // nothing.
        EXPECT_FALSE (sent.empty());
    }

    EXPECT_TRUE (monitor.output().empty()) << "the monitor passes nothing on";
    EXPECT_EQ (monitor.machine->getName(), "MIDI Monitor");
    EXPECT_EQ (monitor.machine->getEditorKind(), EditorKind::midiMonitor);
}

TEST (MidiMonitorProcessor, KeepsTheNewestFortyNineWhenNobodyReads)
{
    fixtures::MachineRunner<MidiMonitorProcessor> monitor;
    for (int i = 0; i < 60; ++i)
        monitor.input.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), i);
    monitor.block ({});

    // The count is taken before readAll, which drains the log. The log holds one message less than
    // its capacity.
    EXPECT_EQ (monitor.machine->getNumLoggedMessages(), MidiMonitorProcessor::logCapacity - 1);

    const auto logged = readAll (*monitor.machine);
    ASSERT_EQ (logged.size(), 49u);
    // Values 0 to 59 went in and 60 - 49 = 11 were dropped, so the first survivor carries 11 and
    // the last 11 + 48 = 59.
    for (int i = 0; i < 49; ++i)
        EXPECT_EQ (logged[(size_t) i], (std::vector<int> { 0xB0, 7, 11 + i })) << "the oldest eleven were dropped";
}

TEST (MidiMonitorProcessor, LogsWithoutAllocatingWhileTheDisplayReads)
{
    fixtures::MachineRunner<MidiMonitorProcessor> monitor;
    monitor.input.frameDuration = 5.8f;

    std::atomic<bool> running { true };
    std::atomic<int> read { 0 };
    // Nothing between here and the join may return early, as an ASSERT would: destroying a thread
    // that is still joinable terminates the program.
    std::thread display ([&] {
        std::vector<juce::MidiMessage> messages (MidiMonitorProcessor::logCapacity);
        while (running)
            read += monitor.machine->readLoggedMessages (messages.data(), (int) messages.size());
    });

    const std::vector<TrackedNote> a { note (1, 40, 1), note (1, 45, 1) };
    const std::vector<TrackedNote> b { note (1, 40, 2), note (1, 47, 1) };
    long allocations = 0;
    for (int i = 0; i < 4000; ++i)
    {
        // Switching between the two lists gives every block something to log, since 45 and 47 take
        // turns starting. The copy is made before the guard exists, so its own allocations are not
        // counted.
        monitor.input.notes = (i % 2) == 0 ? a : b;
        AllocationGuard guard;
        monitor.machine->process (monitor.audio, &monitor.input);
        allocations += guard.allocations();
    }

    running = false;
    display.join();
    EXPECT_EQ (allocations, 0);
    // The display thread may have fetched everything or may hardly have run, so the messages it
    // read and those still in the log are added up to show that logging took place.
    EXPECT_GT (read.load() + monitor.machine->getNumLoggedMessages(), 0);
}

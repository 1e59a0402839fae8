// The audio system: the CPU-load window, the block rates and status text, MIDI leaving through the
// selected device and the host buffer (or not at all while MIDI output is off), and a steady-state
// block that allocates nothing.

#include "engine/ExternalAudioSystem.h"
#include "engine/TarvexEngine.h"
#include "engine/TarvexPlayer.h"
#include "support/AllocationGuard.h"
#include "support/FakeMidiDevices.h"
#include "support/GuiEnvironment.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

//==============================================================================
TEST (CpuLoadMeter, AveragesTheBlocksOfAboutTheLastSecond)
{
    struct Case
    {
        const char* name;
        int blocksPerSecond;
        // How many of the newest entries the mean and the peak should cover.
        int window;
    };

    // 48000 Hz in blocks of 64 samples gives 750 blocks per second; the window stops at 650.
    const Case cases[] = { { "750 blocks per second", 750, 650 },
                           { "172 blocks per second", 172, 172 },
                           { "650 blocks per second", 650, 650 },
                           { "1 block per second", 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CpuLoadMeter meter;

        // Older entries at 0.9 (filling the whole ring), then exactly `window` newest entries at
        // 0.25: any entry outside the window moves the mean.
        for (int i = 0; i < CpuLoadMeter::numEntries; ++i)
            meter.add (0.9f);
        for (int i = 0; i < c.window; ++i)
            meter.add (0.25f);

        // One entry too many would show: with a window of 650, a single 0.9 more lifts the mean
        // from 0.25 to about 0.251 and the peak to 0.9.
        EXPECT_FLOAT_EQ (meter.get (c.blocksPerSecond, false), 0.25f);
        EXPECT_FLOAT_EQ (meter.get (c.blocksPerSecond, true), 0.25f);

        // The new entry pushes the oldest one out of the window. For 172 blocks the mean becomes
        // (171 * 0.25 + 0.5) / 172, about 0.2515, and for a window of 1 it is 0.5 itself.
        meter.add (0.5f);
        EXPECT_FLOAT_EQ (meter.get (c.blocksPerSecond, false),
                         (0.25f * (float) (c.window - 1) + 0.5f) / (float) c.window);
    }
}

TEST (CpuLoadMeter, ReportsAPeakOfAtMostOne)
{
    CpuLoadMeter meter;
    for (int i = 0; i < 100; ++i)
        meter.add (i == 50 ? 1.7f : 0.1f);

    EXPECT_EQ (meter.get (172, true), 1.0f);
    // Only 100 entries were added, and the other 72 of the window count as zero: 11.6 / 172 is
    // about 0.067. The 1.7 goes into the mean in full, as only the reported result stops at one.
    EXPECT_NEAR (meter.get (172, false), (99 * 0.1f + 1.7f) / 172.0f, 1e-6f);
    EXPECT_LT (meter.get (100, false), 1.0f);
}

TEST (CpuLoadMeter, UsesTheNewestBlockWhenBlocksLastLongerThanTwoSeconds)
{
    CpuLoadMeter meter;
    meter.add (0.3f);
    meter.add (0.6f);

    // A window of no entries would leave nothing to divide by, so zero and negative rates both
    // fall back to the last entry added.
    for (int blocksPerSecond : { 0, -1 })
    {
        EXPECT_FLOAT_EQ (meter.get (blocksPerSecond, false), 0.6f);
        EXPECT_FLOAT_EQ (meter.get (blocksPerSecond, true), 0.6f);
    }
}

//==============================================================================
namespace
{
// Runs a real engine and audio system over fake MIDI devices. Tests fill hostMidi, call block(),
// and then compare hostMidi with the bytes that the device recorded.
class ExternalAudioSystemTest : public GuiTest
{
protected:
    ExternalAudioSystemTest()
    {
        folder.createDirectory();
        logger = std::make_unique<juce::FileLogger> (folder.getChildFile ("log.txt"), "", -1);
        // The engine's log callback goes through the logger member, so the logger has to exist
        // before the engine and outlive it.
        engine = new TarvexEngine (folder.getFullPathName(),
                                   [this] (const juce::String& line) { logger->logMessage (line); });

        auto fake = std::make_unique<fixtures::FakeMidiDevices>();
        // The audio system takes ownership below, so this plain pointer is kept for later access
        // and does not own the devices.
        devices = fake.get();
        devices->destinations.push_back ({ "Synth A", "seq:20:0" });
        audio = std::make_unique<ExternalAudioSystem> (engine.get(), "Dunmerro #1", std::move (fake));

        // Room made in advance keeps the buffer from growing while a block writes its events,
        // which the test for allocations would count.
        hostMidi.ensureSize (4096);
    }

    ~ExternalAudioSystemTest() override
    {
        // The order matters: the audio system was given a plain pointer to the engine, the engine
        // logs through the logger, and the logger's file lies in the folder that is deleted last.
        audio = nullptr;
        engine = nullptr;
        logger = nullptr;
        folder.deleteRecursively();
    }

    // The audio system and the engine must be told the same rate and block size. Here the former
    // gets them through its public fields.
    void prepare (int rate, int blockSize)
    {
        audio->sampleRate = rate;
        audio->blockSize = blockSize;
        engine->prepare (rate, blockSize);
    }

    void block (int numSamples, int inputChannels = 2)
    {
        // The last argument keeps the memory already there, so blocks of up to 8192 samples only
        // change the buffer's stated size.
        input.setSize (inputChannels, numSamples, false, false, true);
        output.setSize (2, numSamples, false, false, true);
        input.clear();
        audio->processBlock (input, output, hostMidi);
    }

    // Null when no device is selected or when it is not a recording one.
    fixtures::RecordingMidiDevice* currentDevice() const
    {
        return dynamic_cast<fixtures::RecordingMidiDevice*> (audio->getMidiOutputDevice().get());
    }

    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-audio-") };
    std::unique_ptr<juce::FileLogger> logger;
    TarvexEngine::Ptr engine;
    fixtures::FakeMidiDevices* devices = nullptr;
    std::unique_ptr<ExternalAudioSystem> audio;
    juce::AudioBuffer<float> input { 2, 8192 }, output { 2, 8192 };
    juce::MidiBuffer hostMidi;
};

// Joins the events in buffer order and drops their sample positions, which gives the plain byte
// stream a device receives.
std::vector<juce::uint8> allBytesOf (const juce::MidiBuffer& buffer)
{
    std::vector<juce::uint8> result;
    for (const auto event : buffer)
        result.insert (result.end(), event.data, event.data + event.numBytes);
    return result;
}

// Keeps the status byte and the note number only, so velocities and other kinds of messages do not
// affect the comparison. On channel 1, 0x90 is a note-on and 0x80 a note-off.
std::vector<std::vector<int>> noteMessagesOf (const juce::MidiBuffer& buffer)
{
    std::vector<std::vector<int>> result;
    for (const auto event : buffer)
        if (event.getMessage().isNoteOnOrOff())
            result.push_back ({ event.data[0], event.data[1] });
    return result;
}
} // namespace

TEST_F (ExternalAudioSystemTest, MeasuresBlocksAndDescribesItsState)
{
    // These are the values before the first block. As MIDI output starts switched off, each test
    // that expects MIDI to leave has to switch it on first.
    EXPECT_EQ (audio->blocksPerSecond.load(), 200);
    EXPECT_TRUE (audio->midiOutputOff.load());

    struct Case
    {
        const char* name;
        int sampleRate, numSamples, blocksPerSecond;
        const char* status;
    };

    // The rate is divided by the block's length and the fraction dropped: 44100 / 256 is 172.27
    // and gives 172, and 8000 / 24000 gives 0. Without samples or without a rate there is nothing
    // to divide, and 100 stands in.
    const Case cases[] = {
        { "44100 Hz, 256 samples", 44100, 256, 172, "e 44100 172" },
        { "48000 Hz, 64 samples", 48000, 64, 750, "e 48000 750" },
        { "an empty block", 48000, 0, 100, "e 48000 100" },
        { "not prepared", 0, 256, 100, "e 0 100" },
        { "a block of three seconds", 8000, 24000, 0, "e 8000 0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the rate is set here. The block size and the channel counts checked below have to
        // come from the buffers passed to the block.
        audio->sampleRate = c.sampleRate;
        block (c.numSamples, 1);

        EXPECT_EQ (audio->blocksPerSecond.load(), c.blocksPerSecond);
        EXPECT_EQ (audio->blockSize.load(), c.numSamples);
        EXPECT_EQ (audio->numInputChannels.load(), 1);
        EXPECT_EQ (audio->numOutputChannels.load(), 2);
        EXPECT_EQ (audio->getStatusText(), c.status);

        // The load depends on the machine's speed, so only its range is checked. It must stay
        // finite even for the empty block and the rate of zero.
        const float load = audio->getCpuLoad (false);
        EXPECT_TRUE (std::isfinite (load));
        EXPECT_GE (load, 0.0f);
        EXPECT_LE (load, 1.0f);
    }
}

TEST_F (ExternalAudioSystemTest, SendsTheEnginesMidiToTheDeviceAndTheHost)
{
    prepare (48000, 256);
    audio->midiOutputOff = false;
    ASSERT_TRUE (audio->selectMidiOutput ("virtualmidi"));
    EXPECT_EQ (audio->getMidiOutputName(), "virtualmidi");
    auto* device = currentDevice();
    ASSERT_NE (device, nullptr);
    // The selected name stays "virtualmidi", while the port itself is named after the name given
    // to the audio system.
    EXPECT_EQ (device->name, "Dunmerro #1 out");

    hostMidi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 17);
    block (256);

    // The host buffer holds exactly what was sent; the host's own events were consumed.
    EXPECT_EQ (noteMessagesOf (hostMidi), (std::vector<std::vector<int>> { { 0x90, 45 } }));
    const auto sent = device->getBytes();
    EXPECT_EQ (sent, allBytesOf (hostMidi));

    // Another device takes over at once; the first hears nothing more.
    ASSERT_TRUE (audio->selectMidiOutput ("Synth A"));
    // The buffer still holds what the last block sent, and without clearing it that would go in
    // again as the host's input.
    hostMidi.clear();
    hostMidi.addEvent (juce::MidiMessage::noteOff (1, 45), 3);
    block (256);

    EXPECT_EQ (device->getBytes(), sent);
    ASSERT_NE (currentDevice(), nullptr);
    EXPECT_EQ (currentDevice()->getBytes(), allBytesOf (hostMidi));
    EXPECT_EQ (noteMessagesOf (hostMidi), (std::vector<std::vector<int>> { { 0x80, 45 } }));
}

TEST_F (ExternalAudioSystemTest, MidiReachesTheHostWhileNoDeviceIsSelected)
{
    prepare (48000, 256);
    audio->midiOutputOff = false;

    hostMidi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 90), 0);
    block (256);

    EXPECT_EQ (audio->getMidiOutputName(), "");
    EXPECT_EQ (noteMessagesOf (hostMidi), (std::vector<std::vector<int>> { { 0x90, 50 } }));
}

TEST_F (ExternalAudioSystemTest, NoMidiLeavesWhileMidiOutputIsOff)
{
    prepare (48000, 256);
    ASSERT_TRUE (audio->selectMidiOutput ("virtualmidi"));
    audio->midiOutputOff = true;

    hostMidi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
    block (256);

    // The host's own note is gone too: it is consumed as input and not passed through, although
    // nothing takes its place.
    EXPECT_TRUE (hostMidi.isEmpty());
    EXPECT_TRUE (currentDevice()->getBytes().empty());
}

TEST_F (ExternalAudioSystemTest, ClearsTheOutputAndForwardsTheRoutingCalls)
{
    output.setSize (2, 64, false, false, true);
    // A sample left over from before shows that the block overwrites the output and does not add
    // to it.
    output.setSample (0, 0, 1.0f);
    input.setSize (2, 64, false, false, true);
    input.clear();
    audio->processBlock (input, output, hostMidi);
    EXPECT_EQ (output.getMagnitude (0, 64), 0.0f);

    EXPECT_FALSE (audio->selectMidiOutput ("Synth Z"));
    ASSERT_TRUE (audio->selectMidiOutput ("Synth A"));
    const auto synthA = audio->getMidiOutputDevice();

    // A second device with the selected one's name is accepted but does not replace it, so the
    // device in use stays the same object.
    EXPECT_TRUE (audio->setMidiOutputDevice (new fixtures::RecordingMidiDevice ("Synth A")));
    EXPECT_EQ (audio->getMidiOutputDevice(), synthA);
    EXPECT_TRUE (audio->setMidiOutputDevice (nullptr));
    EXPECT_EQ (audio->getMidiOutputDevice(), nullptr);
    EXPECT_EQ (audio->getMidiOutputName(), "");
}

TEST_F (ExternalAudioSystemTest, ProcessesSteadyStateBlocksWithoutAllocating)
{
    prepare (48000, 256);
    audio->midiOutputOff = false;
    ASSERT_TRUE (audio->selectMidiOutput ("virtualmidi"));

    // Each block starts one note and ends the one before: k = 1 starts 41 and ends 40, and k = 12
    // starts 40 and ends 51. So notes do not pile up from block to block.
    const auto addNotes = [this] (int k) {
        hostMidi.clear();
        hostMidi.addEvent (juce::MidiMessage::noteOn (1, 40 + k % 12, (juce::uint8) 100), 5);
        hostMidi.addEvent (juce::MidiMessage::noteOff (1, 40 + (k + 11) % 12), 9);
    };

    // These blocks let buffers that grow on first use reach their size before the measured one.
    for (int k = 0; k < 30; ++k)
    {
        addNotes (k);
        block (256);
    }

    addNotes (30);
    // The notes are added before this, and processBlock is called directly and not through
    // block(), so that only its own allocations count.
    EXPECT_NO_HEAP_TRAFFIC (audio->processBlock (input, output, hostMidi));
    // Shows that messages did reach the device, as a path that sends nothing would pass the check
    // above too easily.
    EXPECT_GT (currentDevice()->messagesSent.load(), 0);
}

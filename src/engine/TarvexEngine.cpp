#include "engine/TarvexEngine.h"

#include "engine/TarvexPlayer.h"
#include "instruments/recorder/Muxer.h"
#include "model/TarvexFrame.h"
#include "rack/BuiltInModules.h"

#include <iostream>

namespace
{
constexpr int displayFrameNoteCapacity = 6;
}

TarvexEngine::TarvexEngine (const juce::String& userDirectoryPath, const StartupLog& logger)
    : userDirectory (userDirectoryPath)
{
    // The weak references the module contexts' log keeps share what is made here, before any
    // other thread may make a context.
    [[maybe_unused]] const juce::WeakReference<TarvexEngine> madeNow (this);

    logger ("Initializing platform");

    platform = std::make_unique<LinuxPlatform>();
    platform->setMachineIdentifier (LinuxPlatform::findMachineIdentifier());
    platform->addObserver (this);

    logger ("Platform initialized");

    actors.push_back (
        new TarvexPlayer ([this] (LogLevel level, const juce::String& text) { logToObservers (level, text); }));

    logger ("Initializing audio formats");
    audioFormats.registerFormat (new juce::OggVorbisAudioFormat(), true);
    audioFormats.registerFormat (new juce::WavAudioFormat(), true);

    // VST3 only: the LV2 format is added when a patch first asks for an LV2 plug-in (it reads
    // every LV2 bundle of the system when it is made).
    logger ("Initializing plugin formats");
    pluginFormats.addFormat (new juce::VST3PluginFormat());

    midiFifo = std::make_unique<MidiMessageFifo> (midiFifoCapacity);
    midiBuffer.ensureSize (reservedMidiBytes);

    logger ("TarvexEngine is ready");
}

TarvexEngine::~TarvexEngine()
{
    logToObservers (LogLevel::info, "Shutting down TARVEX Engine");

    // Whoever is still registered with the platform is dropped without being told.
    platform->removeAllObservers();

    logToObservers (LogLevel::info, "Stopping engine...");

    if (auto* player = getPlayer())
        player->createRecognitionProcessor (RecognitionMode::none);

    logToObservers (LogLevel::info, "Engine stopped");

    // The player logs its last line through the observers, which are still registered.
    actors.clear();

    {
        const juce::ScopedLock sl (observerLock);
        observers.clear();
    }

    platform.reset();
}

//==============================================================================
void TarvexEngine::prepare (int rate, int size)
{
    logToObservers (LogLevel::info, "TarvexEngine processing " + juce::String (rate) + " " + juce::String (size));

    sampleRate = rate;
    blockSize = size;

    for (auto actor : actors)
        actor->prepareActor (rate, size);
}

void TarvexEngine::release()
{
    for (auto actor : actors)
        actor->releaseActor();
}

//==============================================================================
bool TarvexEngine::passesChannelFilter (const juce::MidiMessageMetadata& event, int channel) noexcept
{
    if (channel <= 0 || channel > 16)
        return true;

    if (event.numBytes < 1)
        return false;

    const int status = event.data[0];
    const int eventChannel = status < 0xf0 ? (status & 0x0f) + 1 : 0;
    return eventChannel == channel;
}

int TarvexEngine::processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                juce::MidiBuffer& midiIn, juce::MidiBuffer* midiOut)
{
    const int numSamples = input.getNumSamples();
    blockSize.store (numSamples, std::memory_order_relaxed);

    if (output.getNumSamples() != numSamples)
        return 0;

    midiBuffer.clear();

    // Host MIDI through the channel filter; positions within the block are not kept.
    const int channel = midiInputChannel.load (std::memory_order_relaxed);

    for (const auto event : midiIn)
        if (passesChannelFilter (event, channel))
            midiBuffer.addEvent (event.data, event.numBytes, 0);

    // The message thread's MIDI follows, unfiltered.
    while (midiFifo->pop (&queuedMessage, 1) == 1)
        midiBuffer.addEvent (queuedMessage, 0);

    for (const auto event : midiBuffer)
    {
        if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == sustainController)
            sustain.store (event.data[2] >= sustainOnThreshold, std::memory_order_relaxed);
    }

    output.clear();

    // The host's transport moving back ends the running recording.
    if (transportPosition >= 0 && previousTransportPosition >= 0 && transportPosition < previousTransportPosition)
        handOverRecording();

    previousTransportPosition = transportPosition;

    actors.front()->processActorBlock (input, output, midiBuffer, midiOut, position,
                                       sampleRate.load (std::memory_order_relaxed));
    return position;
}

bool TarvexEngine::handOverRecording() noexcept
{
    auto* player = getPlayer();
    if (player == nullptr)
        return false;

    // The swap keeps its own reference, so this one is never the last.
    const auto recorder = player->getRecorder();

    if (recorder == nullptr || recorder->handedOver.load())
        return false;

    recorder->handedOver.store (true, std::memory_order_release);

    if (finishedRecordings.push (recorder.get()))
        return true;

    recorder->handedOver.store (false, std::memory_order_release); // the queue is full: record on
    return false;
}

void TarvexEngine::finishHandedOverRecordings()
{
    auto* player = getPlayer();

    while (auto recorder = finishedRecordings.pop())
    {
        if (player != nullptr && player->getRecorder() == recorder)
            player->setRecorder (nullptr);

        auto* muxer = dynamic_cast<Muxer*> (recorder.get());
        if (muxer == nullptr || player == nullptr)
            continue;

        const auto track = muxer->finish();

        if (track->frameData != nullptr && track->frameCount > 0)
        {
            const auto bytes = (double) track->frameData->getSize()
                               + (track->audioData != nullptr ? (double) track->audioData->getSize() : 0.0);
            std::cout << "Recorded: " << bytes / (1024.0 * 1024.0) << " mb, frames:" << track->frameCount
                      << ", Kb/frame: " << (double) track->frameData->getSize() / 1024.0 / track->frameCount
                      << std::endl;
        }

        for (int i = 0; i < observers.size(); ++i)
            observers[i]->recordingFinished (*player, track);
    }
}

//==============================================================================
void TarvexEngine::update()
{
    auto* player = getPlayer();

    if (player == nullptr)
        return;

    finishHandedOverRecordings();

    if (auto recorder = player->getRecorder())
        if (auto* muxer = dynamic_cast<Muxer*> (recorder.get()))
            muxer->prepareAhead();

    auto& playerMidi = player->getMidiOutFifo();
    juce::MidiMessage message;

    while (playerMidi.pop (&message, 1) == 1)
    {
        for (int i = 0; i < observers.size(); ++i)
            if (auto* observer = observers[i]; observer->receivesPlayerData)
                observer->midiFromEngine (*player, message);
    }

    TarvexFrame frame;
    frame.notes.reserve (displayFrameNoteCapacity);
    player->copyDisplayFrame (frame);

    for (int i = 0; i < observers.size(); ++i)
        if (auto* observer = observers[i]; observer->receivesPlayerData)
            observer->frameReady (*player, frame);

    player->releasePending();

    // What the rack's MIDI output dropped at its ceiling, and what the modules had for the log
    // while they played (a script's first error of a kind).
    for (juce::String line; player->popMidiCeilingLine (line);)
        logToObservers (LogLevel::warning, line);

    for (int slot = 0; slot < numProcessedSlots; ++slot)
        if (auto module = player->getRackSlot (slot).getInstance())
            for (juce::String line; module->popLogLine (line);)
                logToObservers (LogLevel::warning, line);
}

void TarvexEngine::queueMidi (const juce::MidiMessage& message)
{
    midiFifo->writeDroppingOldest (message);
}

void TarvexEngine::allNotesOff()
{
    for (int note = 1; note <= 127; ++note)
        queueMidi (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
}

void TarvexEngine::toggleSustain()
{
    queueMidi (juce::MidiMessage::controllerEvent (1, sustainController, sustain.load() ? 0 : 127));
}

juce::File TarvexEngine::makeUserDirectory (const juce::String& name)
{
    const auto folder = userDirectory.getChildFile (name);

    if (folder.getFullPathName().isNotEmpty() && folder.exists())
        return folder;

    if (folder.createDirectory().wasOk())
        return folder;

    logToObservers (LogLevel::error, "Could not create directory: " + folder.getFullPathName());
    return {};
}

//==============================================================================
void TarvexEngine::addObserver (TarvexEngineObserver* observer)
{
    const juce::ScopedLock sl (observerLock);
    observers.add (observer);
}

void TarvexEngine::removeObserver (TarvexEngineObserver* observer)
{
    const juce::ScopedLock sl (observerLock);
    observers.removeAllInstancesOf (observer);
}

VSTHostProcessor::Ptr TarvexEngine::createProcessor (const juce::PluginDescription& description, bool restoringState,
                                                     juce::String& errorMessage)
{
    return getModuleRegistry().create (description, makeModuleContext(), restoringState, errorMessage);
}

ModuleContext TarvexEngine::makeModuleContext()
{
    ModuleContext context;
    context.sampleRate = sampleRate.load();
    context.blockSize = TarvexPlayer::maxBlockSamples;
    context.audioFormats = &audioFormats;
    context.pluginFormats = &pluginFormats;
    context.userFolder = [this] (const juce::String& name) { return makeUserDirectory (name); };
    // A module may outlive the engine (a reference the UI holds) and log as it goes (a script's
    // OnEnd): a line after the engine is gone goes nowhere.
    context.log = [engine = juce::WeakReference<TarvexEngine> (this)] (const juce::String& text) {
        if (auto* alive = engine.get())
            alive->logToObservers (LogLevel::info, text);
    };
    return context;
}

void TarvexEngine::prepareModule (VSTHostProcessor& module)
{
    if (const int rate = sampleRate.load(); rate > 0)
        module.prepare (rate, TarvexPlayer::maxBlockSamples);
}

TarvexPlayer* TarvexEngine::getPlayer() const noexcept
{
    return actors.empty() ? nullptr : dynamic_cast<TarvexPlayer*> (actors.front().get());
}

void TarvexEngine::logToObservers (LogLevel level, const juce::String& text)
{
    // The prepare line comes from the host's prepare thread: the list must not change under it,
    // and an observer that has left must not be called any more.
    const juce::ScopedLock sl (observerLock);

    for (int i = 0; i < observers.size(); ++i)
        observers[i]->logMessage (level, text);
}

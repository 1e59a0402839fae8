#include "engine/TarvexPlayer.h"

#include "engine/RecognitionResampler.h"
#include "instruments/recorder/WavMuxer.h"
#include "instruments/song/annotators/FingerAnnotator.h"
#include "instruments/song/annotators/GlobalGripAnnotator.h"
#include "instruments/song/annotators/RootAnnotator.h"
#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/LuaMidiProcessor.h"
#include "model/MidiAppend.h"
#include "model/SilentSamples.h"
#include "recognition/BassRecognitionProcessor7.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"

#include <cmath>

namespace
{
constexpr double ln100 = 4.605170185988091; // an envelope coefficient takes a step to 1 % in its time
constexpr int maxInputChannels = 8;         // input copies up to this wide never allocate
constexpr double envelopeFloor = 1.0e-30;   // an input envelope below this is cleared

/** The sample rate the envelope uses: the block's rate when the audio chain accepts it. */
float guardedRate (int sampleRate) noexcept
{
    if (sampleRate < TarvexPlayer::lowestSampleRate || sampleRate > TarvexPlayer::highestSampleRate)
        return TarvexPlayer::fallbackSampleRate;
    return (float) sampleRate;
}

/** The per-sample retention of a one-pole follower that closes 99 % of a step in timeMs. */
double envelopeCoefficient (float rate, float timeMs) noexcept
{
    return std::exp (-ln100 / (double) (rate * timeMs * 0.001f));
}
} // namespace

//==============================================================================
TarvexPlayer::TarvexPlayer (LogFunction logFunctionToUse)
    : logFunction (std::move (logFunctionToUse)),
      velocityProcessor (new VelocityMidiProcessor (&tuning)),
      midiMatcher (std::make_unique<DeferredMidiMatcher>())
{
    // Sized through setSize(), which the blocks resize them with: the sizing constructor reserves
    // a few bytes less for the same shape, and the first block of the longest length would then
    // reallocate on the render thread.
    inputCopy.setSize (maxInputChannels, monoBufferSamples);
    inputCopy.clear();

    subBlockMidiOut.ensureSize (TarvexFrame::reservedMidiBytes);
    sentNotes.reserve (TarvexFrame::maxNotes);

    // Until the first prepare the engine has no rate: the envelope runs at the fallback rate.
    attackCoefficient = envelopeCoefficient (fallbackSampleRate, attackMs);
    releaseCoefficient = envelopeCoefficient (fallbackSampleRate, releaseMs);

    // The fade-out of a module leaving a slot is rendered in storage made here.
    for (auto& slot : rackSlots)
        slot.prepare (RackAudioChain::rackChannels, maxBlockSamples);
}

TarvexPlayer::~TarvexPlayer()
{
    log (LogLevel::info, "Destroying Plugin Managers");

    for (int slot = 0; slot < numProcessedSlots; ++slot)
        rackSlots[(size_t) slot].releaseInstance();

    midiMatcher.reset();
}

void TarvexPlayer::log (LogLevel level, const juce::String& text) const
{
    if (logFunction)
        logFunction (level, text);
}

//==============================================================================
void TarvexPlayer::prepareActor (int sampleRate, int)
{
    audioChain.restart();

    const float rate = guardedRate (sampleRate);
    attackCoefficient = envelopeCoefficient (rate, attackMs);
    releaseCoefficient = envelopeCoefficient (rate, releaseMs);
    inputEnvelope = 0.0;
    recognitionRest.prepare (sampleRate);

    if (sampleRate != lastPreparedSampleRate)
    {
        // The message thread may be changing the recognition settings meanwhile: the rebuild
        // waits for a change in progress and uses what it left.
        const juce::ScopedLock lock (recogniserLock);
        lastPreparedSampleRate = sampleRate;
        prepareRecognitionRate (sampleRate);
        rebuildRecogniser();
    }
    else
    {
        noteSources.resetResampler();
    }

    // The modules are prepared here, while the host processes nothing, for the longest block the
    // player hands them, so that no block prepares (and allocates) on the render thread.
    if (sampleRate > 0)
        for (int slot = 0; slot < numProcessedSlots; ++slot)
            if (auto module = rackSlots[(size_t) slot].getInstance())
                module->prepare (sampleRate, maxBlockSamples);
}

void TarvexPlayer::prepareRecognitionRate (int sampleRate)
{
    const int rate = sampleRate > 0 ? RecognitionResampler::chooseRecognitionRate (sampleRate) : 0;
    recognitionRate = rate;
    noteSources.prepareResampler (sampleRate, rate, maxBlockSamples);

    if (sampleRate <= 0)
        return;

    if (rate == 0)
        log (LogLevel::warning, "Sample rate " + juce::String (sampleRate) + " Hz: recognition needs a rate from "
                                    + juce::String (RecognitionResampler::lowestHostRate) + " to "
                                    + juce::String (RecognitionResampler::highestHostRate) + " Hz and is off");
    else if (noteSources.isResampling())
        log (LogLevel::info, "Sample rate " + juce::String (sampleRate)
                                 + " Hz: no recogniser runs at this rate; it hears the input resampled to "
                                 + juce::String (rate) + " Hz");
}

void TarvexPlayer::releaseActor()
{
    for (int slot = 0; slot < numProcessedSlots; ++slot)
        if (auto module = rackSlots[(size_t) slot].getInstance())
            module->releaseActor();
}

void TarvexPlayer::setRenderingOffline (bool offline) noexcept
{
    for (auto& slot : rackSlots)
        slot.setRenderingOffline (offline);
}

void TarvexPlayer::releasePending()
{
    for (auto& slot : rackSlots)
        slot.releasePending();

    legatoProcessor.releasePending();
    impulseProbe.releasePending();
    recorder.releasePending();

    // While the prepare thread publishes a recogniser, the replaced ones wait for the next call.
    const juce::ScopedTryLock lock (recogniserLock);

    if (lock.isLocked())
        recognitionProcessor.releasePending();
}

//==============================================================================
void TarvexPlayer::createRecognitionProcessor (RecognitionMode mode)
{
    const juce::ScopedLock lock (recogniserLock);
    recognitionMode = mode;

    if (mode == RecognitionMode::bass)
    {
        setTuning (Tuning::bassPlayed());
        polyphony = 1;
    }

    rebuildRecogniser();
}

void TarvexPlayer::setPolyphony (int voices)
{
    const juce::ScopedLock lock (recogniserLock);
    polyphony = voices;
    createRecognitionProcessor (recognitionMode);
}

void TarvexPlayer::rebuildRecogniser()
{
    // The old recogniser goes first. A block in progress keeps its own reference; the recogniser
    // is destroyed on the message thread, here or by releasePending() once that block is done.
    recognitionProcessor.clear();

    RecognitionProcessor::Ptr recogniser;
    const auto mode = recognitionMode.load();

    if (mode == RecognitionMode::bass)
        recogniser = new BassRecognitionProcessor7();
    else if (mode == RecognitionMode::guitar && polyphony == 1)
        recogniser = new GuitarMonoRecognitionProcessor();
    else if (mode == RecognitionMode::guitar)
        recogniser = new GuitarRecognitionProcessor7 (tuning);

    // The recogniser builds its analysers for the rate before the render thread can see it.
    if (recogniser != nullptr)
        recogniser->prepare (recognitionRate.load());

    setRecognitionProcessor (std::move (recogniser));
}

void TarvexPlayer::setRecognitionProcessor (RecognitionProcessor::Ptr recogniser)
{
    const juce::ScopedLock lock (recogniserLock);

    if (recogniser != nullptr)
        recogniser->setPitchBendMode (bendsEnabled.load(), bendRange.load());

    recognitionProcessor.set (std::move (recogniser));
}

bool TarvexPlayer::startRecording (int, bool dontStart, int tempo, int, int, bool beatAligned)
{
    if (getRecorder() != nullptr)
        return false;

    if (beatAligned && tempo > 0)
        beatLengthSamples = (int) std::floor ((double) lastPreparedSampleRate * 60.0 / tempo + 0.5);

    if (dontStart)
        return false;

    setRecorder (new WavMuxer ((double) lastPreparedSampleRate));
    return true;
}

float TarvexPlayer::computeVelocity (int pitch, float level) const
{
    return velocityProcessor->velocityFor (pitch, level);
}

float TarvexPlayer::getVelocityToneFactor (int pitch) const
{
    return velocityProcessor->toneFactorFor (pitch);
}

void TarvexPlayer::setTuning (const Tuning& newTuning)
{
    const juce::ScopedLock lock (recogniserLock);
    tuning = newTuning;
    velocityProcessor->setTuning (&tuning);
}

void TarvexPlayer::setPitchBendMode (bool enabled, int range)
{
    bendsEnabled = enabled;
    bendRange = range;

    if (auto recogniser = recognitionProcessor.get())
        recogniser->setPitchBendMode (enabled, range);

    if (auto instrument = rackSlots[slotIndex (RackSlot::instrument)].getInstance())
    {
        instrument->pitchBendRange = range;
        instrument->pitchBendRangeFlag = false;
    }
}

void TarvexPlayer::setLegato (int milliseconds)
{
    if (milliseconds <= 0)
        legatoProcessor.clear();
    else
        legatoProcessor.set (new LegatoMidiProcessor (milliseconds));
}

bool TarvexPlayer::copyRecognitionFrame (TarvexFrame& out)
{
    return recognitionSnapshot.tryRead (out) != SnapshotRead::busy;
}

TarvexPlayer::ScopedDisplayFrame::ScopedDisplayFrame (TarvexPlayer& player)
    : reading (player.displaySnapshot, SnapshotWait::untilFree)
{
}

void TarvexPlayer::copyDisplayFrame (TarvexFrame& out)
{
    displaySnapshot.read (out);
}

bool TarvexPlayer::copyOutputLevels (OutputLevels& out)
{
    out = { instrumentPeak.load(), guitarPeak.load(), outputPeak.load() };
    return true;
}

//==============================================================================
int TarvexPlayer::processActorBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                     juce::MidiBuffer& midi, juce::MidiBuffer* midiOut, int position, int sampleRate)
{
    constexpr int allEvents = std::numeric_limits<int>::max();
    const int numSamples = input.getNumSamples();
    midiCeiling.beginHostBlock();

    if (numSamples <= maxBlockSamples)
    {
        processBlock (input, output, midi, std::numeric_limits<int>::min(), allEvents, midiOut, position, sampleRate,
                      0);
        return 1;
    }

    // A long host block runs as sub-blocks of nearly equal length. Each views its part of the
    // host's buffers (no copy), takes the host events that fall inside it (the first also those
    // before the block, the last those after it) and adds its MIDI output at its offset.
    const int numSubBlocks = (numSamples + maxBlockSamples - 1) / maxBlockSamples;
    const int outputLength = output.getNumSamples();

    if (midiOut != nullptr)
        midiOut->clear();

    int start = 0;

    for (int k = 0; k < numSubBlocks; ++k)
    {
        const int end = (int) ((int64_t) numSamples * (k + 1) / numSubBlocks);
        const int length = end - start;

        juce::AudioBuffer<float> inputPart (const_cast<float* const*> (input.getArrayOfReadPointers()),
                                            input.getNumChannels(), start, length);
        juce::AudioBuffer<float> outputPart (output.getArrayOfWritePointers(), output.getNumChannels(),
                                             juce::jmin (start, outputLength),
                                             juce::jlimit (0, length, outputLength - start));

        processBlock (inputPart, outputPart, midi, k == 0 ? std::numeric_limits<int>::min() : start,
                      k == numSubBlocks - 1 ? allEvents : end, midiOut != nullptr ? &subBlockMidiOut : nullptr,
                      position + start, sampleRate, start);

        if (midiOut != nullptr)
            MidiAppend::events (*midiOut, subBlockMidiOut, start); // each sub-block after the one before

        start = end;
    }

    return 1;
}

void TarvexPlayer::processBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                 const juce::MidiBuffer& midi, int midiFrom, int midiTo, juce::MidiBuffer* midiOut,
                                 int position, int sampleRate, int timeOffset)
{
    const int numSamples = input.getNumSamples();

    copyInput (input, numSamples);
    inputPeak = RackAudioChain::decayedPeak (inputCopy.getMagnitude (0, numSamples), inputPeak);

    // The block's own references: an object replaced meanwhile lives until the block ends.
    const auto recogniser = recognitionProcessor.get();
    const auto instrument = rackSlots[slotIndex (RackSlot::instrument)].getInstance();
    const auto legato = legatoProcessor.get();
    const auto recordingTarget = recorder.get();
    const auto probe = impulseProbe.get();

    liveFrame.clearMidi();
    liveFrame.frameDuration = sampleRate > 0 ? (float) numSamples / (float) sampleRate * 1000.0f : 0.0f;
    liveFrame.legato = legato != nullptr;
    liveFrame.pitchBendRange = bendsEnabled.load() ? bendRange.load() : 0;
    liveFrame.afterTouch = afterTouchEnabled.load();

    followInputEnvelope (numSamples);
    noteSources.addHostMidi (midi, midiFrom, midiTo);

    setRecognitionPitchLimits (fullRangeLowestPitch, fullRangeHighestPitch);

    if (recogniser != nullptr && numSamples <= maxBlockSamples && inputCopy.getNumChannels() > 0
        && ! recognitionRest.shouldRest (inputCopy, numSamples, ! recognitionFrame.notes.empty(), *recogniser))
        noteSources.recognise (*recogniser, numSamples);

    for (auto& note : liveFrame.notes)
        ++note.frames;

    machineFrame.copyFrom (liveFrame);
    runNoteStages (legato.get());
    recognitionSnapshot.publish (recognitionFrame);
    displaySnapshot.publish (machineFrame);

    if (probe != nullptr)
        probe->startBlock (inputCopy, numSamples);

    audioChain.render (output, numSamples, position, sampleRate, instrument.get(), recordingTarget.get());

    // The frame's MIDI within what the host block has left of its ceiling; its notes' messages whole.
    const int midiBytes = midiCeiling.take (machineFrame);
    queueFrameMidi (timeOffset, midiBytes);

    if (midiOut != nullptr)
        TarvexFrame::toMidi (machineFrame, sentNotes, *midiOut, midiBytes);

    TarvexFrame::collectNoteKeys (machineFrame, sentNotes);

    if (probe != nullptr)
        probe->endBlock (output, output.getNumSamples());
}

//==============================================================================
void TarvexPlayer::copyInput (const juce::AudioBuffer<float>& input, int numSamples)
{
    RackAudioChain::copyBuffer (input, inputCopy, numSamples);

    const float gain = inputGain.load (std::memory_order_relaxed);

    if (inputCopy.getNumChannels() == 0 || inputCopy.hasBeenCleared())
        return;

    // Digital silence (every sample a positive zero, as a host passes when nothing plays) is
    // marked as such, so that the recogniser's rest, the envelope and the chain need not look at it.
    if (gain == 0.0f
        || SilentSamples::allPositiveZero (inputCopy.getArrayOfReadPointers(), inputCopy.getNumChannels(),
                                           (size_t) numSamples))
    {
        inputCopy.clear();
        return;
    }

    if (gain == 1.0f)
        return;

    for (int c = 0; c < inputCopy.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (inputCopy.getWritePointer (c), gain, numSamples);
}

void TarvexPlayer::followInputEnvelope (int numSamples)
{
    if (inputCopy.getNumChannels() * numSamples < 1)
    {
        liveFrame.inputEnvelope = 0.0f;
        return;
    }

    const bool silent = inputCopy.hasBeenCleared();

    // Silence into an envelope that has fallen to zero leaves it there.
    if (silent && inputEnvelope == 0.0)
    {
        liveFrame.inputEnvelope = 0.0f;
        return;
    }

    const auto* samples = inputCopy.getReadPointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        const double level = silent ? 0.0 : std::abs ((double) samples[i]);
        const double retention = level > inputEnvelope ? attackCoefficient : releaseCoefficient;
        inputEnvelope = inputEnvelope * retention + level * (1.0 - retention);
    }

    // Far below any level a meter or a machine tells from silence, the envelope is silence. Left
    // to decay, it would stop short of zero among the denormals (where a step rounds back to where
    // it was), and every later silent block would run the loop above in their slow arithmetic.
    if (inputEnvelope < envelopeFloor)
        inputEnvelope = 0.0;

    liveFrame.inputEnvelope = (float) inputEnvelope;
}

void TarvexPlayer::setRecognitionPitchLimits (uint8_t lowest, uint8_t highest)
{
    recognitionFrame.lowestPitch = lowest;
    recognitionFrame.highestPitch = highest;
}

void TarvexPlayer::runNoteStages (LegatoMidiProcessor* legato)
{
    velocityProcessor->process (emptyAudio, &machineFrame);
    machineFrame.copyFrom (velocityProcessor->outputFrame);

    if (legato != nullptr)
    {
        legato->process (emptyAudio, &machineFrame);
        machineFrame.copyFrom (legato->outputFrame);
    }

    bool limitsChanged = false;

    // The rack's scripts share one slice of the block's time, taking their turns in the order they
    // run (ScriptTimeShare).
    std::array<VSTHostProcessor::Ptr, numMidiMachineSlots> machines;
    int scripts = 0;

    for (int slot = 0; slot < numMidiMachineSlots; ++slot)
    {
        machines[(size_t) slot] = rackSlots[(size_t) slot].getInstance();

        if (const auto* script = dynamic_cast<const LuaMidiProcessor*> (machines[(size_t) slot].get()))
            scripts += script->runsScript() ? 1 : 0;
    }

    if (scripts > 0 && std::isfinite (machineFrame.frameDuration))
        scriptTime.beginBlock (LuaInterpreter::clockNow(), (std::int64_t) (machineFrame.frameDuration * 1.0e6),
                               scripts);

    for (const auto& module : machines)
    {
        if (auto* machine = dynamic_cast<MidiProcessor*> (module.get()))
        {
            auto* script = dynamic_cast<LuaMidiProcessor*> (machine);

            if (script != nullptr)
                script->shareBlockTime (&scriptTime);

            machine->process (emptyAudio, &machineFrame);

            if (script != nullptr)
                script->shareBlockTime (nullptr);

            machineFrame.copyFrom (machine->outputFrame);
            limitsChanged = true;
        }
    }

    if (limitsChanged)
        setRecognitionPitchLimits (machineFrame.lowestPitch, machineFrame.highestPitch);
}

void TarvexPlayer::queueFrameMidi (int timeOffset, int midiBytes)
{
    int queued = 0;

    for (const auto event : machineFrame.midi)
    {
        queued += TarvexFrame::storedMidiBytes (event.numBytes);

        if (queued > midiBytes)
            break;

        auto message = event.getMessage();
        message.setTimeStamp ((double) (event.samplePosition + timeOffset));
        midiOutFifo.writeDroppingOldest (message);
    }
}

//==============================================================================
void TarvexPlayer::setTrack (Track::Ptr newTrack)
{
    currentTrack = std::move (newTrack);
    trackPositionReset();
    gripMask.clear();

    if (currentTrack == nullptr)
        return;

    auto& track = *currentTrack;
    GlobalGripAnnotator().annotate (track, true);
    if (track.settings[0] != Track::noFingeringSetting)
        FingerAnnotator().annotate (track, true);
    RootAnnotator().annotate (track, true);
}

double TarvexPlayer::getTrackBeatPeriodMs() const noexcept
{
    constexpr double msPerMinute = 60000.0;
    return currentTrack != nullptr && currentTrack->tempo > 0 ? msPerMinute / currentTrack->tempo : 0.0;
}

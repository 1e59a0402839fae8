#include "engine/TarvexPlayer.h"

#include "instruments/Synth.h"
#include "instruments/recorder/WavMuxer.h"
#include "instruments/song/annotators/FingerAnnotator.h"
#include "instruments/song/annotators/GlobalGripAnnotator.h"
#include "instruments/song/annotators/RootAnnotator.h"
#include "midimachines/MidiProcessor.h"
#include "recognition/BassRecognitionProcessor7.h"
#include "recognition/GuitarMonoRecognitionProcessor.h"
#include "recognition/GuitarRecognitionProcessor7.h"

#include <cmath>

namespace
{
constexpr double ln100 = 4.605170185988091; // an envelope coefficient takes a step to 1 % in its time
constexpr int maxInputChannels = 8;         // input copies up to this wide never allocate
constexpr int rackChannels = 2;             // the audio chain runs in stereo only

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

/** destination := source (channels, samples and cleared flag) without reallocating storage that
    is large enough. */
void copyBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination, int numSamples)
{
    const int numChannels = source.getNumChannels();
    destination.setSize (numChannels, numSamples, false, false, true);

    if (source.hasBeenCleared())
    {
        destination.clear();
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        destination.copyFrom (c, 0, source, c, 0, numSamples);
}

float decayedPeak (float level, const std::atomic<float>& peak) noexcept
{
    return juce::jmax (level, peak.load (std::memory_order_relaxed) * TarvexPlayer::meterDecayPerBlock);
}

/** The channel number a MIDI message names: 0 for system messages, 1 to 16 otherwise. */
int channelOf (const juce::MidiMessage& message) noexcept
{
    const auto status = message.getRawData()[0];
    return status >= 0xf0 ? 0 : (status & 0x0f) + 1;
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
    silentInput.setSize (1, monoBufferSamples);
    guitarBuffer.setSize (rackChannels, monoBufferSamples);
    instrumentBuffer.setSize (rackChannels, monoBufferSamples);

    inputCopy.clear();
    silentInput.clear();
    guitarBuffer.clear();
    instrumentBuffer.clear();

    subBlockMidiOut.ensureSize (TarvexFrame::reservedMidiBytes);
    endedNotes.reserve (TarvexFrame::maxNotes);
    previousRecognisedNotes.reserve (TarvexFrame::maxNotes);
    sentNotes.reserve (TarvexFrame::maxNotes);

    // Until the first prepare the engine has no rate: the envelope runs at the fallback rate.
    attackCoefficient = envelopeCoefficient (fallbackSampleRate, attackMs);
    releaseCoefficient = envelopeCoefficient (fallbackSampleRate, releaseMs);

    // The fade-out of a module leaving a slot is rendered in storage made here.
    for (auto& slot : rackSlots)
        slot.prepare (rackChannels, maxBlockSamples);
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
    samplePosition = 0;

    const float rate = guardedRate (sampleRate);
    attackCoefficient = envelopeCoefficient (rate, attackMs);
    releaseCoefficient = envelopeCoefficient (rate, releaseMs);
    inputEnvelope = 0.0;
    recognitionRest.prepare (sampleRate);

    if (sampleRate != lastPreparedSampleRate)
    {
        lastPreparedSampleRate = sampleRate;
        prepareRecognitionRate (sampleRate);
        createRecognitionProcessor (recognitionMode);
    }
    else
    {
        resampler.reset();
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
    resampler.prepare (sampleRate, rate, maxBlockSamples);
    resampledBuffer.assign ((size_t) juce::jmax (1, resampler.getMaxOutputSamples()), 0.0f);

    if (sampleRate <= 0)
        return;

    if (rate == 0)
        log (LogLevel::warning, "Sample rate " + juce::String (sampleRate) + " Hz: recognition needs a rate from "
                                    + juce::String (RecognitionResampler::lowestHostRate) + " to "
                                    + juce::String (RecognitionResampler::highestHostRate) + " Hz and is off");
    else if (resampler.isActive())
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

void TarvexPlayer::releasePending()
{
    for (auto& slot : rackSlots)
        slot.releasePending();

    legatoProcessor.releasePending();
    impulseProbe.releasePending();
    recognitionProcessor.releasePending();
    recorder.releasePending();
}

//==============================================================================
void TarvexPlayer::createRecognitionProcessor (RecognitionMode mode)
{
    recognitionMode = mode;

    // The old recogniser goes first. A block in progress keeps its own reference; the recogniser
    // is destroyed on the message thread, here or by releasePending() once that block is done.
    recognitionProcessor.clear();

    RecognitionProcessor::Ptr recogniser;

    if (mode == RecognitionMode::bass)
    {
        setTuning (Tuning::bassPlayed());
        polyphony = 1;
        recogniser = new BassRecognitionProcessor7();
    }
    else if (mode == RecognitionMode::guitar && polyphony == 1)
    {
        recogniser = new GuitarMonoRecognitionProcessor();
    }
    else if (mode == RecognitionMode::guitar)
    {
        recogniser = new GuitarRecognitionProcessor7 (tuning);
    }

    // The recogniser builds its analysers for the rate before the render thread can see it.
    if (recogniser != nullptr)
        recogniser->prepare (recognitionRate.load());

    setRecognitionProcessor (std::move (recogniser));
}

void TarvexPlayer::setRecognitionProcessor (RecognitionProcessor::Ptr recogniser)
{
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
    tuning = newTuning;
    velocityProcessor->setTuning (&tuning);
}

void TarvexPlayer::setPitchBendMode (bool enabled, int range)
{
    bendsEnabled = enabled;
    bendRange = range;

    if (auto recogniser = recognitionProcessor.get())
        recogniser->setPitchBendMode (enabled, range);

    if (auto instrument = rackSlots[instrumentSlot].getInstance())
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
            midiOut->addEvents (subBlockMidiOut, 0, -1, start);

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
    inputPeak = decayedPeak (inputCopy.getMagnitude (0, numSamples), inputPeak);

    // The block's own references: an object replaced meanwhile lives until the block ends.
    const auto recogniser = recognitionProcessor.get();
    const auto instrument = rackSlots[instrumentSlot].getInstance();
    const auto legato = legatoProcessor.get();
    const auto recordingTarget = recorder.get();
    const auto probe = impulseProbe.get();

    liveFrame.midi.clear();
    liveFrame.frameDuration = sampleRate > 0 ? (float) numSamples / (float) sampleRate * 1000.0f : 0.0f;
    liveFrame.legato = legato != nullptr;
    liveFrame.pitchBendRange = bendsEnabled.load() ? bendRange.load() : 0;
    liveFrame.afterTouch = afterTouchEnabled.load();

    followInputEnvelope (numSamples);
    addHostMidi (midi, midiFrom, midiTo);

    setRecognitionPitchLimits (fullRangeLowestPitch, fullRangeHighestPitch);

    if (recogniser != nullptr && numSamples <= maxBlockSamples && inputCopy.getNumChannels() > 0
        && ! recognitionRest.shouldRest (inputCopy, numSamples, ! recognitionFrame.notes.empty(), *recogniser))
        recognise (*recogniser, numSamples);

    for (auto& note : liveFrame.notes)
        ++note.frames;

    machineFrame.copyFrom (liveFrame);
    runNoteStages (legato.get());
    recognitionSnapshot.publish (recognitionFrame);
    displaySnapshot.publish (machineFrame);

    if (probe != nullptr)
        probe->startBlock (inputCopy, numSamples);

    renderAudioChain (output, numSamples, position, sampleRate, instrument.get(), recordingTarget.get());

    queueFrameMidi (timeOffset);

    if (midiOut != nullptr)
        TarvexFrame::toMidi (machineFrame, sentNotes, *midiOut);

    TarvexFrame::collectNoteKeys (machineFrame, sentNotes);

    if (probe != nullptr)
        probe->endBlock (output, output.getNumSamples());
}

//==============================================================================
void TarvexPlayer::copyInput (const juce::AudioBuffer<float>& input, int numSamples)
{
    copyBuffer (input, inputCopy, numSamples);

    const float gain = inputGain.load (std::memory_order_relaxed);

    if (inputCopy.getNumChannels() == 0 || gain == 1.0f || inputCopy.hasBeenCleared())
        return;

    // Written through the channel pointers so that the cleared flag stays as it is.
    for (int c = 0; c < inputCopy.getNumChannels(); ++c)
    {
        auto* samples = inputCopy.getWritePointer (c);

        if (gain == 0.0f)
            juce::FloatVectorOperations::clear (samples, numSamples);
        else
            juce::FloatVectorOperations::multiply (samples, gain, numSamples);
    }
}

void TarvexPlayer::followInputEnvelope (int numSamples)
{
    if (inputCopy.getNumChannels() * numSamples < 1)
    {
        liveFrame.inputEnvelope = 0.0f;
        return;
    }

    const bool silent = inputCopy.hasBeenCleared();
    const auto* samples = inputCopy.getReadPointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        const double level = silent ? 0.0 : std::abs ((double) samples[i]);
        const double retention = level > inputEnvelope ? attackCoefficient : releaseCoefficient;
        inputEnvelope = inputEnvelope * retention + level * (1.0 - retention);
    }

    liveFrame.inputEnvelope = (float) inputEnvelope;
}

void TarvexPlayer::addHostMidi (const juce::MidiBuffer& midi, int midiFrom, int midiTo)
{
    auto& notes = liveFrame.notes;

    for (auto it = midi.findNextSamplePosition (midiFrom); it != midi.cend(); ++it)
    {
        const auto event = *it;

        if (event.samplePosition >= midiTo)
            break;

        const auto message = event.getMessage();
        const int channel = channelOf (message);

        // A note added here is aged with every other note later in the block.
        const auto addNote = [&notes, &message, channel] {
            const bool added =
                addNoteWithStealing (notes, channel, message.getNoteNumber(), false, (float) message.getVelocity());
            if (added)
                --notes.back().frames;
            return added;
        };

        if (message.isNoteOn())
        {
            // A refused note-on of a held key strikes the key again.
            if (! addNote() && TarvexFrame::removeNote (notes, channel, message.getNoteNumber()))
                addNote();
        }
        else if (message.isNoteOff())
        {
            TarvexFrame::removeNote (notes, channel, message.getNoteNumber());
        }
        else if (! message.isPitchWheel())
        {
            liveFrame.midi.addEvent (message, 0);
        }
    }
}

void TarvexPlayer::setRecognitionPitchLimits (uint8_t lowest, uint8_t highest)
{
    recognitionFrame.lowestPitch = lowest;
    recognitionFrame.highestPitch = highest;
}

void TarvexPlayer::recognise (RecognitionProcessor& recogniser, int numSamples)
{
    const auto* left = inputCopy.getReadPointer (0);

    if (inputCopy.getNumChannels() == 1)
    {
        std::copy (left, left + numSamples, monoBuffer.begin());
    }
    else
    {
        const auto* right = inputCopy.getReadPointer (1);
        for (int i = 0; i < numSamples; ++i)
            monoBuffer[(size_t) i] = (left[i] + right[i]) * 0.5f;
    }

    // At a rate no recogniser runs at, the recogniser hears the block resampled: the frames it
    // completes still reach the merge in this host block, so the MIDI keeps the host's timing.
    const float* samples = monoBuffer.data();
    int numRecognised = numSamples;

    if (resampler.isActive())
    {
        numRecognised = resampler.process (monoBuffer.data(), numSamples, resampledBuffer.data());
        samples = resampledBuffer.data();
    }

    // A recogniser completes at most one analysis frame per call. Fed up to the end of each of
    // its hops in turn, it completes every frame its hops call for, and each reaches the merge.
    for (int start = 0; start < numRecognised;)
    {
        const int wanted = recogniser.getSamplesUntilFrame();
        const int length = wanted > 0 ? juce::jmin (wanted, numRecognised - start) : numRecognised - start;

        if (recogniser.process (samples + start, length, 0, recognitionFrame))
        {
            recognitionFrame.frameDuration = (float) recognitionFrame.analysis.hopDuration;
            recognisedNoteCount = (int) recognitionFrame.notes.size();
            mergeRecognisedNotes();
        }

        start += length;
    }
}

void TarvexPlayer::mergeRecognisedNotes()
{
    auto& live = liveFrame.notes;
    const auto& recognised = recognitionFrame.notes;

    // Notes that ended, or started again, since the previous recognised frame leave the live frame.
    endedNotes.clear();

    for (const auto& key : previousRecognisedNotes)
    {
        const int index = TarvexFrame::findNote (recognised, key.channel, key.pitch);
        if (index < 0 || recognised[(size_t) index].frames == 1)
            endedNotes.push_back (key);
    }

    TarvexFrame::collectNoteKeys (recognitionFrame, previousRecognisedNotes);

    for (const auto& key : endedNotes)
        TarvexFrame::removeNote (live, key.channel, key.pitch);

    for (const auto& note : recognised)
    {
        if (note.frames != 1)
            continue;

        if (addNoteWithStealing (live, note.channel, note.pitch, false,
                                 (float) levelToVelocity (note.levelHistory.latest())))
            --live.back().frames;
    }

    // Live notes follow their recognised counterparts in everything but their age.
    for (auto& note : live)
    {
        for (const auto& source : recognised)
        {
            if (source.pitch == note.pitch && (note.channel == 0 || source.channel == note.channel))
            {
                const int age = note.frames;
                note = source;
                note.frames = age;
                break;
            }
        }
    }

    liveFrame.analysis = recognitionFrame.analysis;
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

    for (int slot = midiMachineSlot1; slot < midiMachineSlot1 + numMidiMachineSlots; ++slot)
    {
        const auto module = rackSlots[(size_t) slot].getInstance();

        if (auto* machine = dynamic_cast<MidiProcessor*> (module.get()))
        {
            machine->process (emptyAudio, &machineFrame);
            machineFrame.copyFrom (machine->outputFrame);
            limitsChanged = true;
        }
    }

    if (limitsChanged)
        setRecognitionPitchLimits (machineFrame.lowestPitch, machineFrame.highestPitch);
}

void TarvexPlayer::queueFrameMidi (int timeOffset)
{
    for (const auto event : machineFrame.midi)
    {
        auto message = event.getMessage();
        message.setTimeStamp ((double) (event.samplePosition + timeOffset));
        midiOutFifo.writeDroppingOldest (message);
    }
}

//==============================================================================
int TarvexPlayer::syncDelaySamples (int sampleRate) const noexcept
{
    const float product = (float) sampleRate * syncDelayMs.load (std::memory_order_relaxed);
    const double delay = std::floor ((double) product / 1000.0 + 0.5);

    // The delay line holds dryDelaySamples; a delay must leave the newest sample in it.
    if (! (delay > 0.0))
        return 0;
    return delay < (double) dryDelaySamples ? (int) delay : dryDelaySamples - 1;
}

void TarvexPlayer::renderAudioChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                                     VSTHostProcessor* instrument, RecordingTarget* recordingTarget)
{
    if (sampleRate < lowestSampleRate || sampleRate > highestSampleRate || numSamples > maxBlockSamples
        || output.getNumChannels() != rackChannels || output.getNumSamples() != numSamples)
        return;

    int inputSource = Synth::silenceInput;

    if (auto* synth = dynamic_cast<Synth*> (instrument))
    {
        const int requested = synth->getInputSource();
        if (requested == Synth::instrumentInput || requested == Synth::instrumentChainInput)
            inputSource = requested;
    }

    instrumentBuffer.setSize (rackChannels, numSamples, false, false, true);
    guitarBuffer.setSize (rackChannels, numSamples, false, false, true);

    runGuitarChain (output, numSamples, position, sampleRate, instrument != nullptr);

    if (instrument != nullptr)
    {
        runInstrumentChain (output, numSamples, position, sampleRate, inputSource);
    }
    else
    {
        if (! instrumentBuffer.hasBeenCleared())
            instrumentBuffer.clear();
        instrumentPeak = decayedPeak (0.0f, instrumentPeak);
    }

    if (inputSource != Synth::instrumentChainInput)
    {
        mixChains (output, numSamples);
        copyBuffer (output, instrumentBuffer, numSamples);
    }
    else
    {
        // The guitar chain already feeds the instrument: the instrument chain is the signal.
        copyBuffer (instrumentBuffer, output, numSamples);
    }

    if (rackSlots[masterEffectSlot].process (instrumentBuffer, output, position, sampleRate, &recognitionFrame))
        copyBuffer (output, instrumentBuffer, numSamples);

    if (rackSlots[reverbCabinetSlot].process (instrumentBuffer, output, position, sampleRate, nullptr))
        copyBuffer (output, instrumentBuffer, numSamples);

    rackSlots[reverbSlot].process (instrumentBuffer, output, position, sampleRate, nullptr);

    // The tool sees the signal before the master gain; what it writes is not heard.
    rackSlots[toolSlot].process (output, instrumentBuffer, position, sampleRate, &machineFrame);

    masterGain.applyTo (output, numSamples);
    outputPeak = decayedPeak (output.getMagnitude (0, numSamples), outputPeak);

    if (recordingTarget != nullptr)
        feedRecorder (*recordingTarget, output, numSamples);

    samplePosition += numSamples;
}

void TarvexPlayer::runGuitarChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                                   bool instrumentLoaded)
{
    const bool effectLoaded = rackSlots[stompEffectSlot].hasInstance() || rackSlots[ampSlot].hasInstance()
                              || rackSlots[ampEffectSlot].hasInstance();

    if (inputCopy.getNumChannels() == 0 || ! effectLoaded)
    {
        if (! guitarBuffer.hasBeenCleared())
            guitarBuffer.clear();
        guitarPeak = decayedPeak (0.0f, guitarPeak);
        return;
    }

    // The dry guitar waits for the instrument's latency while an instrument plays.
    const int readOffset = instrumentLoaded ? dryDelaySamples - syncDelaySamples (sampleRate) : dryDelaySamples;
    const bool silent = inputCopy.hasBeenCleared();
    const auto* dry = inputCopy.getReadPointer (0);
    auto* left = guitarBuffer.getWritePointer (0);
    auto* right = guitarBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayWriteIndex = (dryDelayWriteIndex + 1) % dryDelaySamples;
        dryDelayLine[(size_t) dryDelayWriteIndex] = silent ? 0.0f : dry[i];
        const float delayed = dryDelayLine[(size_t) ((dryDelayWriteIndex + readOffset) % dryDelaySamples)];
        left[i] = delayed;
        right[i] = delayed;
    }

    for (const int slot : { stompEffectSlot, ampSlot, ampEffectSlot, ampCabinetSlot })
    {
        auto* frame = slot == ampCabinetSlot ? nullptr : &recognitionFrame;

        if (rackSlots[(size_t) slot].process (guitarBuffer, output, position, sampleRate, frame))
            copyBuffer (output, guitarBuffer, numSamples);
    }

    ampGain.applyTo (guitarBuffer, numSamples);
    guitarPeak = decayedPeak (guitarBuffer.getMagnitude (0, numSamples), guitarPeak);
}

void TarvexPlayer::runInstrumentChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                                       int inputSource)
{
    juce::AudioBuffer<float>* instrumentInput = &silentInput;

    if (inputSource == Synth::instrumentChainInput)
    {
        instrumentInput = &guitarBuffer;
    }
    else if (inputSource == Synth::instrumentInput)
    {
        instrumentInput = &inputCopy;
    }
    else if (silentInput.getNumChannels() != 1 || silentInput.getNumSamples() != numSamples)
    {
        silentInput.setSize (1, numSamples, false, true, true);
        silentInput.clear();
    }

    // A slot that renders nothing leaves silence, never the previous block's sound.
    instrumentBuffer.clear();

    if (rackSlots[instrumentSlot].process (*instrumentInput, output, position, sampleRate, &machineFrame))
        copyBuffer (output, instrumentBuffer, numSamples);

    if (rackSlots[instrumentEffectSlot].process (instrumentBuffer, output, position, sampleRate, &machineFrame))
        copyBuffer (output, instrumentBuffer, numSamples);

    instrumentGain.applyTo (instrumentBuffer, numSamples);
    instrumentPeak = decayedPeak (instrumentBuffer.getMagnitude (0, numSamples), instrumentPeak);
}

void TarvexPlayer::mixChains (juce::AudioBuffer<float>& output, int numSamples)
{
    if (output.getNumSamples() != numSamples || output.getNumChannels() == 0
        || instrumentBuffer.getNumSamples() != numSamples || guitarBuffer.getNumSamples() != numSamples)
        return;

    SmoothedGain::Walk mix (masterMix);

    for (int c = 0; c < output.getNumChannels(); ++c)
    {
        const auto* guitar = guitarBuffer.getReadPointer (c % guitarBuffer.getNumChannels());
        const auto* synth = instrumentBuffer.getReadPointer (c % instrumentBuffer.getNumChannels());
        auto* out = output.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const float share = mix.next();
            out[i] = (1.0f - share) * guitar[i] + share * synth[i];
        }
    }
}

void TarvexPlayer::feedRecorder (RecordingTarget& target, const juce::AudioBuffer<float>& output, int numSamples)
{
    if (target.handedOver.load (std::memory_order_acquire))
        return;

    const auto& source = target.recordsInput() ? inputCopy : output;
    const int numChannels =
        &source == &inputCopy ? juce::jmin (1, inputCopy.getNumChannels()) : output.getNumChannels();

    if (numChannels == 0)
        return;

    target.writeAudio (source.getArrayOfReadPointers(), numChannels, numSamples, samplePosition,
                       samplePosition + numSamples, machineFrame);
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

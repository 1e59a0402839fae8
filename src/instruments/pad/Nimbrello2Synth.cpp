#include "instruments/pad/Nimbrello2Synth.h"

#include "instruments/voices/VoiceFilterType.h"
#include "model/NoteList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float defaultValues[] = { 0.0f, 0.7f, 0.3f, 0.15f, 0.3f, 0.5f };
const char* const parameterNames[] = { "Waveform", "SwCenter", "SwRange", "SwSpeed", "Resonance", "Drive" };

constexpr int reservedKeys = 4 * TarvexFrame::maxNotes;
constexpr float driveDecibels = 20.0f;    // Drive 1 = +20 dB
constexpr float resonanceQuality = 10.0f; // Resonance 1 = quality 10 (ladder resonance capped at 0.9)
constexpr float sweepRateScale = 10.0f;   // SwSpeed 1 = 10 sweeps per second
constexpr float velocityScale = 127.0f;

/** The sweep shape the editor shows: one triangle cycle a second, 0 up to 1, down to -1, back. */
BreakpointEnvelope makeSweepShape()
{
    auto shape = BreakpointEnvelope::withoutPoints();
    shape.loop = true;
    for (const auto level : { 0.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -0.5f, 0.0f })
        shape.addPoint (0.125f, level);
    return shape;
}

int pitchIndex (int pitch) noexcept
{
    return juce::jlimit (0, Nimbrello2Synth::numPitches - 1, pitch);
}
} // namespace

Nimbrello2Synth::Nimbrello2Synth()
    : Synth (moduleName, moduleName),
      sweepShape (makeSweepShape()),
      templateBuffer (2, 0)
{
    // Sized by setSize() itself, whose rounding the per-block setSize() calls share.
    templateBuffer.setSize (2, maxVoiceBlock);

    for (int i = 0; i < numParameters; ++i)
        parameters[(size_t) i].store (defaultValues[i]);

    setEnvelope (0, BreakpointEnvelope());

    frame.notes.reserve ((size_t) reservedKeys);
    previousKeys.reserve ((size_t) reservedKeys);
    endedKeys.reserve ((size_t) reservedKeys);
    releasedNotes.reserve ((size_t) voicePoolSize);

    pool.reserve ((size_t) voicePoolSize);
    for (int i = 0; i < voicePoolSize; ++i)
        pool.push_back (new PadVoiceRenderer (*this));

    // The timer hands a finished bank over; it also starts a generation that prepare() could not
    // (a module prepared lazily on the render thread). An instance that is only made and
    // described for the catalogue is gone long before its first tick.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimer (handOverIntervalMs);
}

Nimbrello2Synth::~Nimbrello2Synth()
{
    stopTimer();
    generator.reset(); // stops a running generation after its current pitch
    releasedNotes.clear();
    frame.notes.clear();
    pool.clear();
}

void Nimbrello2Synth::setSweepPointLevel (int index, float level) noexcept
{
    if (index < 0 || index >= (int) sweepShape.points.size() || ! std::isfinite (level))
        return;

    sweepShape.points[(size_t) index].level = level;
}

//==============================================================================
juce::String Nimbrello2Synth::getParameterName (int index)
{
    return index >= 0 && index < numParameters ? parameterNames[index] : "";
}

double Nimbrello2Synth::getParameter (int index)
{
    if (index <= waveform || index >= numParameters)
        return 0.0;
    return parameters[(size_t) index].load();
}

void Nimbrello2Synth::setParameter (int index, double value)
{
    if (index <= waveform || index >= numParameters || std::isnan (value))
        return;
    parameters[(size_t) index].store ((float) juce::jlimit (0.0, 1.0, value));
}

void Nimbrello2Synth::getParameterLayout (int, std::vector<int>& layout)
{
    layout.insert (layout.end(), { sweepCenter, sweepRange, -2, sweepSpeed, -1, resonance, -2, drive });
}

void Nimbrello2Synth::getState (juce::MemoryBlock& state)
{
    for (int i = 0; i < numParameters; ++i)
    {
        const auto value = (float) getParameter (i);
        state.append (&value, sizeof (value));
    }
}

void Nimbrello2Synth::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes != numParameters * (int) sizeof (float))
        return;

    for (int i = 0; i < numParameters; ++i)
    {
        float value = 0.0f;
        std::memcpy (&value, static_cast<const char*> (data) + i * (int) sizeof (float), sizeof (float));
        setParameter (i, value);
    }
}

//==============================================================================
void Nimbrello2Synth::prepare (int sampleRate, int blockSize)
{
    Synth::prepare (sampleRate, blockSize);
    setSampleRate (sampleRate);

    if (juce::MessageManager::existsAndIsCurrentThread())
        startGeneration();
}

void Nimbrello2Synth::startGeneration()
{
    if (generationStarted)
        return;

    generationStarted = true;
    generator = std::make_unique<PadBankGenerator>();
    generator->startThread();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && ! isTimerRunning())
        startTimer (handOverIntervalMs);
}

void Nimbrello2Synth::installGeneratedBank()
{
    if (generator == nullptr)
    {
        if (! generationStarted)
            startGeneration();
        return;
    }

    if (! generator->hasResult())
        return; // still running, or stopped without a bank

    setSampleBank (padBankId, generator->getResult());
    generator.reset();
    stopTimer();
}

float Nimbrello2Synth::sweepCutoff (float f0, float s, float center, float range) noexcept
{
    return 0.5f * f0 * center * 20.0f + 0.5f * f0 * s * range * 16.0f;
}

//==============================================================================
PadVoiceRenderer* Nimbrello2Synth::acquireVoice() noexcept
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (auto& voice : pool)
            if (voice->isFree())
                return voice.get();

        if (releasedNotes.empty())
            return nullptr;

        releasedNotes.erase (releasedNotes.begin()); // the oldest fading note gives up its voice
    }

    return nullptr;
}

void Nimbrello2Synth::findEndedKeys (const TarvexFrame& incoming)
{
    endedKeys.clear();

    for (const auto& key : previousKeys)
    {
        const int found = TarvexFrame::findNote (incoming.notes, key.channel, key.pitch);
        if (found < 0 || incoming.notes[(size_t) found].frames == 1)
            endedKeys.push_back (key);
    }

    TarvexFrame::collectNoteKeys (incoming, previousKeys);
}

void Nimbrello2Synth::moveEndedNotesToReleased()
{
    for (const auto& key : endedKeys)
    {
        const int found = TarvexFrame::findNote (frame.notes, key.channel, key.pitch);

        if (found < 0)
            continue;

        if (releasedNotes.size() == releasedNotes.capacity())
            releasedNotes.erase (releasedNotes.begin());

        releasedNotes.push_back (std::move (frame.notes[(size_t) found]));
        frame.notes.erase (frame.notes.begin() + found);
    }
}

void Nimbrello2Synth::addNewNotes (const TarvexFrame& incoming)
{
    for (const auto& note : incoming.notes)
    {
        if (note.frames != 1)
            continue;

        if (NoteList::addNoteWithStealing (frame.notes, note.channel, note.pitch, false, (float) note.velocity()))
            frame.notes.back().frames -= 1; // the refresh below brings it to 1
    }
}

void Nimbrello2Synth::refreshNotes (const TarvexFrame& incoming)
{
    for (auto& note : frame.notes)
    {
        const int found = TarvexFrame::findNote (incoming.notes, note.channel, note.pitch);

        if (found < 0)
            continue;

        const auto& source = incoming.notes[(size_t) found];
        note.stringIndex = source.stringIndex;
        note.brightness = source.brightness;
        note.loudness = source.loudness;
        note.updateLevel (source.currentPitch(), source.levelHistory.latest(), incoming.frameDuration);
    }
}

void Nimbrello2Synth::setUpVoice (TrackedNote& note, const TarvexFilterContext::Tables* tables, float center,
                                  float range, float speed, float resonanceValue, float driveValue)
{
    const int index = pitchIndex (note.pitch);

    if (note.voiceRenderer == nullptr)
    {
        auto* voice = acquireVoice();

        if (voice == nullptr)
            return; // every voice sounds: this note stays silent

        noteStartTime[(size_t) index] = (float) sweepTime;
        auto* bank = tables != nullptr ? tables->findSampleBank (padBankId) : nullptr;
        auto* sound = bank != nullptr ? bank->findSound (note.pitch, note.velocity()) : nullptr;
        voice->start (note.pitch, bank, sound);
        note.voiceRenderer = voice;
    }

    auto* voice = static_cast<PadVoiceRenderer*> (note.voiceRenderer.get());
    auto& sampler = voice->getSampler();
    auto& driveStage = voice->getDrive();
    auto& ladderStage = voice->getLadder();

    const auto f0 = (float) PadSampleBank::frequencyOfPitch ((double) note.currentPitch());

    sampler.setup (VoiceFilterType::guitarSource, padBankId, f0, 0.0f, note.levelHistory.latest() / velocityScale);
    driveStage.setup (VoiceFilterType::gainDecibels, &sampler, 0.0f, 0.0f, driveValue * driveDecibels);

    const float s = std::sin (((float) note.frames * frame.frameDuration + noteStartTime[(size_t) index]) / 1000.0f
                              * 2.0f * juce::MathConstants<float>::pi * speed * sweepRateScale);
    ladderStage.setup (VoiceFilterType::ladder, &driveStage, sweepCutoff (f0, s, center, range),
                       resonanceValue * resonanceQuality, 1.0f);
}

void Nimbrello2Synth::renderPiece (juce::AudioBuffer<float>& buffer, int start, int length)
{
    const int channels = buffer.getNumChannels();

    templateBuffer.setSize (2, length, false, false, true);
    for (int c = 0; c < 2; ++c)
    {
        if (channels > 0)
            templateBuffer.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, length);
        else
            templateBuffer.clear (c, 0, length);
    }

    mixWave.setNumSamples (length);
    mixWave.clear();
    voiceWave.setNumSamples (length);

    const auto renderNote = [this, length] (TrackedNote& note) {
        if (note.voiceRenderer == nullptr)
            return;

        auto& voiceBuffer = voiceWave.getBuffer();
        for (int c = 0; c < 2; ++c)
            voiceBuffer.copyFrom (c, 0, templateBuffer, c, 0, length);

        if (note.voiceRenderer->renderAudio (note, voiceBuffer))
            mixWave.addFrom (voiceWave);
    };

    for (auto& note : frame.notes)
        renderNote (note);

    for (auto& note : releasedNotes)
        renderNote (note);

    for (int c = 0; c < channels; ++c)
    {
        if (c < 2 && ! mixWave.isClear())
            buffer.copyFrom (c, start, mixWave.getBuffer(), c, 0, length);
        else
            buffer.clear (c, start, length);
    }
}

void Nimbrello2Synth::dropFinishedReleased()
{
    releasedNotes.erase (std::remove_if (releasedNotes.begin(), releasedNotes.end(),
                                         [] (TrackedNote& note) {
                                             return note.voiceRenderer == nullptr || note.voiceRenderer->isFinished();
                                         }),
                         releasedNotes.end());
}

void Nimbrello2Synth::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frameIn)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto& incoming = frameIn != nullptr ? *frameIn : emptyFrame;

    findEndedKeys (incoming);

    frame.legato = incoming.legato;
    frame.afterTouch = incoming.afterTouch;
    frame.pitchBendRange = incoming.pitchBendRange;
    frame.lowestPitch = incoming.lowestPitch;
    frame.highestPitch = incoming.highestPitch;
    frame.frameDuration = incoming.frameDuration;
    frame.inputEnvelope = incoming.inputEnvelope;
    frame.analysis = incoming.analysis;

    moveEndedNotesToReleased();
    addNewNotes (incoming);
    refreshNotes (incoming);

    const float center = parameters[sweepCenter].load();
    const float range = parameters[sweepRange].load();
    const float speed = parameters[sweepSpeed].load();
    const float resonanceValue = parameters[resonance].load();
    const float driveValue = parameters[drive].load();

    {
        const auto tables = getTables();
        for (auto& note : frame.notes)
            setUpVoice (note, tables.get(), center, range, speed, resonanceValue, driveValue);
    }

    dropFinishedReleased();
    for (auto& note : releasedNotes)
        note.voiceRenderer->release();

    for (int start = 0; start < buffer.getNumSamples(); start += maxVoiceBlock)
        renderPiece (buffer, start, juce::jmin (maxVoiceBlock, buffer.getNumSamples() - start));

    for (auto& note : releasedNotes)
        note.updateLevel (note.currentPitch(), note.levelHistory.latest(), frame.frameDuration);

    dropFinishedReleased();

    sweepTime += frame.frameDuration;
    if (speed > 0.0f)
    {
        const double period = 1000.0 / ((double) speed * sweepRateScale);
        if (sweepTime > period)
            sweepTime -= period;
    }
}

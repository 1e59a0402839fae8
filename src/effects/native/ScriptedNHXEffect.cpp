/*
 * Keeps a private list of notes in step with the recognition and renders a pooled voice for each.
 * A block reads the module's settings, merges the frame into the list, drops finished notes, hands
 * out voices, updates them, and only then renders. Channel 0 is processed sample by sample through
 * the voices in turn and then the module's transient stage. A block without a frame skips the
 * merging, so the notes already held go on sounding. The list and the pool share the voices by
 * reference count, which is how a free voice is recognised.
 */
#include "effects/native/ScriptedNHXEffect.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double levelLnOf100 = 4.605170185988091; // a level moves by a factor 100 over its time
constexpr double transientAttackSeconds = 0.010;
constexpr double transientReleaseSeconds = 1.0;
} // namespace

ScriptedNHXEffect::ScriptedNHXEffect (const juce::String& effectName, uint8_t mode, const juce::String& path,
                                      std::unique_ptr<NativeModule> nativeModule)
    : ScriptedEffect (effectName, mode, path, std::move (nativeModule))
{
    // Written before the module's "Prepare", so a module that sets nothing runs with these values.
    auto& values = getModule().getHostValues();
    writeCell (values.valueA, initialAttackMs);
    writeCell (values.valueB, initialReleaseMs);
    writeCell (values.valueC, initialBandQ);

    for (auto& voice : voicePool)
        voice = new ScriptedVoiceRenderer (voiceSettings);

    // addNewNotes() stops at the same number, so its push_back never has to reallocate on the
    // render thread.
    voiceNotes.reserve ((size_t) maxVoices);
    readHostValues();
}

ScriptedNHXEffect::~ScriptedNHXEffect() = default;

void ScriptedNHXEffect::prepare (int rate, int blockSize)
{
    ScriptedEffect::prepare (rate, blockSize);

    const double r = rate > 0 ? (double) rate : fallbackSampleRate;
    // The distance to the target shrinks to 1/100 over the given time. At 44100 Hz, 10 ms are 441
    // samples and the factor is exp(-4.605 / 441), about 0.9896.
    transientAttack = std::exp (-levelLnOf100 / (r * transientAttackSeconds));
    transientRelease = std::exp (-levelLnOf100 / (r * transientReleaseSeconds));
    transientEnvelope = 0.0;

    auto& module = getModule();

    if (! module.hasFaulted())
    {
        auto& values = module.getHostValues();
        module.prepare ((char) instrumentMode, rate, nativeHarmonics, &values.valueA, &values.valueB, &values.valueC);
    }

    // Read again because "Prepare" may just have written new values through the pointers it was
    // given.
    readHostValues();
}

void ScriptedNHXEffect::readHostValues() noexcept
{
    auto& values = getModule().getHostValues();

    voiceSettings.sampleRate = sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
    voiceSettings.attackMs = juce::jlimit (0, maxVoiceTimeMs, readCell (values.valueA));
    voiceSettings.releaseMs = juce::jlimit (0, maxVoiceTimeMs, readCell (values.valueB));

    const double quality = readCell (values.valueC);
    // Zero, negative and non-finite qualities become 10, while positive ones are only clamped:
    // 0.01 gives 0.05 and 5000 gives 1000.
    voiceSettings.bandQ =
        std::isfinite (quality) && quality > 0.0 ? juce::jlimit (minBandQ, maxBandQ, quality) : initialBandQ;
    voiceSettings.module = &getModule();
}

//==============================================================================
void ScriptedNHXEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    // beginBlock() is asked last, so an empty buffer starts no module block. When it refuses, the
    // samples stay as they came.
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 1 || ! getModule().beginBlock())
        return;

    readHostValues();

    if (frame != nullptr)
    {
        frameDuration = frame->frameDuration;
        // The order matters: releases compare the old list with the frame, and the update comes
        // last so that it covers the notes just added.
        releaseDroppedNotes (*frame);
        addNewNotes (*frame);
        updateNotes (*frame);
    }

    // Runs before giveVoices(), so a voice freed here can serve a new note in the same block.
    removeFinishedNotes();
    giveVoices();

    for (const auto& note : voiceNotes)
        if (note.voiceRenderer != nullptr)
            note.voiceRenderer->updateFromNote (note);

    // Comes before rendering, so the module knows the block's notes when its per-sample entries
    // are called.
    if (frame != nullptr)
        callProcessFrame (*frame);

    renderSamples (buffer);
}

void ScriptedNHXEffect::releaseDroppedNotes (const TarvexFrame& frame) noexcept
{
    for (auto& note : voiceNotes)
        if (note.voiceRenderer != nullptr && TarvexFrame::findNote (frame.notes, note.channel, note.pitch) < 0)
            note.voiceRenderer->release();
}

void ScriptedNHXEffect::addNewNotes (const TarvexFrame& frame) noexcept
{
    for (const auto& incoming : frame.notes)
    {
        // A count of 1 marks a note's start; later frames of a note reach the list through
        // updateNotes().
        if (incoming.frames != 1)
            continue;

        const int index = TarvexFrame::findNote (voiceNotes, incoming.channel, incoming.pitch);

        if (index >= 0)
        {
            // A restart: the note takes the new values and keeps its voice, whose level goes on.
            auto& note = voiceNotes[(size_t) index];
            // Set aside first, because the assignment replaces the whole note, its voice pointer
            // included.
            auto voice = std::move (note.voiceRenderer);
            note = incoming;
            note.voiceRenderer = std::move (voice);
            note.frames = 0;

            // The cast gives null for a note that has no voice, and the restart is then skipped.
            if (auto* scripted = dynamic_cast<ScriptedVoiceRenderer*> (note.voiceRenderer.get()))
                scripted->restart();

            continue;
        }

        // A full list leaves the note without a voice.
        if ((int) voiceNotes.size() >= maxVoices)
            continue;

        const auto velocity = (float) levelToVelocity (incoming.levelHistory.latest());
        voiceNotes.push_back (TrackedNote::create (incoming.channel, incoming.pitch, velocity));
        // Starts one frame short, as the restart above does with 0, because updateNotes() handles
        // the note in this same block.
        voiceNotes.back().frames -= 1;
    }
}

void ScriptedNHXEffect::updateNotes (const TarvexFrame& frame) noexcept
{
    for (auto& note : voiceNotes)
    {
        const int index = TarvexFrame::findNote (frame.notes, note.channel, note.pitch);
        float pitchValue = note.pitchHistory.latest();
        float level = note.levelHistory.latest();

        if (index >= 0)
        {
            const auto& incoming = frame.notes[(size_t) index];
            note.stringIndex = incoming.stringIndex;
            note.brightness = incoming.brightness;
            note.loudness = incoming.loudness;
            pitchValue = incoming.pitchHistory.latest();
            level = incoming.levelHistory.latest();
        }

        // A note missing from the frame is fed its own latest pitch and level again, so it holds
        // them while its voice rings out.
        note.updateLevel (pitchValue, level, frameDuration);
    }
}

void ScriptedNHXEffect::removeFinishedNotes() noexcept
{
    // The voices go back to the pool, which still holds them: nothing is freed here.
    voiceNotes.erase (std::remove_if (voiceNotes.begin(), voiceNotes.end(),
                                      [] (TrackedNote& note) {
                                          // A note just added has no voice yet and must survive
                                          // until giveVoices().
                                          return note.voiceRenderer != nullptr && note.voiceRenderer->isFinished();
                                      }),
                      voiceNotes.end());
}

void ScriptedNHXEffect::giveVoices() noexcept
{
    for (auto& note : voiceNotes)
        if (note.voiceRenderer == nullptr)
            note.voiceRenderer = takeVoice (note.pitch);
}

ScriptedVoiceRenderer* ScriptedNHXEffect::takeVoice (int pitch) noexcept
{
    for (auto& voice : voicePool)
    {
        // Only the pool holds a free voice.
        if (voice->getReferenceCount() == 1)
        {
            voice->start (pitch,
                          ScriptedVoiceRenderer::releaseFactorFor (voiceSettings.releaseMs, voiceSettings.sampleRate));
            return voice.get();
        }
    }

    return nullptr;
}

//==============================================================================
void ScriptedNHXEffect::renderSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    auto* samples = buffer.getWritePointer (0);
    auto& module = getModule();
    const bool transient = module.binds (NativeEntry::processTransient);

    // Voices work in series on x, each receiving what the one before let through, while their
    // additions are summed apart so that no later stage processes them. From 0.5, two voices
    // letting through 0.3 then 0.2 and adding 0.1 and 0.05 give 0.15 plus the transient stage's
    // result for 0.2.
    for (int j = 0; j < n; ++j)
    {
        float x = samples[j];
        float add = 0.0f;

        for (const auto& note : voiceNotes)
        {
            auto* voice = note.voiceRenderer.get();

            if (voice == nullptr)
                continue;

            // Only the block's first sample of a note in its first frame is marked as a start.
            const int stage =
                j == 0 && note.frames == 1 ? ScriptedVoiceRenderer::firstSample : ScriptedVoiceRenderer::sounding;
            float added = 0.0f;
            float through = x;
            voice->renderSamples (note, stage, added, through, x);
            add += added;
            x = through;
        }

        if (transient && ! module.hasFaulted())
        {
            const double v = (double) std::abs (x);
            const double c = v > transientEnvelope ? transientAttack : transientRelease;
            // Rises with the fast factor and falls with the slow one: from 0, an input of 1 at
            // 44100 Hz moves the level to 1 - 0.9896, about 0.0104.
            transientEnvelope = v + (transientEnvelope - v) * c;

            const double shaped = module.processTransient ((double) x, (double) (float) transientEnvelope);
            // A module that faulted is called no more and its signal passes; a result that is not
            // a number is silence.
            if (! module.hasFaulted())
                x = std::isfinite (shaped) ? (float) shaped : 0.0f;
        }

        samples[j] = add + x;
    }

    // Whatever the other channels held is overwritten with channel 0's result.
    for (int c = 1; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, n);
}

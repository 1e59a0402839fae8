#include "instruments/pad/PadVoiceRenderer.h"

PadVoiceRenderer::PadVoiceRenderer (TarvexFilterContext& context)
{
    auto samplerFilter = std::make_unique<SamplerTarvexFilter> (&context);
    sampler = samplerFilter.get();
    chain[samplerSlot] = std::move (samplerFilter);
    chain[driveSlot] = std::make_unique<TarvexFilter> (&context);
    chain[ladderSlot] = std::make_unique<TarvexFilter> (&context);
}

PadVoiceRenderer::~PadVoiceRenderer() = default;

void PadVoiceRenderer::start (int notePitch, SampleBank* noteBank, Sampler::Sound* noteSound) noexcept
{
    pitch = notePitch;
    bank = noteBank;
    sound = noteSound;
    releasePosition = 0;
    renderedSamples = 0;
    finished = false;
    reassignedPitch = 0.0f;

    for (auto& filter : chain)
        if (filter != nullptr)
            filter->reset();
}

bool PadVoiceRenderer::renderAudio (const TrackedNote& note, juce::AudioBuffer<float>& block)
{
    TarvexWave wave (block);

    if (! finished)
    {
        for (int slot = chainSlots - 1; slot >= 0; --slot)
        {
            if (chain[(size_t) slot] != nullptr)
            {
                chain[(size_t) slot]->process (renderedSamples, releasePosition, &wave, note.currentPitch(),
                                               note.levelHistory.latest());
                break;
            }
        }
    }

    if (releasePosition > 0 && wave.getPeak() <= silentPeak)
        finished = true;

    renderedSamples += block.getNumSamples();
    return true;
}

void PadVoiceRenderer::release()
{
    if (releasePosition == 0)
        releasePosition = juce::jmax (1, renderedSamples);
}

#include "instruments/sfz/SfzSynth.h"

namespace sfzero
{
Synth::Synth() = default;

Synth::~Synth() = default;

Sound* Synth::getSfzSound() const
{
    return getNumSounds() > 0 ? dynamic_cast<Sound*> (getSound (0).get()) : nullptr;
}

void Synth::startRegion (Voice* voice, const Region& region, Sound* sound, int midiChannel, int midiNoteNumber,
                         float velocity)
{
    // A stolen voice is stopped first, so that stopping it does not forget its new region.
    if (voice->getCurrentlyPlayingSound() != nullptr)
        stopVoice (voice, 0.0f, false);

    voice->setRegion (&region);
    startVoice (voice, sound, midiChannel, midiNoteNumber, velocity);
}

juce::SynthesiserVoice* Synth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int, int midiNoteNumber) const
{
    // The held notes spared until last: the lowest and the highest (one note: only the lowest).
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay) || voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();
        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;
        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }

    if (top == low)
        top = nullptr;

    const auto oldest = [&] (auto&& qualifies) {
        juce::SynthesiserVoice* found = nullptr;
        for (auto* voice : voices)
            if (voice->canPlaySound (soundToPlay) && qualifies (voice)
                && (found == nullptr || voice->wasStartedBefore (*found)))
                found = voice;
        return found;
    };

    const auto unprotected = [&] (juce::SynthesiserVoice* v) { return v != low && v != top; };

    if (auto* voice =
            oldest ([&] (juce::SynthesiserVoice* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice = oldest ([&] (juce::SynthesiserVoice* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldest ([&] (juce::SynthesiserVoice* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;
    if (auto* voice = oldest (unprotected))
        return voice;

    return top != nullptr ? top : low;
}

void Synth::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    if (midiNoteNumber < 0 || midiNoteNumber > 127)
        return;

    const int v = (int) (velocity * 127.0f);
    auto* sound = getSfzSound();

    // Exclusive groups: the first attack region of the note cuts the voices its group turns off.
    if (sound != nullptr)
    {
        for (const auto& region : sound->getRegions())
        {
            if (! region.matches (midiNoteNumber, v, Region::attack) || region.trigger != Region::attack)
                continue;

            if (region.group != 0)
            {
                for (int i = voices.size(); --i >= 0;)
                {
                    auto* voice = static_cast<Voice*> (voices.getUnchecked (i));
                    const auto* playing = voice->getRegion();

                    if (playing != nullptr && playing->off_by == region.group)
                    {
                        if (playing->off_mode != 0)
                            voice->release();
                        else
                            voice->fadeQuickly();
                    }
                }
            }
            break;
        }
    }

    // Retriggering: the same note fades; any other note makes this one legato.
    bool notesPlaying = false;
    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = static_cast<Voice*> (voices.getUnchecked (i));
        const auto* playing = voice->getRegion();

        if (playing == nullptr || ! voice->isPlayingChannel (midiChannel) || playing->trigger == Region::release)
            continue;

        if (voice->getCurrentlyPlayingNote() != midiNoteNumber)
            notesPlaying = true;
        else if (playing->loop_mode != Region::oneShot)
            voice->fadeQuickly();
    }

    if (sound != nullptr)
    {
        const int trigger = notesPlaying ? Region::legato : Region::first;

        for (const auto& region : sound->getRegions())
        {
            if (! region.matches (midiNoteNumber, v, trigger))
                continue;

            if (auto* voice =
                    static_cast<Voice*> (findFreeVoice (sound, midiChannel, midiNoteNumber, isNoteStealingEnabled())))
                startRegion (voice, region, sound, midiChannel, midiNoteNumber, velocity);
        }
    }

    noteVelocities[midiNoteNumber] = v;
}

void Synth::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    juce::Synthesiser::noteOff (midiChannel, midiNoteNumber, velocity, allowTailOff);

    auto* sound = getSfzSound();

    if (sound == nullptr || midiNoteNumber < 0 || midiNoteNumber > 127)
        return;

    const int v = noteVelocities[midiNoteNumber];

    for (const auto& region : sound->getRegions())
    {
        if (region.trigger != Region::release || ! region.matches (midiNoteNumber, v, Region::release))
            continue;

        if (auto* voice = static_cast<Voice*> (findFreeVoice (sound, midiChannel, midiNoteNumber, false)))
            startRegion (voice, region, sound, midiChannel, midiNoteNumber, (float) v / 127.0f);
        break;
    }
}
} // namespace sfzero

#include "midimachines/LegatoMidiProcessor.h"

LegatoMidiProcessor::LegatoMidiProcessor (int controlMs)
    : MidiProcessor (EditorKind::sustain),
      legatoMs (controlMs == controlMaximumMs ? longestLegatoMs : controlMs)
{
}

LegatoMidiProcessor::~LegatoMidiProcessor() = default;

void LegatoMidiProcessor::addHeldNote (int channel, int pitch, uint8_t velocity)
{
    auto& notes = outputFrame.notes;

    // The new note is refreshed (and so aged back to 1) later in the same block.
    if (addNoteWithStealing (notes, channel, pitch, false, (float) velocity))
        --notes.back().frames;
}

void LegatoMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    if (! isMidiPitch (pitch))
        return;

    if (velocity == 0)
    {
        // The note stays; the frame duration was copied from the input this block.
        countdown.startRelease (channel, pitch, LegatoCountdown::holdBlocks (legatoMs, outputFrame.frameDuration));
        return;
    }

    countdown.endOthersAtNextBlock (pitch);

    auto& notes = outputFrame.notes;
    const int index = TarvexFrame::findNote (notes, channel, pitch);

    if (index < 0)
    {
        addHeldNote (channel, pitch, velocity);
        return;
    }

    if (notes[(size_t) index].levelHistory.latest() < (float) velocity)
    {
        notes.erase (notes.begin() + index);
        addHeldNote (channel, pitch, velocity);
    }

    countdown.cancelRelease (pitch);
}

void LegatoMidiProcessor::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    if (frame != nullptr)
        countdown.advance (outputFrame.notes);

    MidiProcessor::process (buffer, frame);

    if (frame == nullptr)
        return;

    // A held note without an input note goes on with its own pitch and level.
    forEachOutputNote (*frame, [frame] (TrackedNote& note, const TrackedNote* source) {
        const auto& from = source != nullptr ? *source : note;
        note.updateLevel (from.currentPitch(), from.levelHistory.latest(), frame->frameDuration);
    });
}

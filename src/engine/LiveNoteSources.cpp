#include "engine/LiveNoteSources.h"

#include "midimachines/MidiTransformer.h"

#include <algorithm>

namespace
{
/** The channel number a MIDI message names: 0 for system messages, 1 to 16 otherwise. */
int channelOf (const juce::MidiMessage& message) noexcept
{
    const auto status = message.getRawData()[0];
    return status >= 0xf0 ? 0 : (status & 0x0f) + 1;
}
} // namespace

LiveNoteSources::LiveNoteSources (TarvexFrame& live, TarvexFrame& recognition, const juce::AudioBuffer<float>& input,
                                  std::atomic<int>& noteCount)
    : liveFrame (live),
      recognitionFrame (recognition),
      inputCopy (input),
      recognisedNoteCount (noteCount)
{
    endedNotes.reserve (TarvexFrame::maxNotes);
    previousRecognisedNotes.reserve (TarvexFrame::maxNotes);
}

void LiveNoteSources::prepareResampler (int sampleRate, int recognitionRate, int maxBlockSamples)
{
    resampler.prepare (sampleRate, recognitionRate, maxBlockSamples);
    resampledBuffer.assign ((size_t) juce::jmax (1, resampler.getMaxOutputSamples()), 0.0f);
}

void LiveNoteSources::addHostMidi (const juce::MidiBuffer& midi, int midiFrom, int midiTo)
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
            const bool added = MidiTransformer::addNoteWithStealing (notes, channel, message.getNoteNumber(), false,
                                                                     (float) message.getVelocity());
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
            liveFrame.addMidi (message);
        }
    }
}

void LiveNoteSources::recognise (RecognitionProcessor& recogniser, int numSamples)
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

void LiveNoteSources::mergeRecognisedNotes()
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

        if (MidiTransformer::addNoteWithStealing (live, note.channel, note.pitch, false,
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

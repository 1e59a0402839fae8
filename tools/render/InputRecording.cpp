#include "InputRecording.h"

#include "model/WavChunkCheck.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int fileBlockSamples = 8192; // samples per channel read from the file at a time
constexpr int resamplerMargin = 2;     // file samples queued beyond a host block's exact need

juce::String describeSeconds (juce::int64 samples, double rate)
{
    return juce::String ((double) samples / rate, 2) + " s";
}
} // namespace

InputRecording::InputRecording() = default;
InputRecording::~InputRecording() = default;

juce::Result InputRecording::open (const juce::File& file, double requestedRate, int channel)
{
    const auto name = file.getFullPathName();

    if (file.isDirectory())
        return juce::Result::fail (name + " is a folder, not a recording");

    if (! file.existsAsFile())
        return juce::Result::fail (name + " does not exist");

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    // JUCE's WAV reader believes every chunk's header: one it cannot survive is refused first,
    // and the chunks it would parse as XML are hidden from it.
    auto chunks = juce::Result::ok();
    auto stream = WavChunkCheck::prepare (file.createInputStream(), chunks);

    if (chunks.failed())
        return juce::Result::fail (name + " cannot be rendered: " + chunks.getErrorMessage());

    // The format the file's name gives, as JUCE's format manager chooses it for a file.
    if (auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        format != nullptr && stream != nullptr)
        reader.reset (format->createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return juce::Result::fail (name + " is not a WAV or FLAC recording that can be read");

    RecordingLength::Measure measure;

    if (const auto checked = RecordingLength::measure (*reader, file, measure); checked.failed())
    {
        reader.reset();
        return juce::Result::fail (name + " cannot be rendered: " + checked.getErrorMessage());
    }

    fileRate = reader->sampleRate;
    fileChannels = (int) reader->numChannels;
    formatName = reader->getFormatName();

    if (channel > fileChannels)
    {
        reader.reset();
        return juce::Result::fail (name + " has " + juce::String (fileChannels)
                                   + (fileChannels == 1 ? " channel" : " channels") + ", no channel "
                                   + juce::String (channel));
    }

    chosenChannel = juce::jmax (0, channel);

    if (chosenChannel > 0)
        chosenDestinations.assign ((size_t) fileChannels, nullptr);

    if (measure.samples < 1)
    {
        reader.reset();
        return juce::Result::fail (
            name + " holds no samples"
            + (measure.announced > 0 ? " (its header announces " + describeSeconds (measure.announced, fileRate) + ")"
                                     : juce::String()));
    }

    if ((double) measure.samples / fileRate > RecordingLength::maxSeconds)
    {
        reader.reset();
        return juce::Result::fail (name + " is too long to render: it holds more than "
                                   + juce::String (RecordingLength::maxSeconds / 3600.0, 0) + " hours");
    }

    if (measure.cutShort)
        warning = file.getFileName() + " ends before its header says: the header announces "
                  + describeSeconds (measure.announced, fileRate) + ", the file holds "
                  + describeSeconds (measure.samples, fileRate) + ", which are rendered";

    fileLength = measure.samples;
    checkSilence (file.getFileName());

    hostRate = requestedRate > 0.0 ? requestedRate : fileRate;
    resampling = std::abs (hostRate - fileRate) > 1.0e-9;

    if (! resampling)
    {
        hostLength = fileLength;
        return juce::Result::ok();
    }

    // A windowed-sinc interpolator per channel. Its output lags by its latency (in file samples,
    // scaled by the ratio), which is played and dropped here so that the recording starts where it
    // did; past the file's end it reads silence.
    ratio = fileRate / hostRate;
    hostLength = (juce::int64) std::ceil ((double) fileLength / ratio);

    if (const auto latency = (int) std::lround (juce::WindowedSincInterpolator::getBaseLatency() / ratio); latency > 0)
    {
        discard.setSize (hostChannels, latency);
        readResampled (discard, latency);
        discard.setSize (0, 0);
    }

    return juce::Result::ok();
}

void InputRecording::checkSilence (const juce::String& name)
{
    silenceWarning.clear();

    if (fileChannels < 2)
        return;

    // One pass over what the file holds, block by block inside the reader.
    std::vector<juce::Range<float>> levels ((size_t) fileChannels);
    reader->readMaxLevels (0, fileLength, levels.data(), fileChannels);

    const auto sounds = [&levels] (int index) {
        return levels[(size_t) index].getStart() != 0.0f || levels[(size_t) index].getEnd() != 0.0f;
    };

    const int first = chosenChannel > 0 ? chosenChannel - 1 : 0;
    const int last = chosenChannel > 0 ? chosenChannel - 1 : juce::jmin (fileChannels, hostChannels) - 1;

    for (int c = first; c <= last; ++c)
        if (sounds (c))
            return;

    for (int c = 0; c < fileChannels; ++c)
    {
        if (c >= first && c <= last)
            continue;

        if (sounds (c))
        {
            const auto played = first == last
                                    ? "channel " + juce::String (first + 1)
                                    : "channels " + juce::String (first + 1) + " and " + juce::String (last + 1);
            silenceWarning = played + " of " + name + (first == last ? " is" : " are") + " silent, but channel "
                             + juce::String (c + 1) + " is not: --channel " + juce::String (c + 1) + " plays it";
            return;
        }
    }
}

double InputRecording::getLengthSeconds() const noexcept
{
    return hostRate > 0.0 ? (double) hostLength / hostRate : 0.0;
}

int InputRecording::read (juce::AudioBuffer<float>& block, int numSamples)
{
    const auto wanted = (int) juce::jmin ((juce::int64) numSamples, hostLength - hostPosition);

    if (wanted <= 0 || failed || reader == nullptr)
        return 0;

    int got = 0;

    if (resampling)
    {
        got = readResampled (block, wanted);
    }
    else if (readFromFile (block, 0, wanted))
    {
        got = wanted;
    }
    else
    {
        failed = true;
    }

    hostPosition += got;
    return got;
}

int InputRecording::readResampled (juce::AudioBuffer<float>& block, int numSamples)
{
    // Every file sample the interpolators use must be queued; they use at most this many.
    if (! fillQueue ((int) std::ceil (numSamples * ratio) + resamplerMargin))
    {
        failed = true;
        return 0;
    }

    // Past the file's end the interpolators read silence. They read one sample even when none
    // is available, so an empty queue hands them a silent one.
    constexpr float silence = 0.0f;
    int used = 0;

    for (int channel = 0; channel < hostChannels; ++channel)
    {
        const auto* input = queued > 0 ? queue.getReadPointer (channel) + queueStart : &silence;
        used = interpolators[(size_t) channel].process (ratio, input, block.getWritePointer (channel), numSamples,
                                                        juce::jmax (queued, 1), 0);
    }

    used = juce::jmin (used, queued);
    queueStart += used;
    queued -= used;
    return numSamples;
}

bool InputRecording::fillQueue (int wanted)
{
    if (queued >= wanted || filePosition >= fileLength)
        return true;

    const int capacity = wanted + fileBlockSamples;

    // The queued samples move to the front of the queue, which grows when it is too short for
    // what is wanted and a file block more.
    if (queueStart + capacity > queue.getNumSamples())
    {
        if (queue.getNumSamples() >= capacity)
        {
            for (int channel = 0; channel < hostChannels && queued > 0; ++channel)
                std::memmove (queue.getWritePointer (channel), queue.getReadPointer (channel, queueStart),
                              (size_t) queued * sizeof (float));
        }
        else
        {
            juce::AudioBuffer<float> larger (hostChannels, capacity);
            larger.clear();

            for (int channel = 0; channel < hostChannels && queued > 0; ++channel)
                std::memcpy (larger.getWritePointer (channel), queue.getReadPointer (channel, queueStart),
                             (size_t) queued * sizeof (float));

            queue = std::move (larger);
        }

        queueStart = 0;
    }

    while (queued < wanted && filePosition < fileLength)
    {
        const auto room = queue.getNumSamples() - queueStart - queued;
        const auto count =
            (int) juce::jmin ((juce::int64) fileBlockSamples, fileLength - filePosition, (juce::int64) room);

        if (count <= 0 || ! readFromFile (queue, queueStart + queued, count))
            return false;

        queued += count;
    }

    return true;
}

bool InputRecording::readFromFile (juce::AudioBuffer<float>& destination, int startSample, int numSamples)
{
    if (chosenChannel > 0)
    {
        // Only the chosen channel is read (the reader skips the others), then fed to both inputs.
        chosenDestinations[(size_t) chosenChannel - 1] = destination.getWritePointer (0, startSample);

        if (! reader->read (chosenDestinations.data(), fileChannels, filePosition, numSamples))
            return false;

        destination.copyFrom (1, startSample, destination, 0, startSample, numSamples);
    }
    else if (! reader->read (&destination, startSample, numSamples, filePosition, true, true))
    {
        // (The reader copies a mono file's channel into both.)
        return false;
    }

    filePosition += numSamples;
    return true;
}

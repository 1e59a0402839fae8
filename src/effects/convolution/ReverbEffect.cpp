/*
 * Plays a reverb by convolving the input with impulse, a response synthesised from a 64-bit id or
 * read from a file, and mixing dry and wet. reverbId describes the response in use, while
 * setParameter() and setCurrentProgram() write room size, damping and reflections into pendingId
 * only. Those settings are heard once makeReplacement() has built another effect from pendingId;
 * the mix works at once. The convolver is made over impulse, so setState() ends with reprepare()
 * to have it made anew for the new response.
 */
#include "effects/convolution/ReverbEffect.h"

#include "effects/convolution/ImpulseResponseFile.h"
#include "effects/convolution/ImpulseSynthesis.h"
#include "model/SilentSamples.h"
#include "model/Utf8Text.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int reverbUniqueId = 100;
constexpr int synthesisRate = 44100;
constexpr int fileStateMarker = 0x64;        // "d"
constexpr int synthesisedStateMarker = 0x65; // "e"

// The byte of the id each setting parameter holds.
constexpr int settingBytes[] = { 7, 6, 5 };

struct Preset
{
    const char* name;
    float roomSize, damping, reflections;
};

constexpr Preset presets[] = {
    { "Studio", 0.1f, 0.75f, 0.1f }, { "Room", 0.3f, 0.5f, 0.33f }, { "Chamber", 0.5f, 0.5f, 0.33f },
    { "Hall", 0.7f, 0.33f, 0.5f },   { "Stage", 1.0f, 0.1f, 1.0f },
};

// Each column of the envelope picture covers this many samples (about 2 ms at 44.1 kHz).
constexpr int samplesPerColumn = 86;

bool isSilent (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    // The cleared flag answers without reading a sample. A buffer can hold zeros without that
    // flag, so otherwise the samples are scanned.
    if (buffer.hasBeenCleared())
        return true;

    for (int channel = 0; channel < channels; ++channel)
        if (! SilentSamples::allZero (buffer.getReadPointer (channel), (size_t) buffer.getNumSamples()))
            return false;
    return true;
}
} // namespace

ReverbEffect::ReverbEffect (bool synthesiseNow, int sampleRate, int blockSize)
    : Effect ("convolver", "convolver"),
      preparedRate (sampleRate),
      preparedBlock (blockSize),
      wet (2, wetPieceSamples)
{
    // The other two constructors delegate here with false, so that they can set their own id or
    // path before a response or a convolver is made.
    if (synthesiseNow)
    {
        synthesise (reverbId);
        prepare (sampleRate, blockSize);
    }
}

ReverbEffect::ReverbEffect (const juce::File& file, bool loadNow, int sampleRate, int blockSize)
    : ReverbEffect (false, sampleRate, blockSize)
{
    reverbId = 0;
    pendingId = 0;
    filePath = file.getFullPathName();
    displayName = file.getFileNameWithoutExtension();

    if (loadNow)
    {
        loadFile (file);
        prepare (sampleRate, blockSize);
    }
}

ReverbEffect::ReverbEffect (uint64_t id, float mixToUse, int sampleRate, int blockSize)
    : ReverbEffect (false, sampleRate, blockSize)
{
    reverbId = id;
    pendingId = id;
    mix = clampMix (mixToUse);
    synthesise (id);
    prepare (sampleRate, blockSize);
}

ReverbEffect::~ReverbEffect()
{
    // The processor was made over impulse, which must outlive it, so it is deleted here, before
    // the members go in whatever order they are declared.
    release();
}

uint64_t ReverbEffect::replacementId (uint64_t variation) const noexcept
{
    constexpr uint64_t variationMask = ((uint64_t) 1 << variationBits) - 1;
    // The low variationBits come from variation and the rest from pendingId, so a replacement
    // carries the settings changed since this effect was made.
    return (pendingId.load() & ~variationMask) | (variation & variationMask);
}

juce::ReferenceCountedObjectPtr<ReverbEffect> ReverbEffect::makeReplacement (uint64_t variation, int sampleRate,
                                                                             int blockSize) const
{
    return new ReverbEffect (replacementId (variation), mix.load(), sampleRate, blockSize);
}

//==============================================================================
int ReverbEffect::settingOf (uint64_t id, int parameter) noexcept
{
    return (int) ((id >> (8 * settingBytes[parameter])) & 0xFF);
}

float ReverbEffect::clampMix (float value) noexcept
{
    // A NaN would pass through jlimit, since its comparisons with both bounds are false, so it is
    // caught first.
    return std::isnan (value) ? defaultMix : juce::jlimit (0.0f, 1.0f, value);
}

void ReverbEffect::synthesise (uint64_t id)
{
    synthesiseReverbImpulse (id, synthesisRate, impulse);
    impulseRate = synthesisRate;
    loadError.clear();
}

void ReverbEffect::loadFile (const juce::File& file)
{
    // A file that cannot be read leaves no response: the wet part is silent, not the old sound.
    loadError = readImpulseResponseFile (file, impulse, impulseRate);

    // The reader leaves impulse and impulseRate untouched when it fails, so the previous response
    // has to be emptied here.
    if (loadError.isNotEmpty())
    {
        impulse.setSize (0, 0);
        impulseRate = synthesisRate;
    }
}

//==============================================================================
int ReverbEffect::getNumPrograms()
{
    return isFileReverb() ? 1 : (int) std::size (presets);
}

juce::String ReverbEffect::getProgramName (int index)
{
    if (isFileReverb())
        return "Impulse Response";

    return juce::isPositiveAndBelow (index, (int) std::size (presets)) ? presets[index].name : "";
}

juce::String ReverbEffect::getCurrentProgramName()
{
    if (isFileReverb())
        return juce::File (filePath).getFileName();

    // Room size alone picks the name, in bands of 20: the presets' 10, 30, 50 and 70 fall in bands
    // 0 to 3, and 100 / 20 = 5 is held to 4, the last preset.
    const int size = std::min (settingOf (reverbId, roomSize), maxSetting);
    return presets[std::min (size / 20, 4)].name;
}

void ReverbEffect::setCurrentProgram (int index)
{
    if (isFileReverb() || ! juce::isPositiveAndBelow (index, (int) std::size (presets)))
        return;

    // These go to pendingId, so getCurrentProgramName(), which reads reverbId, keeps the old name
    // on this effect. The mix is not part of a preset.
    setParameter (roomSize, presets[index].roomSize);
    setParameter (damping, presets[index].damping);
    setParameter (reflections, presets[index].reflections);
}

int ReverbEffect::getNumParameters()
{
    return isFileReverb() ? 1 : (int) numSynthesisedParameters;
}

juce::String ReverbEffect::getParameterName (int index)
{
    if (isFileReverb())
        return "Dry / Wet";

    switch (index)
    {
        case roomSize:
            return "Room Size";
        case damping:
            return "Damping";
        case reflections:
            return "Reflections";
        case dryWet:
            return "Dry / Wet";
        default:
            return {};
    }
}

double ReverbEffect::getParameter (int index)
{
    if (isFileReverb() || index == dryWet)
        return mix.load();

    // Read from reverbId, not pendingId: the value returned belongs to the response being played,
    // not to one just set.
    if (juce::isPositiveAndBelow (index, (int) dryWet))
        return settingOf (reverbId, index) / 100.0;

    return 0.0;
}

void ReverbEffect::getParameterLayout (int, std::vector<int>& layout)
{
    if (isFileReverb())
        layout.push_back (0);
    else
        layout.insert (layout.end(), { roomSize, layoutSeparator, damping, reflections, layoutSeparator, dryWet });
}

void ReverbEffect::setParameter (int index, double value)
{
    // A NaN let through would reset the mix to its default, or reach a cast to int that has no
    // defined result.
    if (std::isnan (value))
        return;

    if (isFileReverb() || index == dryWet)
    {
        mix = clampMix ((float) value);
        return;
    }

    if (! juce::isPositiveAndBelow (index, (int) dryWet))
        return;

    // A setting is a byte of the id, held to 0..100.
    const auto setting = (uint64_t) juce::jlimit (0, maxSetting, (int) std::floor (100.0 * value + 0.5));
    // For index 0 the byte is 7 and the shift 56: a value of 0.7 rounds to 70, which replaces bits
    // 56 to 63 and leaves the others alone.
    const int shift = 8 * settingBytes[index];
    auto id = pendingId.load();
    id = (id & ~((uint64_t) 0xFF << shift)) | (setting << shift);
    pendingId = id;
}

juce::String ReverbEffect::getParameterText (int index)
{
    return juce::String ((int) std::floor (100.0 * getParameter (index) + 0.5));
}

//==============================================================================
void ReverbEffect::getState (juce::MemoryBlock& state)
{
    // The layout is a marker byte, then the path with its closing zero or the 64-bit id, then the
    // mix as a float; setState() reads the same order. Passing true appends to what the block
    // already holds. The id saved is reverbId, so settings still waiting in pendingId are not
    // stored.
    juce::MemoryOutputStream stream (state, true);

    if (isFileReverb())
    {
        stream.writeByte ((char) fileStateMarker);
        stream.writeString (filePath);
    }
    else
    {
        stream.writeByte ((char) synthesisedStateMarker);
        stream.writeInt64 ((juce::int64) reverbId);
    }

    stream.writeFloat (mix.load());
}

void ReverbEffect::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryInputStream stream (data, (size_t) sizeInBytes, false);
    const int marker = (juce::uint8) stream.readByte();

    if (marker == synthesisedStateMarker)
    {
        reverbId = (uint64_t) stream.readInt64();
        pendingId = reverbId;
        mix = clampMix (stream.readFloat());
        synthesise (reverbId);
    }
    else if (marker == fileStateMarker)
    {
        // The path's bytes up to their zero byte; JUCE's own string reader trusts them to be
        // UTF-8 and then reads past their end.
        const auto* text = static_cast<const char*> (data) + stream.getPosition();
        const auto available = (size_t) stream.getNumBytesRemaining();
        const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
        // Without a zero byte the path takes all the remaining data. With one, the skip below
        // passes the zero as well, 11 bytes for a path of 10, and leaves the stream at the mix.
        const auto length = zero != nullptr ? (size_t) (zero - text) : available;
        const auto path = Utf8Text::decode (text, length);
        stream.skipNextBytes ((juce::int64) juce::jmin (available, length + 1));
        mix = clampMix (stream.readFloat());

        // Only an absolute path names a file; anything else cannot be read.
        const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
        filePath = file == juce::File() ? path : file.getFullPathName();
        displayName = file == juce::File() ? path : file.getFileNameWithoutExtension();
        reverbId = 0;
        pendingId = 0;

        if (file == juce::File())
        {
            impulse.setSize (0, 0);
            loadError = "The reverb's response \"" + path + "\" is not a file's full path.";
        }
        else
            loadFile (file);
    }
    else
    {
        reverbId = defaultReverbId;
        mix = defaultMix;
        synthesise (reverbId);
    }

    reprepare();
}

void ReverbEffect::reprepare()
{
    // The convolver keeps the response's rate it was made with, and a file may have another.
    const bool wasPrepared = convolver.get() != nullptr;
    // release() deletes the processor, so its presence had to be noted first. This effect's
    // preparedRate and preparedBlock are still there for the new preparation, and values passed to
    // the constructor are enough for one.
    release();

    if (wasPrepared || (preparedRate > 0 && preparedBlock > 0))
        prepare (preparedRate, preparedBlock);
}

//==============================================================================
juce::Image ReverbEffect::getImage()
{
    if (impulse.getNumSamples() == 0 || impulse.getNumChannels() == 0)
    {
        juce::Image image (juce::Image::ARGB, 128, 128, true);
        juce::Graphics (image).fillAll (juce::Colours::black);
        return image;
    }

    juce::Image image (juce::Image::ARGB, 512, 128, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff262626));
    g.setColour (juce::Colour (0xffd3d3d3));

    const float* samples = impulse.getReadPointer (0);
    const int length = impulse.getNumSamples();
    // At most 512 x 86 = 44032 samples are drawn, about the first second at 44.1 kHz; the rest of
    // a longer response is not shown. Fewer than two columns, under 172 samples, draw no line.
    const int columns = std::min (length / samplesPerColumn, 512);
    int previousY = 127;

    for (int k = 0; k + 2 <= columns; ++k)
    {
        const int centre = samplesPerColumn * (k + 1);
        float peak = 0.0f;
        for (int j = std::max (0, centre - 2); j <= std::min (length - 1, centre + 2); ++j)
            peak = std::max (peak, std::abs (samples[j]));

        // The square root lifts quiet parts: a peak of 0.25 lands at y = 64, half the height,
        // while 0 lies at 127 and 1 at 0.
        const int y = (int) std::floor ((1.0f - std::sqrt (peak)) * 127.0f + 0.5f);
        g.drawLine ((float) (k + 1), (float) previousY, (float) (k + 2), (float) y);
        previousY = y;
    }

    return image;
}

void ReverbEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    if (convolver.get() == nullptr)
        return;

    // Read once, so that the whole block uses one value and the dry and wet gains add up to 1 even
    // if the mix changes meanwhile.
    const float wetGain = mix.load();

    if (wetGain == 1.0f)
    {
        convolver.process (buffer);
        return;
    }

    const float dryGain = 1.0f - wetGain;
    const int channels = std::min (buffer.getNumChannels(), 2);
    const int length = buffer.getNumSamples();

    // A silent input still has to go through the convolver, or the tail of earlier sound would
    // stop. Working in place needs both channels, so a mono block takes the path below.
    if (channels == 2 && isSilent (buffer, channels))
    {
        // The dry part is silence: the block is the wet part alone, which the convolver writes in
        // place (silence, at the cost of that check, once it rests).
        convolver.process (buffer);

        if (wetGain != 1.0f)
            for (int channel = 0; channel < channels; ++channel)
                buffer.applyGain (channel, 0, length, wetGain);

        return;
    }

    // wet holds wetPieceSamples per channel, so a block of any length is worked through in pieces
    // without allocating. A missing right channel is fed silence and its output dropped.
    for (int start = 0; start < length; start += wetPieceSamples)
    {
        const int piece = std::min (wetPieceSamples, length - start);

        for (int channel = 0; channel < 2; ++channel)
        {
            if (channel < channels)
                wet.copyFrom (channel, 0, buffer, channel, start, piece);
            else
                wet.clear (channel, 0, piece);
        }

        juce::AudioBuffer<float> wetPiece (wet.getArrayOfWritePointers(), 2, 0, piece);
        convolver.process (wetPiece);

        for (int channel = 0; channel < channels; ++channel)
        {
            // The dry gain may be applied only now, after the input was copied to wet, or the
            // convolver would be fed the reduced signal.
            if (dryGain == 0.0f)
                buffer.clear (channel, start, piece);
            else if (dryGain != 1.0f)
                buffer.applyGain (channel, start, piece, dryGain);

            // At a wet gain of 0 only the adding is skipped. The convolver has still taken in the
            // input, so raising the mix later brings in the tail of what was played before.
            if (wetGain != 0.0f)
                buffer.addFrom (channel, start, wetPiece, channel, 0, piece, wetGain);
        }
    }
}

void ReverbEffect::fillPluginDescription (juce::PluginDescription& description)
{
    description.name = displayName;
    description.descriptiveName = displayName;
    description.pluginFormatName = "Reverb";
    description.category = "Reverb";
    description.manufacturerName = "Pelvanore";
    description.version = "1.0";
    // The id is written as a signed decimal, so one whose top byte is 128 or more appears as a
    // negative number.
    description.fileOrIdentifier = isFileReverb() ? filePath : juce::String ((juce::int64) reverbId);
    description.lastFileModTime = juce::Time (2016, 1, 1, 1, 1, 0, 0, true);
    description.uniqueId = reverbUniqueId;
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
}

void ReverbEffect::prepare (int sampleRate, int blockSize)
{
    if (sampleRate <= 0 || blockSize <= 0)
        return;

    convolver.prepare (impulse, impulseRate, sampleRate, blockSize);
    preparedRate = sampleRate;
    preparedBlock = blockSize;
    Effect::prepare (sampleRate, blockSize);
}

void ReverbEffect::release()
{
    // This clears the convolver's own record of rate and block size, so the next prepare() makes a
    // new processor from the current impulse and impulseRate.
    convolver.release();
    Effect::release();
}

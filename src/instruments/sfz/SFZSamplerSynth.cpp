/*
 * Runs an SFZ synthesiser as one instrument module. load() parses and decodes a bank, then
 * installs it as the synthesiser's only sound; from then on process() turns each frame's notes
 * into MIDI and renders them into the block's buffer. sentKeys carries the sounding keys from one
 * block to the next, and the synthesiser's lock guards the exchange of sounds.
 */
#include "instruments/sfz/SFZSamplerSynth.h"

namespace
{
constexpr int reservedKeys = 4 * TarvexFrame::maxNotes;
constexpr int reservedMidiBytes = 4 * TarvexFrame::reservedMidiBytes;
} // namespace

SFZSamplerSynth::SFZSamplerSynth (const juce::String& bankLocation)
    : Synth (nameOfLocation (bankLocation), samplerTypeName),
      path (bankLocation)
{
    layoutValue = builtInEditorLayoutValue;
    sentKeys.reserve (reservedKeys);
    blockMidi.ensureSize (reservedMidiBytes);
}

SFZSamplerSynth::~SFZSamplerSynth()
{
    const juce::ScopedLock sl (synth.getLock());
    synth.clearSounds();
    synth.clearVoices();
}

juce::String SFZSamplerSynth::nameOfLocation (const juce::String& location)
{
    if (location.startsWithIgnoreCase ("http://") || location.startsWithIgnoreCase ("https://"))
        return location.fromLastOccurrenceOf ("/", false, false);

    // Only the last dot ends the name: "Kits/Piano.v2.sfz" gives "Piano.v2".
    const auto fileName = location.fromLastOccurrenceOf ("/", false, false);
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
}

void SFZSamplerSynth::load (juce::AudioFormatManager& formats)
{
    while (synth.getNumVoices() < numVoices)
        synth.addVoice (new sfzero::Voice());

    sfzero::Sound::Ptr sound (new sfzero::Sound (juce::File (path)));
    sound->parseDefinition();
    sound->loadSampleFiles (formats);
    errors = sound->getErrors();

    // Parsing and decoding are finished by now, so the lock is held just for the exchange of
    // sounds.
    const juce::ScopedLock sl (synth.getLock());
    synth.clearSounds();
    synth.addSound (sound.get());
}

sfzero::Sound* SFZSamplerSynth::getSound() const
{
    return synth.getNumSounds() > 0 ? dynamic_cast<sfzero::Sound*> (synth.getSound (0).get()) : nullptr;
}

void SFZSamplerSynth::fillPluginDescription (juce::PluginDescription& description)
{
    Synth::fillPluginDescription (description);
    description.fileOrIdentifier = path;
    description.pluginFormatName = formatName;
}

void SFZSamplerSynth::prepare (int sampleRate, int blockSize)
{
    Synth::prepare (sampleRate, blockSize);
    blockMidi.ensureSize (reservedMidiBytes);

    if (sampleRate > 0)
        synth.setCurrentPlaybackSampleRate (sampleRate);
}

void SFZSamplerSynth::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto& notes = frame != nullptr ? *frame : emptyFrame;

    // toMidi() needs the keys of the block before, so sentKeys is replaced only after it; in the
    // other order the notes would be compared with themselves.
    TarvexFrame::toMidi (notes, sentKeys, blockMidi);
    TarvexFrame::collectNoteKeys (notes, sentKeys);

    buffer.clear();
    synth.renderNextBlock (buffer, blockMidi, 0, buffer.getNumSamples());

    // clear() sets a flag that writing to the buffer resets, so a block no voice wrote to skips
    // the gain.
    if (! buffer.hasBeenCleared())
        buffer.applyGain (outputGain);
}

#include "instruments/sfz/SfzSound.h"

#include "instruments/sfz/SfzParser.h"

#include "model/UserFile.h"

namespace sfzero
{
Sound::Sound (const juce::File& sfzFile)
    : file (sfzFile)
{
}

Sound::~Sound()
{
    // The regions point at the samples: they go first.
    regions.clear();
    samples.clear();
}

void Sound::parseDefinition()
{
    const auto unreadable = "Couldn't read \"" + file.getFullPathName() + "\"";

    juce::MemoryBlock bytes;

    if (juce::String problem; ! UserFile::read (file, maxFileBytes, bytes, problem))
    {
        addError (unreadable + " (" + problem + ")");
        return;
    }

    parseText (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

void Sound::parseText (const char* data, size_t numBytes)
{
    Parser (*this).parse (data, numBytes);
}

void Sound::loadSampleFiles (juce::AudioFormatManager& formats, double* progress, juce::Thread* thread)
{
    if (progress != nullptr)
        *progress = 0.0;

    int handled = 0;
    int64_t valuesLeft = maxBankValues;

    for (auto& [path, sample] : samples)
    {
        const auto reason = sample->load (formats, valuesLeft);
        valuesLeft -= sample->getNumValues();

        if (reason.isNotEmpty())
            addError ("Couldn't load sample \"" + sample->getFile().getFileName() + "\" (" + reason + ")");

        ++handled;

        if (progress != nullptr)
            *progress = handled / (double) samples.size();

        if (thread != nullptr && thread->threadShouldExit())
            return;
    }

    if (progress != nullptr)
        *progress = 1.0;
}

void Sound::addUnsupportedOpcode (const juce::String& name)
{
    if (unsupportedOpcodes.find (name) != unsupportedOpcodes.end())
        return;

    unsupportedOpcodes[name] = name;
    warnings.add ("unsupported opcode: " + name);
}

Sample* Sound::getSampleFor (const juce::File& sampleFile)
{
    auto& sample = samples[sampleFile.getFullPathName()];

    if (sample == nullptr)
        sample = std::make_unique<Sample> (sampleFile);

    return sample.get();
}
} // namespace sfzero

#include "effects/convolution/ConvolverEffect.h"

#include "effects/convolution/CabinetSearch.h"
#include "effects/convolution/ImpulseResponseFile.h"
#include "effects/convolution/ImpulseSynthesis.h"

namespace
{
constexpr int cabinetUniqueId = 2;
constexpr int otherUniqueId = 1;
constexpr int synthesisRate = 44100;
} // namespace

ConvolverEffect::ConvolverEffect (int kindToUse, int64_t id, const juce::String& name)
    : Effect ("convolver", "convolver"),
      kind (kindToUse),
      cabinetId (id),
      displayName (name)
{
}

ConvolverEffect::ConvolverEffect (const juce::String& name, int kindToUse, int64_t id, bool descriptionOnly,
                                  int sampleRate, int blockSize)
    : ConvolverEffect (kindToUse, id, name)
{
    if (descriptionOnly)
        return;

    if (kind == cabinetKind)
        synthesiseStandardCabinet ((uint64_t) cabinetId, impulse);

    prepare (sampleRate, blockSize);
}

ConvolverEffect::ConvolverEffect (int kindToUse, const juce::File& file, bool descriptionOnly, int sampleRate,
                                  int blockSize)
    : ConvolverEffect (kindToUse, 0, file.getFileNameWithoutExtension())
{
    filePath = file.getFullPathName();

    if (descriptionOnly)
        return;

    loadError = readImpulseResponseFile (file, impulse, impulseRate);
    if (loadError.isEmpty())
        prepare (sampleRate, blockSize);
}

ConvolverEffect::ConvolverEffect (const juce::String& name, int kindToUse, const juce::String& reference,
                                  double searchSeconds, int sampleRate, int blockSize)
    : ConvolverEffect (kindToUse, 0, {})
{
    cabinetId = CabinetSearch::findNearest (CabinetSearch::referenceProfile (reference), searchSeconds);
    displayName = name;
    synthesiseStandardCabinet ((uint64_t) cabinetId, impulse);
    prepare (sampleRate, blockSize);
}

ConvolverEffect::~ConvolverEffect()
{
    release();
}

//==============================================================================
juce::Image ConvolverEffect::getImage()
{
    return CabinetSearch::imageOf (impulse);
}

void ConvolverEffect::process (juce::AudioBuffer<float>& buffer, TarvexFrame*)
{
    convolver.process (buffer);
}

void ConvolverEffect::fillPluginDescription (juce::PluginDescription& description)
{
    description.name = displayName;
    description.descriptiveName = displayName;
    description.pluginFormatName = cabinetId != 0 ? "Built-in" : kind == cabinetKind ? "Cabinet" : "Unknown";
    description.category = kind == cabinetKind ? "Cabinet" : "Unknown";
    description.manufacturerName = "Pelvanore";
    description.version = "1.0";

    if (filePath.isNotEmpty())
        description.fileOrIdentifier = filePath;
    else if (cabinetId != 0)
        description.fileOrIdentifier = juce::String (kind) + "_" + juce::String (cabinetId);
    else
        description.fileOrIdentifier = displayName;

    description.lastFileModTime = builtInModuleTime();
    description.uniqueId = kind == cabinetKind ? cabinetUniqueId : otherUniqueId;
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    description.hasSharedContainer = false;
}

void ConvolverEffect::prepare (int sampleRate, int blockSize)
{
    if (sampleRate <= 0 || blockSize <= 0)
        return;

    convolver.prepare (impulse, impulseRate, sampleRate, blockSize);
    Effect::prepare (sampleRate, blockSize);
}

void ConvolverEffect::release()
{
    convolver.release();
    Effect::release();
}

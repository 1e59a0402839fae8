#include "rack/hosted/ExternalProcessor.h"

#include "model/XmlStateBlob.h"
#include "rack/hosted/PluginCache.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxParameterTextLength = 1024;
} // namespace

ExternalProcessor::ExternalProcessor (std::unique_ptr<juce::AudioPluginInstance> pluginInstance,
                                      juce::String listedNameToReport)
    : instance (std::move (pluginInstance)),
      byteTexts (instance != nullptr
                 && instance->getPluginDescription().pluginFormatName == PluginCache::lv2FormatName),
      listedName (std::move (listedNameToReport))
{
    jassert (instance != nullptr);
    instance->enableAllBuses();

    previousNotes.reserve ((size_t) TarvexFrame::maxNotes);
    blockMidi.ensureSize (reservedMidiBytes);
    laterMidi.ensureSize (reservedMidiBytes);
}

ExternalProcessor::~ExternalProcessor()
{
    if (prepared.load())
        instance->releaseResources();

    prepared = false;
    instance.reset();
}

//==============================================================================
juce::String ExternalProcessor::ownText (const juce::String& text) const
{
    return byteTexts ? PluginCache::decodeLv2Text (text) : text;
}

juce::String ExternalProcessor::getName()
{
    return ownText (instance->getName());
}

int ExternalProcessor::getLatencySamples() const
{
    return std::max (0, instance->getLatencySamples());
}

int ExternalProcessor::getNumPrograms()
{
    return instance->getNumPrograms();
}

juce::String ExternalProcessor::getProgramName (int index)
{
    if (index < 0 || index >= instance->getNumPrograms())
        return {};

    return ownText (instance->getProgramName (index));
}

juce::String ExternalProcessor::getCurrentProgramName()
{
    const int reported = instance->getCurrentProgram();

    if (reported <= 0 && currentProgram >= 0)
        return getProgramName (currentProgram);

    return getProgramName (reported);
}

void ExternalProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= instance->getNumPrograms())
        return;

    currentProgram = index;
    instance->setCurrentProgram (index);
}

int ExternalProcessor::getNumParameters()
{
    return instance->getParameters().size();
}

juce::String ExternalProcessor::getParameterName (int index)
{
    if (auto* parameter = instance->getParameters()[index])
        return ownText (parameter->getName (maxParameterTextLength));

    return {};
}

double ExternalProcessor::getParameter (int index)
{
    if (auto* parameter = instance->getParameters()[index])
        return (double) parameter->getValue();

    return 0.0;
}

void ExternalProcessor::setParameter (int index, double value)
{
    if (std::isnan (value))
        return;

    if (auto* parameter = instance->getParameters()[index])
        parameter->setValueNotifyingHost ((float) juce::jlimit (0.0, 1.0, value));
}

juce::String ExternalProcessor::getParameterText (int index)
{
    if (auto* parameter = instance->getParameters()[index])
        return parameter->getCurrentValueAsText();

    return {};
}

juce::String ExternalProcessor::getParameterUnit (int index)
{
    if (auto* parameter = instance->getParameters()[index])
        return ownText (parameter->getLabel());

    return {};
}

//==============================================================================
void ExternalProcessor::getState (juce::MemoryBlock& state)
{
    juce::MemoryBlock own;
    instance->getStateInformation (own);
    state.append (own.getData(), own.getSize());
}

void ExternalProcessor::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // JUCE's VST3 host keeps a plug-in's state as XML in a blob, which it reads with JUCE's own
    // parser: it is handed the blob written again from the tree the reader of outside XML read,
    // never the bytes a patch holds, and nothing when the reader refuses them. (A blob in no such
    // form is passed on: the host reads nothing from it.)
    if (instance->getPluginDescription().pluginFormatName == PluginCache::vst3FormatName && sizeInBytes >= 4
        && juce::ByteOrder::littleEndianInt (data) == XmlStateBlob::magic)
    {
        if (const auto tree = XmlStateBlob::read (data, sizeInBytes))
        {
            juce::MemoryBlock rewritten;
            XmlStateBlob::write (*tree, rewritten);
            instance->setStateInformation (rewritten.getData(), (int) rewritten.getSize());
        }

        return;
    }

    instance->setStateInformation (data, sizeInBytes);
}

//==============================================================================
bool ExternalProcessor::hasEditor()
{
    return instance->hasEditor();
}

std::unique_ptr<juce::Component> ExternalProcessor::createEditor()
{
    return std::unique_ptr<juce::Component> (instance->createEditor());
}

void ExternalProcessor::fillPluginDescription (juce::PluginDescription& description)
{
    instance->fillInPluginDescription (description);

    if (byteTexts)
        description = PluginCache::decodeTexts (description);

    if (listedName.isNotEmpty())
        description.descriptiveName = listedName;
}

//==============================================================================
void ExternalProcessor::prepare (int sampleRate, int blockSize)
{
    const int rate = juce::jmax (1, sampleRate);
    maxBlockSamples = juce::jmax (1, blockSize);

    instance->setRateAndBufferSizeDetails ((double) rate, maxBlockSamples);
    instance->prepareToPlay ((double) rate, maxBlockSamples);

    connect();

    // Room for every channel the instance processes, so that no block allocates.
    const int workChannels = juce::jmax (1, juce::jmax (pluginInputs, pluginOutputs));
    work.setSize (workChannels, maxBlockSamples, false, true, true);
    view.setDataToReferTo (work.getArrayOfWritePointers(), workChannels, maxBlockSamples);

    prepared = true;
}

void ExternalProcessor::connect()
{
    pluginInputs = instance->getTotalNumInputChannels();
    pluginOutputs = instance->getTotalNumOutputChannels();
    takesMidi = instance->acceptsMidi();
    runsInPlace = pluginInputs == numModuleChannels && pluginOutputs == numModuleChannels;

    using Kind = Connection::Kind;
    connections.clear();

    if (pluginInputs >= 1)
        connections.push_back ({ Kind::audioIn, 0, 0 });

    if (pluginInputs >= 1)
        connections.push_back ({ Kind::audioIn, 1, pluginInputs >= 2 ? 1 : 0 });

    if (pluginOutputs >= 1)
        connections.push_back ({ Kind::audioOut, 0, 0 });

    if (pluginOutputs >= 1)
        connections.push_back ({ Kind::audioOut, pluginOutputs >= 2 ? 1 : 0, 1 });

    if (takesMidi)
        connections.push_back ({ Kind::midi, 0, 0 });
}

void ExternalProcessor::release()
{
    instance->releaseResources();
    prepared = false;
}

void ExternalProcessor::releaseActor()
{
    if (prepared.load())
        release();
}

//==============================================================================
bool ExternalProcessor::processWrapper (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int position,
                                        int sampleRate, TarvexFrame* frame)
{
    if (! prepared.load())
    {
        if (input.getNumSamples() != output.getNumSamples())
            return false;

        output.clear();
        return true;
    }

    return VSTHostProcessor::processWrapper (input, output, position, sampleRate, frame);
}

void ExternalProcessor::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    const int numSamples = buffer.getNumSamples();

    // A state being restored holds the lock: this block is silent, and the notes it would have
    // sent go with the next one (the keys stay as they were).
    const juce::ScopedTryLock callbackLock (instance->getCallbackLock());

    if (! callbackLock.isLocked() || instance->isSuspended() || maxBlockSamples <= 0)
    {
        buffer.clear();
        return;
    }

    blockMidi.clear();

    if (frame != nullptr)
    {
        TarvexFrame::toMidi (*frame, previousNotes, blockMidi);
        TarvexFrame::collectNoteKeys (*frame, previousNotes);
    }

    if (! takesMidi)
        blockMidi.clear();

    for (int start = 0; start < numSamples; start += maxBlockSamples)
    {
        laterMidi.clear();
        processPiece (buffer, start, juce::jmin (maxBlockSamples, numSamples - start),
                      start == 0 ? blockMidi : laterMidi);
    }
}

void ExternalProcessor::processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                      juce::MidiBuffer& midi)
{
    if (runsInPlace && buffer.getNumChannels() == numModuleChannels)
    {
        float* channels[numModuleChannels] = { buffer.getWritePointer (0, start), buffer.getWritePointer (1, start) };
        view.setDataToReferTo (channels, numModuleChannels, numSamples);
        instance->processBlock (view, midi);
        return;
    }

    const int workChannels = work.getNumChannels();
    view.setDataToReferTo (work.getArrayOfWritePointers(), workChannels, numSamples);

    for (int c = 0; c < workChannels; ++c)
        juce::FloatVectorOperations::clear (work.getWritePointer (c), numSamples);

    const float* in0 = buffer.getReadPointer (0, start);
    const float* in1 = buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0, start);

    if (pluginInputs >= 2)
    {
        juce::FloatVectorOperations::copy (work.getWritePointer (0), in0, numSamples);
        juce::FloatVectorOperations::copy (work.getWritePointer (1), in1, numSamples);
    }
    else if (pluginInputs == 1)
    {
        juce::FloatVectorOperations::add (work.getWritePointer (0), in0, in1, numSamples);
    }

    instance->processBlock (view, midi);

    for (int c = 0; c < juce::jmin (numModuleChannels, buffer.getNumChannels()); ++c)
    {
        float* out = buffer.getWritePointer (c, start);

        if (pluginOutputs <= 0)
            juce::FloatVectorOperations::clear (out, numSamples);
        else
            juce::FloatVectorOperations::copy (out, work.getReadPointer (c < pluginOutputs ? c : 0), numSamples);
    }
}

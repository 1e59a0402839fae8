#include "rack/hosted/ExternalProcessor.h"

#include "model/XmlStateBlob.h"
#include "rack/hosted/PluginCache.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxParameterTextLength = 1024;

// The rate and block an instance that reports none is prepared for, to play its empty block.
constexpr double unknownRate = 44100.0;
constexpr int unknownBlockSize = 512;

// How long a save waits for a playing render thread's next block to take the values set.
constexpr int maxBlockWaitMs = 100;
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

    for (auto* parameter : instance->getParameters())
        parameter->addListener (&changeCounter);

    previousNotes.reserve ((size_t) TarvexFrame::maxNotes);
    blockMidi.ensureSize (reservedMidiBytes);
    laterMidi.ensureSize (reservedMidiBytes);
}

ExternalProcessor::~ExternalProcessor()
{
    for (auto* parameter : instance->getParameters())
        parameter->removeListener (&changeCounter);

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
    applyParameterChanges();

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
            handOverState (rewritten.getData(), (int) rewritten.getSize());
        }

        return;
    }

    handOverState (data, sizeInBytes);
}

void ExternalProcessor::handOverState (const void* data, int sizeInBytes)
{
    instance->setStateInformation (data, sizeInBytes);

    // The values the parameters report now are those of the state, which the instance holds.
    parameterChangesTaken = parameterChangesMade.load();
}

//==============================================================================
std::vector<float> ExternalProcessor::readParameterValues() const
{
    std::vector<float> values;

    for (const auto* parameter : instance->getParameters())
        values.push_back (parameter->getValue());

    return values;
}

void ExternalProcessor::restoreParameterValues (const std::vector<float>& values)
{
    const auto& parameters = instance->getParameters();

    for (size_t i = 0; i < values.size() && i < (size_t) parameters.size(); ++i)
        if (auto* parameter = parameters[(int) i]; parameter->getValue() != values[i])
            parameter->setValueNotifyingHost (values[i]);
}

void ExternalProcessor::applyParameterChanges()
{
    if (parameterChangesTaken.load() == parameterChangesMade.load())
        return;

    const std::lock_guard<std::mutex> preparing (preparation);

    if (prepared.load())
    {
        // Blocks are being played: the next one takes the values. Only when none comes in time (a
        // host that stopped playing) is an empty block played here, while the render thread
        // plays a silent block instead of waiting (process()).
        if (awaitBlockTaking (parameterChangesMade.load()))
            return;

        const juce::ScopedLock callbackLock (instance->getCallbackLock());
        playEmptyBlock();
        return;
    }

    // No block may be played to an unprepared instance: it is prepared for this one alone, as it
    // was made (a prepare may make it anew from the values it last played).
    const auto values = readParameterValues();
    const auto rate = instance->getSampleRate() > 0.0 ? instance->getSampleRate() : unknownRate;
    const auto blockSize = instance->getBlockSize() > 0 ? instance->getBlockSize() : unknownBlockSize;

    instance->prepareToPlay (rate, blockSize);
    restoreParameterValues (values);
    playEmptyBlock();
    instance->releaseResources();
}

bool ExternalProcessor::awaitBlockTaking (juce::uint32 changes) const
{
    // Counted round: a block took them once its count is not behind.
    const auto taken = [&] { return (std::int32_t) (parameterChangesTaken.load() - changes) >= 0; };

    for (int waited = 0; ! taken(); ++waited)
    {
        if (waited >= maxBlockWaitMs)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

void ExternalProcessor::playEmptyBlock()
{
    const int channels = juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> empty (channels, 0);
    juce::MidiBuffer midi;
    instance->processBlock (empty, midi);

    // Every change counted so far is in what it played, or came from it: a plug-in may report
    // its parameters' values as it plays (an LV2 plug-in whose parameters are messages does).
    parameterChangesTaken = parameterChangesMade.load();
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
    const std::lock_guard<std::mutex> preparing (preparation);
    const int rate = juce::jmax (1, sampleRate);
    maxBlockSamples = juce::jmax (1, blockSize);

    // JUCE's LV2 host makes the plug-in anew here, from the values it last played: those set
    // since are given again, for its first block.
    const auto values = readParameterValues();
    instance->setRateAndBufferSizeDetails ((double) rate, maxBlockSamples);
    instance->prepareToPlay ((double) rate, maxBlockSamples);
    restoreParameterValues (values);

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
    const std::lock_guard<std::mutex> preparing (preparation);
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

    // Every change made before this count is in the values the instance takes in this block.
    const auto changes = parameterChangesMade.load();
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

    if (numSamples > 0)
        parameterChangesTaken = changes;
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

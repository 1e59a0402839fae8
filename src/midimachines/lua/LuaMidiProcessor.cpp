#include "midimachines/lua/LuaMidiProcessor.h"

#include "midimachines/lua/LuaMachineState.h"

#include <cmath>

namespace
{
constexpr const char* filenameKey = "filename";
constexpr const char* parametersKey = "parameters";
constexpr const char* fileParameterMark = "#";
constexpr int fileParameterKind = 2;
} // namespace

LuaMidiProcessor::LuaMidiProcessor (const juce::File& script, const juce::File& folder)
    : MidiProcessor (genericEditor),
      scriptFile (script),
      scriptsFolder (folder)
{
}

LuaMidiProcessor::~LuaMidiProcessor()
{
    if (api != nullptr)
        api->callEnd (clock);

    api.reset();
}

void LuaMidiProcessor::setAPI (std::unique_ptr<LuaAPI> binding)
{
    api = std::move (binding);
}

//==============================================================================
void LuaMidiProcessor::getState (juce::MemoryBlock& state)
{
    if (api == nullptr || scriptFile.getFullPathName().isEmpty())
        return;

    LuaMachineState::Writer writer (state);
    writer.string (filenameKey);
    writer.string (scriptFile.getFullPathName());

    if (getParameterName (0).isEmpty())
        return;

    writer.string (parametersKey);

    for (int i = 0; getParameterName (i).isNotEmpty(); ++i)
    {
        if (getParameterKind (i) == fileParameterKind)
        {
            writer.string (fileParameterMark + getParameterName (i));
            writer.string (getParameterText (i));
        }
        else
        {
            writer.string (getParameterName (i));
            writer.number (getParameter (i));
        }
    }
}

void LuaMidiProcessor::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    LuaMachineState::Reader reader (data, (std::size_t) sizeInBytes);

    if (reader.string() != filenameKey)
        return;

    reader.string(); // the machine keeps the script it was made with

    if (reader.string() != parametersKey)
        return;

    juce::StringArray names;
    getParameterNames (names);

    for (auto key = reader.string(); key.isNotEmpty(); key = reader.string())
    {
        if (key.startsWith (fileParameterMark))
        {
            const auto text = reader.string();
            if (const int index = names.indexOf (key.substring (1)); index >= 0)
                setParameterText (index, text);
        }
        else
        {
            const auto value = reader.number();

            if (! value)
                return;

            if (const int index = names.indexOf (key); index >= 0 && std::isfinite (*value))
                setParameter (index, *value);
        }
    }
}

void LuaMidiProcessor::fillPluginDescription (juce::PluginDescription& result)
{
    makeMidiMachineDescription (result, scriptFile);
}

//==============================================================================
void LuaMidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    if (frame == nullptr)
        return;

    if (std::isfinite (frame->frameDuration))
        clock += frame->frameDuration;

    const auto& ended = findEndedNotes (*frame);
    TarvexFrame::collectNoteKeys (*frame, previousNoteKeys);

    // Everything of the frame but its notes; the MIDI that leaves is what the handlers pass on.
    copyFrameData (*frame);
    outputFrame.midi.clear();

    if (api != nullptr)
    {
        api->beginBlock();
        api->applyPendingEdits (outputFrame);
    }

    processFrame (*frame, ended);

    if (api != nullptr)
    {
        TarvexAPI::FrameValues values;
        values.frameDuration = frame->frameDuration;
        api->callFrame (values, clock);
    }

    for (auto& note : outputFrame.notes)
        ++note.frames;
}

void LuaMidiProcessor::noteOn (int channel, int pitch, uint8_t velocity)
{
    if (api != nullptr && api->callNote (channel, pitch, velocity, clock))
        return;

    if (velocity >= 1)
    {
        if (addNoteWithStealing (outputFrame.notes, channel, pitch, false, velocity))
            --outputFrame.notes.back().frames;
    }
    else
    {
        TarvexFrame::removeNote (outputFrame.notes, channel, pitch);
    }
}

void LuaMidiProcessor::notePressure (int channel, int pitch, int pressure)
{
    if (api != nullptr)
        api->callAfterTouch (channel, pitch, pressure, clock);
}

void LuaMidiProcessor::pitchBend (int channel, int pitch, double deviation)
{
    if (api != nullptr && api->callBend (channel, pitch, clock, deviation))
        return;

    if (const int index = TarvexFrame::findNote (outputFrame.notes, channel, pitch); index >= 0)
        outputFrame.notes[(size_t) index].pitchHistory.push ((float) (pitch + deviation));
}

void LuaMidiProcessor::midiMessage (const juce::MidiMessage& message)
{
    if (message.isController() && api != nullptr
        && api->callControl (message.getChannel(), message.getControllerNumber(), message.getControllerValue(), clock))
        return;

    outputFrame.midi.addEvent (message, 0);
}

//==============================================================================
void makeMidiMachineDescription (juce::PluginDescription& description, const juce::File& script)
{
    const auto name = script.getFileNameWithoutExtension();

    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = MidiProcessor::formatName;
    description.category = MidiProcessor::formatName;
    description.manufacturerName = MidiProcessor::makerName;
    description.version = MidiProcessor::machineVersion;
    description.fileOrIdentifier = script.getFullPathName();
    description.lastFileModTime = VSTHostProcessor::builtInModuleTime();
    description.lastInfoUpdateTime = juce::Time (0);
    description.uniqueId = 0;
    description.isInstrument = false;
    description.numInputChannels = 0;
    description.numOutputChannels = 0;
    description.hasSharedContainer = false;
}

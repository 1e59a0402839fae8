/*
 * Converts the two wheel settings between their stored integers and the 0..1 parameter scale.
 * setParameter stores the integers, and getParameter reads them back through getRoot and getMode.
 * State saving and loading go through the shared parameter helpers, so the parameters are all that
 * is kept.
 */
#include "midimachines/ChordWheelProcessor.h"

#include "midimachines/MachineParameters.h"

ChordWheelProcessor::ChordWheelProcessor()
    : MidiProcessor (EditorKind::chordWheel)
{
}

ChordWheelProcessor::~ChordWheelProcessor() = default;

juce::String ChordWheelProcessor::getParameterName (int index)
{
    switch (index)
    {
        case rootParameter:
            return "Root";
        case modeParameter:
            return "Mode";
        default:
            return {};
    }
}

double ChordWheelProcessor::getParameter (int index)
{
    switch (index)
    {
        case rootParameter:
            return getRoot() / (double) (numKeys - 1);
        case modeParameter:
            return (double) getMode();
        default:
            return 0.0;
    }
}

void ChordWheelProcessor::setParameter (int index, double value)
{
    if (! MachineParameters::readNormalised (value))
        return;

    switch (index)
    {
        case rootParameter:
            // The scale is 11, not 12, so that 1.0 reaches the last key: position 7 reads as 7 /
            // 11, about 0.636, and comes back as 7.
            root = MachineParameters::scaledSetting (value, numKeys - 1);
            break;
        case modeParameter:
            mode = MachineParameters::scaledSetting (value, 1);
            break;
        default:
            break;
    }
}

void ChordWheelProcessor::getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    // The root step is divided in float and then widened, so it is only near the double value of
    // 1/11.
    step = index == rootParameter ? (double) (1.0f / (numKeys - 1)) : 1.0;
    discrete = true;
}

void ChordWheelProcessor::getState (juce::MemoryBlock& state)
{
    MachineParameters::appendState (*this, state);
}

void ChordWheelProcessor::setState (const void* data, int sizeInBytes)
{
    MachineParameters::applyState (*this, data, sizeInBytes);
}

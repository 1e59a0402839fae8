/*
 * Links one control to the host in both directions. A host value is noted as known and then
 * forwarded to the controller; a change from the controller's side reaches the listeners only if
 * it differs from that known value. Reads prefer a waiting restored value, then the live
 * controller, then the last value seen here, which is what remains after detach().
 */
#include "shell/ControlParameter.h"

#include <cmath>
#include <limits>

ControlParameter::ControlParameter (CorvellaInterface& controller, int id)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (Controls::getParameterId (id)),
                                           CorvellaInterface::getControlName (id)),
      controllerPointer (&controller),
      controlId (id),
      hostValue (controller.getNormalisedControlValue (id)),
      lastValue (hostValue.load()),
      restoredValue (std::numeric_limits<float>::quiet_NaN())
{
}

float ControlParameter::getValue() const
{
    // Copied once, so that another thread clearing the value between the test and the return
    // cannot make this answer NaN. NaN marks "none" because 0 is a valid normalised value.
    if (const float restored = restoredValue; ! std::isnan (restored))
        return restored;

    if (auto* controller = controllerPointer.load())
        return controller->getNormalisedControlValue (controlId);

    return lastValue;
}

void ControlParameter::showRestoredValue (float normalisedValue) noexcept
{
    restoredValue = normalisedValue;
}

void ControlParameter::hostReadsRestoredValue() noexcept
{
    // Has an effect only before clearRestoredValue(), since afterwards there is no value left to
    // note.
    if (const float restored = restoredValue; ! std::isnan (restored))
        hostValue = restored;
}

void ControlParameter::clearRestoredValue() noexcept
{
    restoredValue = std::numeric_limits<float>::quiet_NaN();
}

void ControlParameter::setValue (float newValue)
{
    // Noted before the controller is called, so that a notification of this same value finds it
    // already known and is not sent back.
    hostValue = newValue;
    lastValue = newValue;

    if (auto* controller = controllerPointer.load())
        controller->setNormalisedControlValue (controlId, -1, newValue);
}

float ControlParameter::getDefaultValue() const
{
    const auto* record = Controls::find (controlId);

    // An empty range would divide by zero below. With a range of 0 to 4, a default of 1 gives
    // 0.25.
    if (record == nullptr || record->maximum == record->minimum)
        return 0.0f;

    return (record->defaultValue - (float) record->minimum) / (float) (record->maximum - record->minimum);
}

juce::String ControlParameter::getText (float normalisedValue, int maximumLength) const
{
    const auto stored = Controls::storedFromNormalised (controlId, normalisedValue);
    const bool whole =
        Controls::getStorage (controlId) == ControlStorage::intValue || controlId == Controls::velocityCurve;

    const auto text = whole ? juce::String (juce::roundToInt (stored)) : juce::String (stored, 2);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float ControlParameter::getValueForText (const juce::String& text) const
{
    return Controls::normalisedFromStored (controlId, text.trim().getDoubleValue(), ProcessValues::bassEdition);
}

void ControlParameter::hostShouldHear (float normalisedValue)
{
    // Stored even when the host is not told, so that reads after detach() answer the latest value.
    lastValue = normalisedValue;

    const float known = hostValue;

    // The comparison is with the value the host knows, not the previous call's, so small steps add
    // up until they pass the tolerance and are sent.
    if (std::abs (normalisedValue - known) <= Controls::unchangedTolerance)
        return;

    hostValue = normalisedValue;
    sendValueChangedMessageToListeners (normalisedValue);
}

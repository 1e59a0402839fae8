#include "engine/ControlStore.h"

#include "engine/MidiLearn.h"
#include "engine/ProcessValues.h"
#include "model/NumberText.h"
#include "platform/MessageThread.h"
#include "rack/PatchTreeValues.h"

#include <cmath>
#include <limits>

namespace
{
/** The control's stored value, else its table default. A patch file may hold any text: a value
    that is not a finite float (NaN, an infinity, beyond the float range) reads as the default
    too, so that no such number reaches a gain or the host. */
double readStoredControl (const juce::ValueTree& tree, const ControlDefinition& definition)
{
    if (const auto* value = findTreeValue (tree, ControlStore::makeControlKey (definition)))
    {
        const auto stored = (double) *value;

        if (std::isfinite (stored) && std::abs (stored) <= (double) std::numeric_limits<float>::max())
            return stored;
    }

    return (double) definition.defaultValue;
}

/** The control's stored value as an int (truncated), else its table default rounded half up. */
int readStoredInt (const juce::ValueTree& tree, const ControlDefinition& definition)
{
    return readTreeInt (tree, ControlStore::makeControlKey (definition),
                        (int) std::floor (definition.defaultValue + 0.5f));
}

/** The bass edition never switches pitch bends on: that control is neither applied nor stored
    through the normalised path. */
bool isFixedByEdition (int id)
{
    return ProcessValues::bassEdition && id == Controls::pitchBends;
}

/** Controls from "tuning" on have no normalised form. */
bool hasNormalisedForm (int id)
{
    return id >= 0 && id < Controls::tuning;
}

/** The value of a MIDI data byte as a normalised control value. */
float normaliseMidiValue (int value)
{
    constexpr float oneOver127 = 1.0f / 127.0f;
    return (float) value * oneOver127;
}
} // namespace

//==============================================================================
ControlStore::ControlStore (juce::ValueTree& patchTree, MidiLearn& midiLearn, ControlApplier& controlApplier)
    : tree (patchTree),
      learn (midiLearn),
      applier (controlApplier)
{
    resetMirror();
}

ControlStore::~ControlStore() = default;

void ControlStore::resetMirror()
{
    for (int id = 0; id < Controls::numControls; ++id)
    {
        const auto index = (size_t) id;
        mirror[index] = normalisedFromTree (id);
        latestRequested[index] = mirror[index].load();
        overflowController[index] = -1;
        overflowed[index] = false;
    }
}

//==============================================================================
const juce::String& ControlStore::getControlName (int id)
{
    static const juce::String undefined ("Undefined");

    const auto* definition = Controls::find (id);
    return definition != nullptr ? definition->name : undefined;
}

juce::String ControlStore::makeControlKey (const ControlDefinition& definition)
{
    return definition.name.replaceCharacter (' ', '-');
}

float ControlStore::getValue (int id) const
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return 0.0f;

    return (float) readStoredControl (tree, *definition);
}

int ControlStore::getInt (int id) const
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return 0;

    return readStoredInt (tree, *definition);
}

void ControlStore::setValue (int id, float value)
{
    store (id, (double) value, true);
}

void ControlStore::setInt (int id, int value)
{
    store (id, value, true);
}

float ControlStore::normalisedFromTree (int id) const
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr || ! hasNormalisedForm (id))
        return 0.0f;

    // F and I of the formulas are both read from the stored value: a stored double truncates
    // to I, and the integral defaults of the int controls round to themselves.
    return Controls::normalisedFromStored (id, readStoredControl (tree, *definition), ProcessValues::bassEdition);
}

float ControlStore::getNormalised (int id) const
{
    if (isMessageThread())
        return normalisedFromTree (id);

    return hasNormalisedForm (id) ? mirror[(size_t) id].load() : 0.0f;
}

//==============================================================================
void ControlStore::setNormalised (int id, int controllerNumber, float value)
{
    if (Controls::find (id) == nullptr || ! std::isfinite (value))
        return;

    if (! isMessageThread())
    {
        post (id, controllerNumber, value);
        return;
    }

    // Changes posted earlier from other threads come first.
    applyPending();
    applyNormalised ({ id, controllerNumber, value, true }, false);
}

void ControlStore::receiveController (int controllerNumber, int value)
{
    const float normalised = normaliseMidiValue (value);
    const int learning = learn.getLearningControl();

    if (learning != MidiLearn::noControl)
    {
        learn.learnWaitingControl (controllerNumber);
        setNormalised (learning, controllerNumber, normalised);
        learn.setLearningControl (MidiLearn::noControl);
    }
    else if (const int control = learn.findControl (controllerNumber); control >= 0)
    {
        setNormalised (control, controllerNumber, normalised);
    }
}

void ControlStore::applyNormalised (const ControlChangeQueue::Change& change, bool posted)
{
    const int id = change.id;

    // Every call leaves a learn child in the tree, and the controller number is recorded even
    // when the value does not change.
    learn.record (id, change.controllerNumber);

    if (! change.appliesValue || ! hasNormalisedForm (id)
        || std::abs (normalisedFromTree (id) - change.value) <= Controls::unchangedTolerance)
        return;

    if (! isFixedByEdition (id))
    {
        const auto stored = Controls::storedFromNormalised (id, change.value);

        // A posted change wrote the player's atomic settings and the mirror on its own thread
        // already; a later change may have written them again since, so they are left alone.
        if (! posted)
            applier.applyToPlayerSettings (*this, id, stored, true);

        applier.applyOnMessageThread (id, stored);
        storeInItsKind (id, stored, ! posted);
    }

    const auto normalised = normalisedFromTree (id);

    for (auto* observer : observers)
        observer->controlApplied (id, normalised);
}

void ControlStore::post (int id, int controllerNumber, float value)
{
    const auto index = (size_t) id;
    const bool unchanged =
        ! hasNormalisedForm (id) || std::abs (mirror[index].load() - value) <= Controls::unchangedTolerance;

    if (unchanged)
    {
        // Only the learn record is left for the message thread.
        if (controllerNumber >= 0)
            postChange ({ id, controllerNumber, value, false });

        return;
    }

    if (! isFixedByEdition (id))
    {
        const auto stored = Controls::storedFromNormalised (id, value);
        applier.applyToPlayerSettings (*this, id, stored, false);
        mirror[index] = Controls::normalisedFromStored (id, stored, ProcessValues::bassEdition);
    }

    latestRequested[index] = value;
    postChange ({ id, controllerNumber, value, true });
}

void ControlStore::postChange (const ControlChangeQueue::Change& change)
{
    if (pending.write (change))
    {
        anythingPosted.store (true, std::memory_order_release);
        return;
    }

    // The queue is full: the control's latest value (latestRequested) and controller number wait
    // beside it and are applied after the queue's changes.
    const auto index = (size_t) change.id;

    if (change.controllerNumber >= 0)
        overflowController[index] = change.controllerNumber;

    if (change.appliesValue)
        overflowed[index] = true;

    anythingPosted.store (true, std::memory_order_release);
}

bool ControlStore::applyPending()
{
    jassert (isMessageThread());

    // A change posted after this look sets the flag again and is taken at the next.
    if (! anythingPosted.exchange (false, std::memory_order_acquire))
        return false;

    ControlChangeQueue::Change change;

    while (pending.read (change))
        applyNormalised (change, true);

    for (int id = 0; id < Controls::numControls; ++id)
    {
        const auto index = (size_t) id;
        const int controllerNumber = overflowController[index].exchange (-1);
        const bool appliesValue = overflowed[index].exchange (false);

        if (appliesValue || controllerNumber >= 0)
            applyNormalised ({ id, controllerNumber, latestRequested[index].load(), appliesValue }, true);
    }

    return true;
}

//==============================================================================
void ControlStore::store (int id, const juce::var& value, bool updateMirror)
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return;

    // A float control's number is written as the shortest text its float reads back from.
    const bool floatNumber = Controls::getStorage (id) == ControlStorage::floatValue && value.isDouble();
    writeTreeValue (tree, makeControlKey (*definition),
                    floatNumber ? juce::var (NumberText::shortest ((float) (double) value)) : value);

    if (id == Controls::tuning)
        return;

    const auto normalised = normalisedFromTree (id);

    if (updateMirror)
        mirror[(size_t) id] = normalised;

    for (auto* observer : observers)
        observer->controlChanged (id, normalised);
}

void ControlStore::storeInItsKind (int id, double value, bool updateMirror)
{
    if (Controls::getStorage (id) == ControlStorage::intValue)
        store (id, (int) value, updateMirror);
    else
        store (id, value, updateMirror);
}

void ControlStore::applyValue (int id, double value)
{
    const double held = Controls::clampStored (id, value);

    if (! isFixedByEdition (id))
    {
        applier.applyToPlayerSettings (*this, id, held, true);
        applier.applyOnMessageThread (id, held);
    }

    storeInItsKind (id, held, true);
}

double ControlStore::readForApplying (const juce::ValueTree& patchTree, int id)
{
    const auto* definition = Controls::find (id);

    if (definition == nullptr)
        return 0.0;

    return Controls::getStorage (id) == ControlStorage::intValue
               ? (double) readStoredInt (patchTree, *definition)
               : (double) (float) readStoredControl (patchTree, *definition);
}

void ControlStore::applyStoredControls()
{
    for (const auto& definition : Controls::getTable())
    {
        const int id = definition.id;

        if (Controls::getStorage (id) != ControlStorage::none)
            applyValue (id, readForApplying (tree, id));
    }
}

float ControlStore::normalisedOnRestore (const juce::ValueTree& patchTree, int id)
{
    if (! hasNormalisedForm (id) || Controls::getStorage (id) == ControlStorage::none)
        return 0.0f;

    // As applyValue() holds it and storeInItsKind() stores it, and as normalisedFromTree() reads
    // the stored value back.
    const auto held = Controls::clampStored (id, readForApplying (patchTree, id));
    const auto stored = Controls::getStorage (id) == ControlStorage::intValue ? (double) (int) held : held;
    return Controls::normalisedFromStored (id, stored, ProcessValues::bassEdition);
}

void ControlStore::addObserver (ControlObserver* observer)
{
    observers.insert (observer);
}

void ControlStore::removeObserver (ControlObserver* observer)
{
    observers.erase (observer);
}

#pragma once

// MIDI learn: which MIDI controller drives which control. The map from controller number to
// control id is what incoming controller messages are looked up in; the patch tree's learn child
// ("midilearn") keeps one child per control that a controller drove, keyed by the control's learn
// key and holding the controller number, so that a patch brings its assignments back. The two
// differ on purpose: removing an assignment changes only the map, and the next restore of the
// patch brings the stored one back.
//
// A control waits to be learned while getLearningControl() is not noControl: the next controller
// message of any number and channel assigns itself to it.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

#include <map>

class MidiLearn
{
public:
    /** No control waits to be learned (one past the last control id). */
    static constexpr int noControl = 16;

    /** The highest MIDI controller number. */
    static constexpr int maxControllerNumber = 127;

    /** The learn records live in patchTree, which outlives this object. */
    explicit MidiLearn (juce::ValueTree& patchTree);

    /** The learn key of a control name: spaces to "-", lower case, then "-cc". */
    static juce::String makeKey (const juce::String& controlName);

    /** Controller number -> control id; at most one control per number. */
    const std::map<int, int>& getMap() const noexcept { return map; }

    int getLearningControl() const noexcept { return learningControl; }
    void setLearningControl (int id) noexcept { learningControl = id; }

    /** Assigns the number to the control that waits (which leaves the number it had). The
        control goes on waiting until the caller ends the wait with setLearningControl(). */
    void learnWaitingControl (int controllerNumber);

    /** The control the number drives, or -1. */
    int findControl (int controllerNumber) const;

    /** Assigns the number to the control, replacing what the number drove before. */
    void assign (int controllerNumber, int id);

    /** Erases the number's entry from the map (the stored child stays). */
    void remove (int controllerNumber);

    /** Writes the controller number under the control's learn key when it is 0 or more; the
        learn child exists afterwards in any case. */
    void record (int id, int controllerNumber);

    /** Rebuilds the map from the tree's learn child: for each control in table order whose key
        names a child there, that child's value (0 when missing) maps to the control; a value
        outside 0 to maxControllerNumber maps nothing. */
    void rebuildFromTree();

private:
    juce::ValueTree& tree;
    std::map<int, int> map;
    int learningControl = noControl;

    JUCE_DECLARE_NON_COPYABLE (MidiLearn)
};

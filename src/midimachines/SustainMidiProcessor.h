#pragma once

// The "Sustain" machine: a sustain pedal for the recognised notes, driven by a controller number.
// Its types: no sustain (the pedal's messages pass too); notes released while the pedal is down
// keep sounding until it is released; the same and no new note starts while the pedal is down;
// or the machine holds nothing and copies every controller message as a controller-64 message
// for the instrument. While notes are held or several sound, the pitches passed on are whole
// semitones. Messages it does not consume pass at sample position 0.
//
// Threads: process() and the handlers run on the render thread. Parameters and state come from
// the message thread; the settings are atomics read once at the start of a block. The pedal
// display copy is written by the render thread and read by the sustain editor.

#include "midimachines/MidiProcessor.h"

#include <atomic>

class SustainMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SustainMidiProcessor>;

    enum class SustainType
    {
        none = 0,              // notes and the pedal's messages pass
        holdReleased = 1,      // released notes sound until the pedal is released
        holdAndBlock = 2,      // the same, and no note starts while the pedal is down
        forwardController = 3, // every controller message is copied as controller 64
    };

    enum Parameter
    {
        typeParameter,
        controllerParameter,
        numParameters
    };

    static constexpr int defaultController = 64;
    static constexpr int maxHeldKeys = 256;

    SustainMidiProcessor();
    ~SustainMidiProcessor() override;

    juce::String getName() override { return "Sustain"; }

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Applies the value to the setting (NaN is ignored); held notes stay held. */
    void setParameter (int index, double value) override;

    /** The two parameter floats (8 bytes); a block of another size is ignored. */
    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    /** One block: ends and starts notes through the handlers, then refreshes every output note
        from its input note, or from itself while it is held. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** A start restarts a key still sounding and no longer holds it (blocked with the pedal down
        in the hold-and-block type); an end with the pedal down holds the note. */
    void noteOn (int channel, int pitch, uint8_t velocity) override;

    /** The pedal rule and the controller copy; other messages pass at position 0. */
    void midiMessage (const juce::MidiMessage& message) override;

    SustainType getSustainType() const noexcept { return (SustainType) sustainType.load(); }

    /** The pedal as the sustain editor shows it. Any thread. */
    bool isPedalDown() const noexcept { return pedalDisplay.load (std::memory_order_relaxed); }

    /** Keys of released notes the pedal holds. Render thread. */
    const std::vector<NoteKey>& getHeldKeys() const noexcept { return heldKeys; }

private:
    bool holds() const noexcept;
    void holdKey (int channel, int pitch);
    void releaseHeldNotes();
    bool suppressesBends() const noexcept;

    std::atomic<int> sustainType { (int) SustainType::holdReleased };
    std::atomic<int> pedalController { defaultController };

    SustainType blockType = SustainType::holdReleased; // the type of this block
    int blockController = defaultController;
    bool pedalDown = false;
    std::atomic<bool> pedalDisplay { false };
    std::vector<NoteKey> heldKeys;

    JUCE_DECLARE_NON_COPYABLE (SustainMidiProcessor)
};

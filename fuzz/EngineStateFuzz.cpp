// libFuzzer target for the engine instruments' state reader (EngineProgramTable::applyState): the
// block a patch stores for an electric piano, a piano, an FM or a JX10 synthesizer. The first
// input byte chooses the table's shape (its low two bits: the electric piano's, the piano's, the
// FM synthesizer's and the JX10's) and, for the two synthesizers, the rate they are prepared at
// (the next two bits: 44.1 kHz, 8 kHz, 192 kHz, or 0, which must be refused); the rest is the
// state block.
//
// Checked on every input: no memory or undefined-behaviour fault; a block of the wrong size
// changes nothing; otherwise the current program lies in the table, every value of every program
// lies in 0..1, every program name is at most the name field long, and the state written back is
// of the right size and reads back to itself. The two synthesizers are the real engines: after the
// state they play notes at both ends of the keyboard with the pedal, pitch bend, controllers and
// program changes, then the block's bytes taken as raw MIDI, and then the block's bytes taken as
// parameter values straight into the engine (not numbers, infinities and all); every sample must
// be finite, and every block must end (a phase or period loop that never ends is a timeout).
//
// Build and run with the harness: scripts/fuzz.sh --target engine-state [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "instruments/engine/DX10.h"
#include "instruments/engine/JX10Engine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
struct Shape
{
    int numParameters;
    int numPrograms;
};

constexpr Shape shapes[] = { { 12, 5 }, { 12, 8 }, { 16, 22 }, { 24, 45 } };
constexpr std::size_t numShapes = sizeof (shapes) / sizeof (shapes[0]);
constexpr std::size_t fmShape = 2, jxShape = 3;
constexpr double rates[] = { 44100.0, 8000.0, 192000.0, 0.0 };
constexpr int blockSize = 256;

std::unique_ptr<EngineProgramTable> makeTable (const Shape& shape)
{
    std::vector<EngineProgramTable::Definition> programs;
    for (int p = 0; p < shape.numPrograms; ++p)
        programs.push_back ({ p % 2 == 0 ? "Plain" : "A name that fills its field",
                              std::vector<float> ((size_t) shape.numParameters, 0.5f) });
    return std::make_unique<EngineProgramTable> (shape.numParameters, programs);
}

/** The state reader's checks on one table. */
void checkState (EngineProgramTable& table, const uint8_t* block, int blockSize)
{
    juce::MemoryBlock before;
    table.appendState (before);

    const bool applied = table.applyState (block, blockSize);
    require (applied == (blockSize == table.getStateSize()));

    juce::MemoryBlock after;
    table.appendState (after);
    require ((int) after.getSize() == table.getStateSize());

    if (! applied)
        require (after == before);

    require (table.getCurrentProgram() >= 0 && table.getCurrentProgram() < table.getNumPrograms());

    for (int p = -1; p <= table.getNumPrograms(); ++p)
    {
        require (table.getProgramName (p).length() <= EngineProgramTable::nameLength);
        for (int i = 0; i < table.getNumParameters(); ++i)
        {
            const auto v = table.getProgramValue (p, i);
            require (v >= 0.0f && v <= 1.0f);
        }
    }

    // What it wrote reads back to itself.
    require (table.applyState (after.getData(), (int) after.getSize()));
    juce::MemoryBlock again;
    table.appendState (again);
    require (again == after);
}

void playBlock (SynthEngine& engine, const juce::MidiBuffer& midi)
{
    float left[blockSize], right[blockSize];
    engine.process (left, right, blockSize, midi);
    for (int i = 0; i < blockSize; ++i)
        require (std::isfinite (left[i]) && std::isfinite (right[i]));
}

/** The engine as a patch leaves it, then played hard, then fed the block as MIDI and as values. */
template <typename Engine>
void playEngine (double rate, const uint8_t* block, int size)
{
    Engine engine;
    checkState (engine.getPrograms(), block, size);

    engine.prepare (rate);
    require (engine.getSampleRate() > 0.0f);

    float values[Engine::numParameters];
    require (engine.getPrograms().pullChanges (values, true));
    engine.update (values);

    juce::MidiBuffer midi;
    for (const auto& m :
         { juce::MidiMessage::controllerEvent (1, 64, 127), juce::MidiMessage::noteOn (1, 0, (uint8_t) 127),
           juce::MidiMessage::noteOn (1, 127, (uint8_t) 1), juce::MidiMessage::noteOn (1, 60, (uint8_t) 64),
           juce::MidiMessage::pitchWheel (1, 16383), juce::MidiMessage::controllerEvent (1, 1, 127),
           juce::MidiMessage::controllerEvent (1, 16, 0), juce::MidiMessage::channelPressureChange (1, 127) })
        midi.addEvent (m, 0);
    playBlock (engine, midi);

    midi.clear();
    for (const auto& m : { juce::MidiMessage::noteOff (1, 0), juce::MidiMessage::noteOff (1, 127),
                           juce::MidiMessage::controllerEvent (1, 64, 0), juce::MidiMessage::pitchWheel (1, 0),
                           juce::MidiMessage::programChange (1, (int) (size % Engine::numPrograms)),
                           juce::MidiMessage::noteOn (1, 64, (uint8_t) 100) })
        midi.addEvent (m, 0);
    playBlock (engine, midi);

    // The block's bytes as raw three-byte messages, data bytes unchecked.
    midi.clear();
    for (int i = 0; i + 3 <= size; i += 3)
    {
        const uint8_t message[3] = { (uint8_t) (block[i] | 0x80), block[i + 1], block[i + 2] };
        if (message[0] < 0xf0)
            midi.addEvent (message, 3, 0);
    }
    playBlock (engine, midi);

    // The block's bytes as parameter values straight into the engine: whatever a float can hold.
    for (int i = 0; i < Engine::numParameters; ++i)
    {
        const auto offset = (std::size_t) (4 * i) % (std::size_t) std::max (1, size - 3);
        values[i] = 0.5f;
        if (size >= 4)
            std::memcpy (&values[i], block + offset, sizeof (float));
    }
    engine.update (values);
    playBlock (engine, midi);
    playBlock (engine, {});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto shapeIndex = data[0] % numShapes;
    const auto rate = rates[(data[0] / numShapes) % 4];
    const auto* block = data + 1;
    const auto blockBytes = (int) (size - 1);

    if (shapeIndex == fmShape)
    {
        playEngine<DX10> (rate, block, blockBytes);
        return 0;
    }
    if (shapeIndex == jxShape)
    {
        playEngine<JX10Engine> (rate, block, blockBytes);
        return 0;
    }

    auto table = makeTable (shapes[shapeIndex]);
    require (table->getNumPrograms() == shapes[shapeIndex].numPrograms);
    checkState (*table, block, blockBytes);

    float values[64];
    require (table->pullChanges (values, true));
    return 0;
}

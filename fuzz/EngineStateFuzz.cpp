// libFuzzer target for the engine instruments' state reader (EngineProgramTable::applyState): the
// block a patch stores for an electric piano, a piano or any other engine instrument. The first
// input byte chooses the table's shape (the electric piano's and the piano's, and the shapes of
// larger engines), the rest is the state block.
//
// Checked on every input: no memory or undefined-behaviour fault; a block of the wrong size
// changes nothing; otherwise the current program lies in the table, every value of every program
// lies in 0..1, every program name is at most the name field long, and the state written back is
// of the right size and reads back to itself.
//
// Build and run (clang 14 with libFuzzer; JUCE's core module compiled in and instrumented):
//   fuzz/build-engine-state-fuzz.sh build-fuzz
//   mkdir -p build-fuzz/engine-state-corpus && build-fuzz/engine-state-fuzz -max_total_time=600 \
//       build-fuzz/engine-state-corpus fuzz/corpus/engine-state
// (new inputs go to the first folder, so the seed corpus stays as it is).

#include "instruments/engine/EngineProgramTable.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Shape
{
    int numParameters;
    int numPrograms;
};

constexpr Shape shapes[] = { { 12, 5 }, { 12, 8 }, { 16, 22 }, { 24, 45 } };
constexpr std::size_t numShapes = sizeof (shapes) / sizeof (shapes[0]);

void require (bool condition)
{
    if (! condition)
        std::abort();
}

std::unique_ptr<EngineProgramTable> makeTable (const Shape& shape)
{
    std::vector<EngineProgramTable::Definition> programs;
    for (int p = 0; p < shape.numPrograms; ++p)
        programs.push_back ({ p % 2 == 0 ? "Plain" : "A name that fills its field",
                              std::vector<float> ((size_t) shape.numParameters, 0.5f) });
    return std::make_unique<EngineProgramTable> (shape.numParameters, programs);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const auto& shape = shapes[data[0] % numShapes];
    auto table = makeTable (shape);
    require (table->getNumPrograms() == shape.numPrograms);

    juce::MemoryBlock before;
    table->appendState (before);

    const auto* block = data + 1;
    const auto blockSize = (int) (size - 1);
    const bool applied = table->applyState (block, blockSize);
    require (applied == (blockSize == table->getStateSize()));

    juce::MemoryBlock after;
    table->appendState (after);
    require ((int) after.getSize() == table->getStateSize());

    if (! applied)
        require (after == before);

    require (table->getCurrentProgram() >= 0 && table->getCurrentProgram() < table->getNumPrograms());

    for (int p = -1; p <= table->getNumPrograms(); ++p)
    {
        require (table->getProgramName (p).length() <= EngineProgramTable::nameLength);
        for (int i = 0; i < table->getNumParameters(); ++i)
        {
            const auto v = table->getProgramValue (p, i);
            require (v >= 0.0f && v <= 1.0f);
        }
    }

    // What it wrote reads back to itself.
    require (table->applyState (after.getData(), (int) after.getSize()));
    juce::MemoryBlock again;
    table->appendState (again);
    require (again == after);

    float values[64];
    require (table->pullChanges (values, true));
    return 0;
}

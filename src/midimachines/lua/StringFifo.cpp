/*
 * Pairs an AbstractFifo, which hands out slot indices, with a vector of reusable strings. The
 * scoped handles commit their slot only on leaving scope, after the copy.
 */
#include "midimachines/lua/StringFifo.h"

// At least two slots, because one stays free and a single slot could hold no line.
StringFifo::StringFifo (int numSlots, std::size_t reservedLineBytes)
    : fifo (juce::jmax (2, numSlots)),
      slots ((std::size_t) juce::jmax (2, numSlots))
{
    for (auto& slot : slots)
        slot.reserve (reservedLineBytes);
}

bool StringFifo::push (const char* bytes, std::size_t length)
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 < 1)
        return false;

    slots[(std::size_t) scope.startIndex1].assign (bytes, length);
    return true;
}

void StringFifo::pushDroppingOldest (const char* bytes, std::size_t length)
{
    if (fifo.getFreeSpace() < 1)
        fifo.finishedRead (1);

    push (bytes, length);
}

bool StringFifo::pop (std::string& line)
{
    const auto scope = fifo.read (1);

    if (scope.blockSize1 < 1)
        return false;

    line.assign (slots[(std::size_t) scope.startIndex1]);
    return true;
}

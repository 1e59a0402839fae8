#include "effects/dsp/TableExponential.h"

namespace ATK::tableexp
{
namespace
{
constexpr uint64_t mantissaMask = (uint64_t (1) << 52) - 1;

std::array<uint64_t, tableSize> makeTable()
{
    std::array<uint64_t, tableSize> table {};

    for (int i = 0; i < tableSize; ++i)
    {
        const double value = std::exp2 ((double) i / (double) tableSize);
        uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        table[(size_t) i] = bits & mantissaMask;
    }

    return table;
}
} // namespace

// Filled while the program starts, before any filter runs.
const std::array<uint64_t, tableSize> mantissas = makeTable();
} // namespace ATK::tableexp

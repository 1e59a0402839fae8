/*
 * Decodes the recordings into one table and smooths their loops. getTable() and hasRecordings()
 * both go through sharedTable(), so whichever runs first pays for the decoding. A load that yields
 * nothing leaves a table of zeros and skips the blending.
 */
#include "instruments/engine/EPianoSamples.h"

#include "instruments/engine/SampleTableLoader.h"

#include <cstddef>
#include <vector>

namespace EPianoSamples
{
namespace
{
struct Table
{
    std::vector<int16_t> samples;
    bool recorded = false;
};

Table makeTable()
{
    Table table;
    table.samples = SampleTableLoader::load (archiveEntry, recordingRate, tableLength);
    table.recorded = ! table.samples.empty();

    if (table.recorded)
        blendLoopEnds (table.samples.data());
    else
        table.samples.assign ((size_t) tableLength, 0);

    return table;
}

/** Made on first use, once for the program's life: every electric piano plays the same table and
    nothing writes it afterwards. */
const Table& sharedTable()
{
    static const Table table = makeTable();
    return table;
}
} // namespace

void blendLoopEnds (int16_t* table)
{
    constexpr float blendStep = 0.02f;

    for (int g = 0; g < numBlendedGroups; ++g)
    {
        const auto& group = keyGroups[(size_t) g];
        int p0 = group.end;
        int p1 = group.end - group.loop;

        for (float x = 1.0f; x > 0.0f; x -= blendStep)
        {
            // The loop's last sample is replaced outright by the one a loop length earlier, and
            // the share shrinks going back: in group 0, table[8476] takes table[4076].
            table[p0] = (int16_t) ((float) table[p0] * (1.0f - x) + (float) table[p1] * x);
            --p0;
            --p1;
        }
    }
}

const int16_t* getTable()
{
    return sharedTable().samples.data();
}

bool hasRecordings()
{
    return sharedTable().recorded;
}
} // namespace EPianoSamples

#include "instruments/engine/PianoSamples.h"

#include "instruments/engine/SampleTableLoader.h"

#include <cstddef>
#include <vector>

namespace PianoSamples
{
namespace
{
struct Table
{
    std::vector<int16_t> samples;
    bool recorded = false;
};

/** Made on first use, once for the program's life: every piano plays the same table. */
const Table& sharedTable()
{
    static const Table table = [] {
        Table t;
        t.samples = SampleTableLoader::load (archiveEntry, recordingRate, tableLength);
        t.recorded = ! t.samples.empty();
        if (! t.recorded)
            t.samples.assign ((size_t) tableLength, 0);
        return t;
    }();
    return table;
}
} // namespace

const int16_t* getTable()
{
    return sharedTable().samples.data();
}

bool hasRecordings()
{
    return sharedTable().recorded;
}
} // namespace PianoSamples

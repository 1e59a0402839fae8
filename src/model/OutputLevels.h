#pragma once

// The levels of the three output channels the control panel meters: the instrument channel, the
// instrument's own (amp) channel and the output mix, each the decaying peak absolute sample the
// player left after a block. The render thread hands a copy over through a DisplaySnapshot after
// every block; the meters read the latest copy.
//
// A plain value; any thread.

/** One reading of the output levels, 1 at full scale. */
struct OutputLevels
{
    float instrument = 0.0f;
    float amp = 0.0f;
    float mix = 0.0f;
};

/** Which output channel a meter shows. */
enum class OutputChannel
{
    instrument,
    amp,
    mix
};

/** The level of one channel in a reading. */
inline float levelOf (const OutputLevels& levels, OutputChannel channel) noexcept
{
    switch (channel)
    {
        case OutputChannel::instrument:
            return levels.instrument;
        case OutputChannel::amp:
            return levels.amp;
        case OutputChannel::mix:
            return levels.mix;
    }

    return 0.0f;
}

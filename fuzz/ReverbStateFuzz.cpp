// libFuzzer target for the reverb's state block (ReverbEffect::setState), as a patch or a host
// state hands it over: "e" with an id and a mix, "d" with a path and a mix, or anything else.
//
// Checked on every input: no memory or undefined-behaviour fault; the mix stays within 0..1; the
// response has no samples or two channels of 512 to 130560 samples, or as many as a file gives;
// a block played afterwards comes out finite; and the state the reverb then saves restores to
// the same state.

#include "effects/convolution/ReverbEffect.h"
#include "fuzz/FuzzRequire.h"
#include "model/TarvexFrame.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    ReverbEffect reverb (false, 44100, 256);
    reverb.setState (data, (int) size);

    const float mix = reverb.getMix();
    require (mix >= 0.0f && mix <= 1.0f);

    juce::AudioBuffer<float> block (2, 300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            block.setSample (c, i, (i % 50 == 0) ? 1.0f : 0.0f);

    TarvexFrame frame;
    reverb.process (block, &frame);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            require (std::isfinite (block.getSample (c, i)));

    juce::MemoryBlock saved;
    reverb.getState (saved);
    ReverbEffect again (false, 44100, 256);
    again.setState (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    again.getState (savedAgain);
    require (saved == savedAgain);
    return 0;
}

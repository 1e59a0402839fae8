// libFuzzer target for the state block of an effect over a native module
// (NativeModuleState::read), as patches and share codes hand it in. The first input byte chooses
// the effect's parameter count (0 to 128: the built-in "Duzu Razedava ZA" has 13), the rest is the
// block.
//
// Checked on every input: no memory or undefined-behaviour fault; no more values than the effect
// has parameters or the block has whole floats, each the block's own bytes; a program name only
// when the block goes on past the values, at most NativeModule::maxTextBytes characters and
// without a zero character; and a state written back reads back to itself.
//
// Build and run with the harness: scripts/fuzz.sh --target native-module-state [--seconds N].

#include "effects/native/NativeModule.h"
#include "effects/native/NativeModuleState.h"
#include "fuzz/FuzzRequire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    const int parameters = data[0] % (nativeMaxParameters + 1);
    const auto* block = data + 1;
    const int blockSize = (int) std::min (size - 1, (std::size_t) 1 << 20);

    const auto state = NativeModuleState::read (block, blockSize, parameters);

    require ((int) state.values.size() <= parameters);
    require ((int) state.values.size() <= blockSize / (int) sizeof (float));
    require (state.values.empty()
             || std::memcmp (state.values.data(), block, sizeof (float) * state.values.size()) == 0);
    require (state.hasProgramName == (blockSize > parameters * (int) sizeof (float)));
    require (state.programName.length() <= NativeModule::maxTextBytes);
    require (! state.programName.containsChar (0));

    juce::MemoryBlock written;
    NativeModuleState::write (written, state.values, state.programName);

    if ((int) state.values.size() == parameters)
    {
        const auto again = NativeModuleState::read (written.getData(), (int) written.getSize(), parameters);
        require (sameBits (again.values, state.values));
        require (again.programName == state.programName
                 || state.programName.getNumBytesAsUTF8() > NativeModule::maxTextBytes);
    }

    return 0;
}

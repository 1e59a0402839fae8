#pragma once

// A fuzz target's working folder removed when the process ends normally (libFuzzer ends its runs
// with exit(), which runs the destructors of statics): declared as a static right after the
// folder's own, it is destroyed before it. A run that ends in a finding keeps the folder, as it
// keeps the input.

#include <juce_core/juce_core.h>

namespace fuzzing
{
class RemovedAtExit
{
public:
    explicit RemovedAtExit (juce::File fileOrFolder)
        : removed (std::move (fileOrFolder))
    {
    }

    ~RemovedAtExit() { removed.deleteRecursively (false); }

    RemovedAtExit (const RemovedAtExit&) = delete;
    RemovedAtExit& operator= (const RemovedAtExit&) = delete;

private:
    const juce::File removed;
};
} // namespace fuzzing

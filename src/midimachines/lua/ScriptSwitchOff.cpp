/*
 * Keeps the decision to switch a script off: a run of stopped blocks or a single stopped call sets
 * one flag, and each path answers true only when it found that flag clear.
 */
#include "midimachines/lua/ScriptSwitchOff.h"

#include <cmath>

namespace
{
constexpr const char* passingThrough =
    " Its callbacks are no longer called, and the machine passes its notes through until the script or its patch is "
    "loaded again.";
} // namespace

ScriptSwitchOff::ScriptSwitchOff()
    : said ("The script is switched off: its calls were stopped at their limit in "
            + std::to_string (stoppedBlocksToSwitchOff) + " audio blocks in a row." + passingThrough)
{
}

bool ScriptSwitchOff::endBlock() noexcept
{
    // Blocks that did not call the script say nothing of it.
    if (! calledThisBlock || off.load())
        return false;

    // One called block without a stop starts the count again, while a block that called nothing
    // has returned above and leaves it standing.
    stoppedInARow = stoppedThisBlock ? stoppedInARow + 1 : 0;

    if (stoppedInARow < stoppedBlocksToSwitchOff)
        return false;

    off.store (true);
    return true;
}

bool ScriptSwitchOff::switchOffCall (const char* callbackName, double processorMs)
{
    if (off.load())
        return false;

    // Rounded to whole units: 2500 ms reads "3 s", 40.4 ms reads "40 ms".
    const auto limit = processorMs >= 1000.0 ? std::to_string (std::lround (processorMs / 1000.0)) + " s"
                                             : std::to_string (std::lround (processorMs)) + " ms";
    // Written before the flag is set, so that whoever sees this store finds the text finished.
    said = std::string ("The script is switched off: ") + callbackName + " was stopped at its limit of " + limit
           + " of processor time." + passingThrough;
    off.store (true);
    return true;
}

#pragma once

// Single steps of a script's that the instruction count does not see: each reads a whole large
// value the script made as it loaded (two long strings compared, a long string looked up as a key,
// a chain of colliding number keys searched, a large emptied table walked with next). The tests of
// the clock's bound on live play (ScriptTimeBoundTest) and the benchmark of library calls
// (bench/midimachines/ScriptLibraryCallsBench.cpp) play these same steps, each at its own sizes.

#include <string>

namespace fixtures
{
struct HeavyScriptStep
{
    const char* name;        // as the benchmark names it
    const char* description; // what the step reads
    const char* setUp;       // run at load; reads the globals bytes and slots (heavyStepSetUp())
    const char* step;        // an expression
};

inline const HeavyScriptStep heavyScriptSteps[] = {
    { "Equal", "two equal long strings compared", "a = ('x'):rep (bytes) b = a:sub (1)", "a == b" },
    { "LessThan", "two equal long strings ordered", "a = ('x'):rep (bytes) b = a:sub (1)", "a < b" },
    { "LongKey", "a long string looked up as a key", "a = ('x'):rep (bytes) b = a:sub (1) t = { [a] = 1 }", "t[b]" },
    // Keys whose hash is the same (the two halves of their bits add up to the same number): a key
    // that is not there is looked for along the whole chain.
    { "CollidingKeys", "a missing key among 20 000 colliding number keys",
      "h = {} for i = 0, 20000 do h[2^52 + i * 2^32 + (2^31 - i) - 1] = i end "
      "missing = 2^52 + 40001 * 2^32 + (2^31 - 40001) - 1",
      "h[missing]" },
    { "NextEmptied", "next over a large table emptied at load",
      "e = {} for i = 1, slots do e[i + 0.5] = i end for k in pairs (e) do e[k] = nil end", "next (e)" },
};

/** The step's set-up with the long strings `bytes` long and the emptied table of `slots` slots. */
inline std::string heavyStepSetUp (const HeavyScriptStep& heavy, long bytes, long slots)
{
    return "bytes = " + std::to_string (bytes) + " slots = " + std::to_string (slots) + "\n" + heavy.setUp;
}
} // namespace fixtures

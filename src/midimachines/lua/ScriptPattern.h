#pragma once

// A Lua string pattern matched against a subject, as the Lua 5.2 reference manual describes
// patterns: character classes (".", "%a" and the other letter classes, their upper-case
// complements, "%" before any other character for that character, sets "[...]" and "[^...]" with
// ranges and classes), single classes repeated by "*", "+", "-" or "?", "%1" to "%9" for an earlier
// capture, "%bxy" for a balanced pair, "%f[set]" for a frontier, captures "(...)" and position
// captures "()", and "$" at the pattern's end for the subject's end. A "^" anchor is the caller's
// to strip (string.find, match and gsub do; gmatch takes it as a character).
//
// The matcher backtracks, as Lua's does, and finds the same match; unlike Lua's it counts its
// steps (a character tested, a pattern item tried, a match attempted) and stops once it has taken
// as many as it was allowed, so that a pattern whose backtracking would take longer than the age
// of the universe stops when the script's instruction budget is spent. A malformed pattern is
// found where matching reaches the fault, as in Lua (a pattern that fails before it gets there
// matches nothing and raises nothing).
//
// Threads: any; an object belongs to one call of a script function. Nothing allocates, and the
// object holds nothing that needs destroying (it lives inside Lua's frames, LuaInterpreter.h).

#include <cstddef>

class ScriptPattern
{
public:
    static constexpr int maxCaptures = 32;

    /** The deepest the matcher nests (a capture, or a repeated item, is one level): beyond it
        the pattern is "too complex", as Lua says of one that outgrows its own limit. */
    static constexpr int maxDepth = 200;

    enum class Outcome
    {
        matched,
        noMatch,
        stepsSpent,
        failed // a fault of the pattern: getFault()
    };

    enum class Fault
    {
        none,
        endsWithPercent,
        missingBracket,
        missingFrontierSet,
        missingBalanceArguments,
        invalidCaptureIndex, // getFaultIndex() says which
        invalidPatternCapture,
        unfinishedCapture,
        tooManyCaptures,
        tooComplex
    };

    /** A capture: its start in the subject and its length, or one of the marks below. */
    struct Capture
    {
        std::size_t start;
        std::ptrdiff_t length;
    };

    static constexpr std::ptrdiff_t unfinished = -1; // its ")" is not reached yet
    static constexpr std::ptrdiff_t position = -2;   // "()": the position start + 1

    /** The pattern (after any anchor the caller stripped) against the subject; neither is
        copied. maxSteps: the steps every later match together may take. */
    ScriptPattern (const char* subject, std::size_t subjectLength, const char* pattern, std::size_t patternLength,
                   long maxSteps) noexcept;

    /** Tries the pattern at subject offset start (which may be the subject's length). */
    Outcome matchAt (std::size_t start) noexcept;

    /** After a match: where it ends, and its captures. */
    std::size_t getMatchEnd() const noexcept { return matchEnd; }
    int getNumCaptures() const noexcept { return level; }
    const Capture& getCapture (int index) const noexcept { return captures[index]; }

    Fault getFault() const noexcept { return fault; }
    int getFaultIndex() const noexcept { return faultIndex; }

    /** The fault as Lua words it ("%d" in the capture index's, for getFaultIndex()). */
    static const char* describe (Fault fault) noexcept;

    /** Steps taken since the last call, which forgets them. */
    long takeSteps() noexcept;

    /** The steps every later match together may take. */
    void setStepLimit (long maxSteps) noexcept;

    /** Charges steps the caller took over the subject itself (a plain search). */
    bool chargeSteps (long count) noexcept;

    /** True for a pattern that holds none of the characters that make it more than text
        ("^$*+?.([%-"): string.find searches for such a pattern as text. */
    static bool isPlainText (const char* pattern, std::size_t length) noexcept;

private:
    static constexpr std::size_t noMatch = ~std::size_t { 0 };

    /** The end of a match of the pattern from p on at subject offset s, or noMatch (also when
        the matcher stopped: stopped says so). */
    std::size_t match (std::size_t s, std::size_t p, int depth) noexcept;

    std::size_t openCapture (std::size_t s, std::size_t p, std::ptrdiff_t length, int depth) noexcept;
    std::size_t closeCapture (std::size_t s, std::size_t p, int depth) noexcept;
    std::size_t repeatGreedily (std::size_t s, std::size_t p, std::size_t classEnd, int depth) noexcept;
    std::size_t repeatLazily (std::size_t s, std::size_t p, std::size_t classEnd, int depth) noexcept;
    std::size_t matchBalance (std::size_t s, std::size_t p) noexcept;
    std::size_t matchBackReference (std::size_t s, char digit) noexcept;

    /** Where the single class at p ends; noMatch, with the fault, for a malformed one. */
    std::size_t endOfClass (std::size_t p) noexcept;

    bool matchesSingle (unsigned char c, std::size_t p, std::size_t classEnd) const noexcept;
    bool matchesSet (unsigned char c, std::size_t open, std::size_t close) const noexcept;
    static bool matchesClass (unsigned char c, unsigned char letter) noexcept;

    bool step() noexcept;
    std::size_t fail (Fault which, int index = 0) noexcept;

    const unsigned char* subject;
    std::size_t subjectLength;
    const unsigned char* pattern;
    std::size_t patternLength;

    long steps = 0, stepLimit, takenSteps = 0;
    bool stopped = false;
    Fault fault = Fault::none;
    int faultIndex = 0;

    Capture captures[maxCaptures] {};
    int level = 0;
    std::size_t matchEnd = 0;
};

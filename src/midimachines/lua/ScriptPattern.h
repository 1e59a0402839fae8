#pragma once

// A Lua string pattern matched against a subject, as the Lua 5.2 reference manual describes
// patterns: character classes (".", "%a" and the other letter classes, their upper-case
// complements, "%" before any other character for that character, sets "[...]" and "[^...]" with
// ranges and classes), single classes repeated by "*", "+", "-" or "?", "%1" to "%9" for an earlier
// capture, "%bxy" for a balanced pair, "%f[set]" for a frontier, captures "(...)" and position
// captures "()", and "$" at the pattern's end for the subject's end. A "^" anchor is the caller's
// to strip (string.find, match and gsub do; gmatch takes it as a character).
//
// The constructor reads the pattern once into a table of items: a run of single classes, a
// repeated class, a capture's start or end, a position, a balanced pair, a frontier, an earlier
// capture, the end anchor. matchAt() walks the table from a subject offset and, where an item
// could have matched another way, keeps a choice to come back to: the most recent choice is
// taken up again when an item fails, so the match found is the one Lua's own finds (repeats
// greedy or lazy, earlier choices kept as long as a later one can still succeed). Unlike Lua's
// matcher it counts its steps (a character tested, a pattern item tried, a match attempted) and
// stops once it has taken as many as it was allowed, so that a pattern whose backtracking would
// take longer than the age of the universe stops when the script's instruction budget is spent.
//
// A malformed pattern becomes a fault item where the fault is, which ends the table: matching
// raises the fault when it reaches that item, as Lua does (a pattern that fails before it gets
// there matches nothing and raises nothing).
//
// Threads: any; an object belongs to one call of a script function. Nothing allocates: the items
// and the choices live in fixed arrays, and the object holds nothing that needs destroying (it
// lives inside Lua's frames, LuaInterpreter.h).

#include <cstddef>

class ScriptPattern
{
public:
    static constexpr int maxCaptures = 32;

    /** The most items a pattern reads into (a run of single classes without a repetition is one
        item): a pattern with more is "too complex" where its items run out. */
    static constexpr int maxItems = 256;

    enum class Outcome
    {
        matched,
        noMatch,
        stepsSpent,
        failed // a fault of the pattern: getFault()
    };

    enum class Fault : unsigned char
    {
        none,
        endsWithPercent,
        missingBracket,
        missingFrontierSet,
        missingBalanceArguments,
        invalidCaptureIndex, // getFaultIndex() says which
        invalidPatternCapture,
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

    /** True for a pattern that holds none of the characters that make it more than text
        ("^$*+?.([%-"): string.find searches for such a pattern as text. */
    static bool isPlainText (const char* pattern, std::size_t length) noexcept;

private:
    /** One character class of the pattern. */
    struct Class
    {
        enum class Kind : unsigned char
        {
            any,     // "."
            literal, // one character: value
            named,   // "%a" and the like: value is its place in the table of named classes
            set      // "[...]": its members are the pattern's bytes [begin, end)
        };

        Kind kind;
        unsigned char value;
        bool negated; // an upper-case named class, or "[^...]"
        std::size_t begin, end;
    };

    enum class ItemKind : unsigned char
    {
        run,           // single classes one after another: the pattern's bytes [single.begin, single.end)
        repeat,        // single, repeated as quantifier says
        open,          // "(": capture index starts
        position,      // "()": capture index is the position
        close,         // ")": capture index ends
        balance,       // "%b" opening closing
        frontier,      // "%f" and its set, single
        backReference, // "%1" to "%9": capture index again
        end,           // "$" at the pattern's end
        fault          // what is malformed here, and its index
    };

    /** Plain data, so that the table costs nothing to construct: each item is written whole. */
    struct Item
    {
        ItemKind kind;
        unsigned char quantifier; // '?', '*', '+' or '-'
        unsigned char opening, closing;
        Fault fault;
        int index;
        Class single;
    };

    /** A repeat that can still match another length: the item, where it started, how many
        characters it takes now. */
    struct Choice
    {
        int item;
        std::size_t from, count;
    };

    void readPattern() noexcept;
    bool add (const Item& item) noexcept;
    void addFault (Fault which, int index = 0) noexcept;

    /** Reads the single class at pattern offset p into single; answers where it ends, or 0 with
        the fault for a malformed one. */
    std::size_t readClass (std::size_t p, Class& single, Fault& malformed) const noexcept;

    bool accepts (const Class& single, unsigned char c) const noexcept;

    /** How many characters from subject offset at, up to most, the class takes one after another. */
    std::size_t countAccepted (const Class& single, std::size_t at, std::size_t most) const noexcept;
    bool inSet (const Class& set, unsigned char c) const noexcept;

    /** Matches item at subject offset at, moving at past what it takes; false when it fails
        (also when it raises a fault or spends the steps). */
    bool take (int item, std::size_t& at, Choice* choices, int& chosen) noexcept;

    /** Takes up the latest choice left: false when there is none. */
    bool retreat (Choice* choices, int& chosen, int& item, std::size_t& at) const noexcept;

    bool matchRun (const Item& run, std::size_t& at) noexcept;
    bool matchBalance (const Item& balance, std::size_t& at) noexcept;
    bool matchBackReference (int index, std::size_t& at) noexcept;

    bool step() noexcept;
    bool charge (long count) noexcept;
    bool stopped() const noexcept { return fault != Fault::none || steps > stepLimit; }

    const unsigned char* subject;
    std::size_t subjectLength;
    const unsigned char* pattern;
    std::size_t patternLength;

    long steps = 0, stepLimit, takenSteps = 0;
    Fault fault = Fault::none;
    int faultIndex = 0;

    Item items[maxItems];
    int itemCount = 0, captureCount = 0;

    Capture captures[maxCaptures] {};
    int level = 0;
    std::size_t matchEnd = 0;
};

#pragma once

// A Lua string pattern matched against a subject, as the Lua 5.2 reference manual describes
// patterns: character classes (".", "%a" and the other letter classes, their upper-case
// complements, "%" before any other character for that character, sets "[...]" and "[^...]" with
// ranges and classes), single classes repeated by "*", "+", "-" or "?", "%1" to "%9" for an earlier
// capture, "%bxy" for a balanced pair, "%f[set]" for a frontier, captures "(...)" and position
// captures "()", and "$" at the pattern's end for the subject's end. A "^" anchor is the caller's
// to strip (string.find, match and gsub do; gmatch takes it as a character).
//
// The pattern is read into a table of items: a run of single classes, a repeated class, a
// capture's start or end, a position, a balanced pair, a frontier, an earlier capture, the end
// anchor. matchAt() walks the table from a subject offset and, where an item could have matched
// another way, keeps a choice to come back to: the most recent choice is taken up again when an
// item fails, so the match found is the one Lua's own finds (repeats greedy or lazy, earlier
// choices kept as long as a later one can still succeed). The table is a window of
// Memory::windowItems items read as the walk reaches them, so a pattern may have any number of
// items: a walk that goes past the window reads the next items into it, and one that comes back
// to a choice before it reads them again from the choice's place in the pattern.
//
// Lua's own limits hold: at most maxCaptures captures ("too many captures"), and a match that
// would nest more than maxLevels levels is "too complex" where it gets that deep. Lua's matcher
// goes a level deeper for each capture's start and end, and for each repeat whose class takes
// the character where the repeat is tried ("?" only while it takes it); so ("a*"):rep (300)
// matches an empty subject, and 300 balanced pairs or frontiers always match as Lua's do.
//
// Unlike Lua's matcher it counts its steps as it takes them (a pattern byte read, a character a
// class looks at, a member of a set compared, an item tried, a match attempted) and stops once it
// has taken as many as it was allowed, so that a pattern whose backtracking would take longer
// than the age of the universe, or a set of thousands of members repeated over a long subject,
// stops when the script's instruction budget is spent.
//
// A malformed pattern becomes a fault item where the fault is, which ends the table: matching
// raises the fault when it reaches that item, as Lua does (a pattern that fails before it gets
// there matches nothing and raises nothing).
//
// Memory: the items, the choices and the captures live in a Memory the owner prepares (one per
// interpreter, LuaSandbox makes it when the interpreter is built), not on the thread's stack, and
// nothing allocates. Matchers take turns in it: a matcher whose search calls back into the script
// (string.gsub with a function) may find on its next matchAt() that another matcher has used the
// memory meanwhile, and then reads its pattern into it again. A match's captures are read before
// anything else can run.
//
// Threads: any; an object belongs to one call of a script function, its Memory to one
// interpreter. The object holds nothing that needs destroying (it lives inside Lua's frames,
// LuaInterpreter.h).

#include <cstddef>
#include <cstdint>

class ScriptPattern
{
public:
    static constexpr int maxCaptures = 32;

    /** Lua's matcher's limit: the levels a match may nest (its first level included). */
    static constexpr int maxLevels = 200;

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

    class Memory;

    /** The pattern (after any anchor the caller stripped) against the subject; neither is
        copied. maxSteps: the steps every later match together may take. */
    ScriptPattern (Memory& memory, const char* subject, std::size_t subjectLength, const char* pattern,
                   std::size_t patternLength, long maxSteps) noexcept;

    /** Tries the pattern at subject offset start (which may be the subject's length). */
    Outcome matchAt (std::size_t start) noexcept;

    /** After a match, until the next matchAt() or anything else uses the memory: where it ends,
        and its captures. */
    std::size_t getMatchEnd() const noexcept { return matchEnd; }
    int getNumCaptures() const noexcept { return level; }
    const Capture& getCapture (int index) const noexcept;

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

    /** Where reading the pattern stands before an item: the pattern offset, the captures
        numbered so far and (bit n) those whose ")" has not come yet. */
    struct Reading
    {
        std::size_t offset;
        std::uint32_t open;
        int captures;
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
        Reading start; // where the item begins
    };

    /** A repeat that can still match another length: the item and its quantifier, the levels the
        match has with it, where it started, how many characters it takes now, and where it begins
        in the pattern (to read it again once the window has moved on). */
    struct Choice
    {
        int item;
        short levels;
        unsigned char quantifier;
        std::size_t from, count;
        Reading start;
    };

    /** Reads the item at reading into item, moving reading past it; false once the pattern has
        ended (or the steps are spent). */
    bool readItem (Reading& reading, Item& item) noexcept;

    /** Reads the single class at pattern offset p into single; answers where it ends, or 0 with
        the fault for a malformed one (or with none when the steps are spent). */
    std::size_t readClass (std::size_t p, Class& single, Fault& malformed) noexcept;

    /** Whether the single class at p stands alone (no quantifier follows it) and so joins a run:
        where it ends, or 0. */
    std::size_t runClassEnd (std::size_t p) noexcept;

    /** The item with that index, read into the window when the walk reaches it (the item after
        the window's last); null past the pattern's end (or once the steps are spent). */
    const Item* itemAt (int index) noexcept;

    /** itemAt() for the item after the window's last. */
    const Item* readItemAt (int index) noexcept;

    /** Starts the window at item index, read from reading. */
    void moveWindow (int index, const Reading& reading) noexcept;

    /** Makes the memory this matcher's, emptying its window, if another matcher used it. */
    void claimMemory() noexcept;

    bool accepts (const Class& single, unsigned char c) noexcept;

    /** How many characters from subject offset at, up to most, the class takes one after another. */
    std::size_t countAccepted (const Class& single, std::size_t at, std::size_t most) noexcept;
    bool inSet (const Class& set, unsigned char c) noexcept;

    /** Matches item at subject offset at, moving at past what it takes; false when it fails
        (also when it raises a fault or spends the steps). Part of matchAt()'s walk, where it is
        inlined: its state then stays in registers. */
    [[gnu::always_inline]] bool take (const Item& item, int index, std::size_t& at, int& levels, int& chosen) noexcept;

    /** Takes up the latest choice left: false when there is none. Inlined in matchAt()'s walk. */
    [[gnu::always_inline]] bool retreat (int& chosen, int& item, std::size_t& at, int& levels) noexcept;

    /** Goes a level deeper for an item that nests, as Lua's matcher does; false (the fault) past
        maxLevels. */
    bool deepen (int& levels) noexcept;

    bool matchRun (const Item& run, std::size_t& at) noexcept;
    bool matchBalance (const Item& balance, std::size_t& at) noexcept;
    bool matchBackReference (int index, std::size_t& at) noexcept;

    bool step() noexcept { return charge (1); }
    bool charge (long count) noexcept;
    bool stopped() const noexcept { return fault != Fault::none || steps > stepLimit; }

    /** The steps left before the limit (0 once it is passed). */
    std::size_t stepsLeft() const noexcept { return steps < stepLimit ? (std::size_t) (stepLimit - steps) : 0; }

    Memory& memory;
    std::uint64_t claim = 0; // this matcher's turn in the memory (0: none yet)

    const unsigned char* subject;
    std::size_t subjectLength;
    const unsigned char* pattern;
    std::size_t patternLength;

    long steps = 0, stepLimit, takenSteps = 0;
    Fault fault = Fault::none;
    int faultIndex = 0;

    int level = 0;
    std::size_t matchEnd = 0;
};

/** The working memory of the matchers of one interpreter: the window of items, the choices (one
    per level at most) and the captures. Plain data, some 23 KB; any matcher may use it. */
class ScriptPattern::Memory
{
public:
    static constexpr int windowItems = 256;

private:
    friend class ScriptPattern;

    Item window[windowItems];
    Choice choices[maxLevels];
    Capture captures[maxCaptures];

    std::uint64_t owner = 0, claims = 0; // the turn that uses the memory now, and the last turn given
    int base = 0, count = 0;             // the window holds items [base, base + count)
    Reading next {};                     // where the item after the window begins
    bool ended = false;                  // no item follows the window
};

inline const ScriptPattern::Item* ScriptPattern::itemAt (int index) noexcept
{
    const int inWindow = index - memory.base;
    return inWindow >= 0 && inWindow < memory.count ? &memory.window[inWindow] : readItemAt (index);
}

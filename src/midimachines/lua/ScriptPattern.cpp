#include "midimachines/lua/ScriptPattern.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace
{
constexpr unsigned char escape = '%';
constexpr const char* textOnlyCharacters = "^$*+?.([%-";
constexpr std::size_t unlimited = ~std::size_t { 0 };

/** A class "%x" by its lower-case letter; the upper-case letter is its complement. */
struct NamedClass
{
    unsigned char letter;
    int (*contains) (int c);
};

const NamedClass namedClasses[] = {
    { 'a', [] (int c) { return std::isalpha (c); } }, { 'c', [] (int c) { return std::iscntrl (c); } },
    { 'd', [] (int c) { return std::isdigit (c); } }, { 'g', [] (int c) { return std::isgraph (c); } },
    { 'l', [] (int c) { return std::islower (c); } }, { 'p', [] (int c) { return std::ispunct (c); } },
    { 's', [] (int c) { return std::isspace (c); } }, { 'u', [] (int c) { return std::isupper (c); } },
    { 'w', [] (int c) { return std::isalnum (c); } }, { 'x', [] (int c) { return std::isxdigit (c); } },
    { 'z', [] (int c) { return (int) (c == 0); } },
};

/** The place of "%letter" in namedClasses, or -1 when the letter names no class. */
int namedClassOf (unsigned char letter) noexcept
{
    const auto lower = (unsigned char) std::tolower (letter);

    for (int i = 0; i < (int) (sizeof (namedClasses) / sizeof (namedClasses[0])); ++i)
        if (namedClasses[i].letter == lower)
            return i;

    return -1;
}

bool isQuantifier (unsigned char c) noexcept
{
    return c == '?' || c == '*' || c == '+' || c == '-';
}

/** The fewest characters a repeat takes: one for "+", none for the others. */
std::size_t fewestFor (unsigned char quantifier) noexcept
{
    return quantifier == '+' ? 1 : 0;
}

/** Whether "%" before this character makes an item of its own rather than a single class. */
bool escapesItem (unsigned char c) noexcept
{
    return c == 'b' || c == 'f' || (c >= '0' && c <= '9');
}
} // namespace

ScriptPattern::ScriptPattern (Memory& workingMemory, const char* subjectBytes, std::size_t subjectSize,
                              const char* patternBytes, std::size_t patternSize, long maxSteps) noexcept
    : memory (workingMemory),
      subject (reinterpret_cast<const unsigned char*> (subjectBytes)),
      subjectLength (subjectSize),
      pattern (reinterpret_cast<const unsigned char*> (patternBytes)),
      patternLength (patternSize),
      stepLimit (maxSteps)
{
}

const ScriptPattern::Capture& ScriptPattern::getCapture (int index) const noexcept
{
    return memory.captures[index];
}

long ScriptPattern::takeSteps() noexcept
{
    const long taken = steps - takenSteps;
    takenSteps = steps;
    return taken;
}

void ScriptPattern::setStepLimit (long maxSteps) noexcept
{
    stepLimit = steps + maxSteps;
}

bool ScriptPattern::isPlainText (const char* bytes, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != 0 && std::strchr (textOnlyCharacters, bytes[i]) != nullptr)
            return false;

    return true;
}

const char* ScriptPattern::describe (Fault which) noexcept
{
    switch (which)
    {
        case Fault::endsWithPercent:
            return "malformed pattern (ends with '%')";
        case Fault::missingBracket:
            return "malformed pattern (missing ']')";
        case Fault::missingFrontierSet:
            return "missing '[' after '%f' in pattern";
        case Fault::missingBalanceArguments:
            return "malformed pattern (missing arguments to '%b')";
        case Fault::invalidCaptureIndex:
            return "invalid capture index %%%d";
        case Fault::invalidPatternCapture:
            return "invalid pattern capture";
        case Fault::tooManyCaptures:
            return "too many captures";
        case Fault::tooComplex:
            return "pattern too complex";
        case Fault::none:
            break;
    }

    return "";
}

//==============================================================================
bool ScriptPattern::readItem (Reading& reading, Item& item) noexcept
{
    const std::size_t p = reading.offset;

    if (p >= patternLength || ! step())
        return false;

    const unsigned char c = pattern[p];
    const bool hasNext = p + 1 < patternLength;
    const unsigned char next = hasNext ? pattern[p + 1] : 0;
    item = { ItemKind::run, 0, 0, 0, Fault::none, 0, { Class::Kind::any, 0, false, 0, 0 }, reading };

    // A fault ends the table: reading stops at it.
    const auto faultHere = [&] (Fault which, int index) {
        item.kind = ItemKind::fault;
        item.fault = which;
        item.index = index;
        reading.offset = patternLength;
        return true;
    };

    if (c == '(')
    {
        if (reading.captures == maxCaptures)
            return faultHere (Fault::tooManyCaptures, 0);

        const bool isPosition = next == ')' && hasNext;
        item.kind = isPosition ? ItemKind::position : ItemKind::open;
        item.index = reading.captures++;
        reading.open |= isPosition ? 0u : 1u << item.index;
        reading.offset += isPosition ? 2 : 1;
        return true;
    }

    if (c == ')')
    {
        if (reading.open == 0)
            return faultHere (Fault::invalidPatternCapture, 0);

        // Captures start in the order of their numbers: the latest still open is the highest.
        item.kind = ItemKind::close;
        item.index = 31 - __builtin_clz (reading.open);
        reading.open &= ~(1u << item.index);
        ++reading.offset;
        return true;
    }

    if (c == '$' && ! hasNext)
    {
        item.kind = ItemKind::end;
        ++reading.offset;
        return true;
    }

    if (c == escape && hasNext && next == 'b')
    {
        if (p + 3 >= patternLength)
            return faultHere (Fault::missingBalanceArguments, 0);

        item.kind = ItemKind::balance;
        item.opening = pattern[p + 2];
        item.closing = pattern[p + 3];
        reading.offset += 4;
        return true;
    }

    if (c == escape && hasNext && next == 'f')
    {
        if (p + 2 >= patternLength || pattern[p + 2] != '[')
            return faultHere (Fault::missingFrontierSet, 0);

        Fault malformed = Fault::none;
        const std::size_t after = readClass (p + 2, item.single, malformed);

        if (after == 0)
            return malformed != Fault::none && faultHere (malformed, 0);

        item.kind = ItemKind::frontier;
        reading.offset = after;
        return true;
    }

    if (c == escape && hasNext && next >= '0' && next <= '9')
    {
        // Only a capture that has ended can be matched again.
        const int index = next - '1';

        if (index < 0 || index >= reading.captures || (reading.open & (1u << index)) != 0)
            return faultHere (Fault::invalidCaptureIndex, index + 1);

        item.kind = ItemKind::backReference;
        item.index = index;
        reading.offset += 2;
        return true;
    }

    Fault malformed = Fault::none;
    const std::size_t after = readClass (p, item.single, malformed);

    if (after == 0)
        return malformed != Fault::none && faultHere (malformed, 0);

    if (after < patternLength && isQuantifier (pattern[after]))
    {
        item.kind = ItemKind::repeat;
        item.quantifier = pattern[after];
        reading.offset = after + 1;
        return true;
    }

    // Single classes that follow without a quantifier join the run.
    std::size_t end = after;

    for (std::size_t joined = after; joined != 0; joined = runClassEnd (end))
        end = joined;

    if (stopped())
        return false;

    item.single.begin = p;
    item.single.end = end;
    reading.offset = end;
    return true;
}

std::size_t ScriptPattern::runClassEnd (std::size_t p) noexcept
{
    if (p >= patternLength || ! step())
        return 0;

    const unsigned char c = pattern[p];
    const bool hasNext = p + 1 < patternLength;

    if (c == '(' || c == ')' || (c == '$' && ! hasNext) || (c == escape && hasNext && escapesItem (pattern[p + 1])))
        return 0;

    // A malformed class is left for the next item, which is its fault.
    Class single {};
    Fault malformed = Fault::none;
    const std::size_t after = readClass (p, single, malformed);

    if (after == 0 || (after < patternLength && isQuantifier (pattern[after])))
        return 0;

    return after;
}

std::size_t ScriptPattern::readClass (std::size_t p, Class& single, Fault& malformed) noexcept
{
    const unsigned char first = pattern[p];
    single = { Class::Kind::literal, first, false, 0, 0 };

    if (first == '.')
    {
        single.kind = Class::Kind::any;
        return p + 1;
    }

    if (first == escape)
    {
        if (p + 1 >= patternLength)
        {
            malformed = Fault::endsWithPercent;
            return 0;
        }

        // "%" before a character that names no class stands for that character.
        const unsigned char letter = pattern[p + 1];
        const int named = namedClassOf (letter);

        if (named < 0)
            single.value = letter;
        else
            single = { Class::Kind::named, (unsigned char) named, std::isupper (letter) != 0, 0, 0 };

        return p + 2;
    }

    if (first != '[')
        return p + 1;

    std::size_t q = p + 1;
    const bool negated = q < patternLength && pattern[q] == '^';
    const std::size_t members = negated ? q + 1 : q;

    // Every byte looked at for the set's end is a step: the look stops where the steps run out.
    const std::size_t left = stepsLeft();
    const std::size_t lookLimit = patternLength - members > left ? members + left + 1 : patternLength;

    // The first member is taken whatever it is, so a "]" there belongs to the set.
    for (q = members; q < lookLimit && (q == members || pattern[q] != ']');)
        q += pattern[q] == escape ? 2 : 1;

    if (! charge ((long) (q - members)))
        return 0;

    if (q >= patternLength)
    {
        malformed = Fault::missingBracket;
        return 0;
    }

    single = { Class::Kind::set, 0, negated, members, q };
    return q + 1;
}

//==============================================================================
const ScriptPattern::Item* ScriptPattern::readItemAt (int index) noexcept
{
    if (memory.ended)
        return nullptr;

    if (memory.count == Memory::windowItems)
        moveWindow (index, memory.next);

    Item& item = memory.window[memory.count];

    if (! readItem (memory.next, item))
    {
        memory.ended = ! stopped();
        return nullptr;
    }

    ++memory.count;
    return &item;
}

void ScriptPattern::moveWindow (int index, const Reading& reading) noexcept
{
    memory.base = index;
    memory.count = 0;
    memory.next = reading;
    memory.ended = false;
}

void ScriptPattern::claimMemory() noexcept
{
    if (claim != 0 && memory.owner == claim)
    {
        if (memory.base != 0)
            moveWindow (0, { 0, 0, 0 });
        return;
    }

    claim = ++memory.claims;
    memory.owner = claim;
    moveWindow (0, { 0, 0, 0 });
}

//==============================================================================
bool ScriptPattern::accepts (const Class& single, unsigned char c) noexcept
{
    switch (single.kind)
    {
        case Class::Kind::any:
            return true;
        case Class::Kind::literal:
            return c == single.value;
        case Class::Kind::named:
            return (namedClasses[single.value].contains (c) != 0) != single.negated;
        case Class::Kind::set:
            return inSet (single, c);
    }

    return false;
}

std::size_t ScriptPattern::countAccepted (const Class& single, std::size_t at, std::size_t most) noexcept
{
    const std::size_t limit = subjectLength - at < most ? subjectLength : at + most;

    // Each character looked at is a step (a set's, each member compared): the look stops where the
    // steps run out, one character past them, so that they are spent.
    const std::size_t left = stepsLeft();
    const std::size_t lookLimit = limit - at > left ? at + left + 1 : limit;
    std::size_t s = at;

    switch (single.kind)
    {
        case Class::Kind::any:
            s = lookLimit;
            break;

        case Class::Kind::literal:
            while (s < lookLimit && subject[s] == single.value)
                ++s;
            break;

        case Class::Kind::named:
        {
            const auto contains = namedClasses[single.value].contains;

            while (s < lookLimit && (contains (subject[s]) != 0) != single.negated)
                ++s;
            break;
        }

        case Class::Kind::set:
            while (s < limit && inSet (single, subject[s]))
                ++s;
            return s - at;
    }

    charge ((long) (s - at));
    return s - at;
}

bool ScriptPattern::inSet (const Class& set, unsigned char c) noexcept
{
    // A member is "%x" (a class, or the character x), a range "x-y", or a character. Each member
    // compared is a step; the comparing stops where the steps run out, and the set then takes
    // nothing.
    const std::size_t left = stepsLeft();
    std::size_t compared = 0;
    bool found = false;

    for (std::size_t q = set.begin; ! found && q < set.end && compared <= left; ++compared)
    {
        if (pattern[q] == escape)
        {
            const unsigned char letter = pattern[q + 1];
            const int named = namedClassOf (letter);
            found = named < 0 ? letter == c : (namedClasses[named].contains (c) != 0) != (std::isupper (letter) != 0);
            q += 2;
        }
        else if (q + 2 < set.end && pattern[q + 1] == '-')
        {
            found = pattern[q] <= c && c <= pattern[q + 2];
            q += 3;
        }
        else
        {
            found = pattern[q] == c;
            ++q;
        }
    }

    if (! charge ((long) compared))
        return false;

    return found != set.negated;
}

//==============================================================================
ScriptPattern::Outcome ScriptPattern::matchAt (std::size_t start) noexcept
{
    level = 0;
    claimMemory();

    int chosen = 0, item = 0, levels = 1;
    std::size_t at = start;

    // A fault can only come from an item that fails, and ends the walk there.
    while (fault == Fault::none && step())
    {
        const Item* current = itemAt (item);

        if (current == nullptr)
        {
            if (stopped())
                break;

            matchEnd = at;
            level = memory.next.captures;
            return Outcome::matched;
        }

        if (take (*current, item, at, levels, chosen))
            ++item;
        else if (! stopped() && ! retreat (chosen, item, at, levels) && ! stopped())
            return Outcome::noMatch;
    }

    return fault != Fault::none ? Outcome::failed : Outcome::stepsSpent;
}

bool ScriptPattern::deepen (int& levels) noexcept
{
    if (levels >= maxLevels)
    {
        fault = Fault::tooComplex;
        return false;
    }

    ++levels;
    return true;
}

bool ScriptPattern::take (const Item& item, int index, std::size_t& at, int& levels, int& chosen) noexcept
{
    auto& captures = memory.captures;

    switch (item.kind)
    {
        case ItemKind::run:
            return matchRun (item, at);

        case ItemKind::repeat:
        {
            // A repeat whose class takes the character at hand nests a level, whatever it takes
            // in the end ("?" only while it takes it).
            if (item.quantifier == '-')
            {
                // A lazy repeat takes nothing first; it can take more only if its class takes this.
                if (at < subjectLength && accepts (item.single, subject[at]))
                {
                    if (! deepen (levels))
                        return false;

                    memory.choices[chosen++] = { index, (short) levels, item.quantifier, at, 0, item.start };
                }

                return ! stopped();
            }

            // A greedy one takes all it can, at most one for "?".
            const std::size_t count = countAccepted (item.single, at, item.quantifier == '?' ? 1 : unlimited);

            if (stopped() || count < fewestFor (item.quantifier) || (count > 0 && ! deepen (levels)))
                return false;

            if (count > fewestFor (item.quantifier))
                memory.choices[chosen++] = { index, (short) levels, item.quantifier, at, count, item.start };

            at += count;
            return true;
        }

        case ItemKind::open:
            if (! deepen (levels))
                return false;

            captures[item.index] = { at, unfinished };
            return true;

        case ItemKind::position:
            if (! deepen (levels))
                return false;

            captures[item.index] = { at, position };
            return true;

        case ItemKind::close:
            if (! deepen (levels))
                return false;

            captures[item.index].length = (std::ptrdiff_t) (at - captures[item.index].start);
            return true;

        case ItemKind::balance:
            return matchBalance (item, at);

        case ItemKind::frontier:
        {
            // The subject's start and end count as the character 0.
            const unsigned char before = at == 0 ? 0 : subject[at - 1];
            const unsigned char after = at < subjectLength ? subject[at] : 0;
            return ! accepts (item.single, before) && accepts (item.single, after) && ! stopped();
        }

        case ItemKind::backReference:
            return matchBackReference (item.index, at);

        case ItemKind::end:
            return at == subjectLength;

        case ItemKind::fault:
            fault = item.fault;
            faultIndex = item.index;
            return false;
    }

    return false;
}

bool ScriptPattern::retreat (int& chosen, int& item, std::size_t& at, int& levels) noexcept
{
    for (; chosen > 0; --chosen)
    {
        Choice& choice = memory.choices[chosen - 1];

        // The window may have moved past the repeat: it is read again from the repeat's place.
        if (choice.item < memory.base)
        {
            moveWindow (choice.item, choice.start);

            if (itemAt (choice.item) == nullptr)
                return false;
        }

        const std::size_t end = choice.from + choice.count;

        if (choice.quantifier != '-')
        {
            // One character fewer; at the fewest the repeat takes, it has no choice left. A "?"
            // that gives its character back no longer nests.
            --choice.count;
            item = choice.item + 1;
            at = end - 1;
            levels = choice.levels - (choice.quantifier == '?' ? 1 : 0);

            if (choice.count == fewestFor (choice.quantifier))
                --chosen;

            return true;
        }

        // One character more, if the class takes it.
        const Item& repeat = memory.window[choice.item - memory.base];

        if (end < subjectLength && accepts (repeat.single, subject[end]))
        {
            ++choice.count;
            item = choice.item + 1;
            at = end + 1;
            levels = choice.levels;
            return true;
        }

        if (stopped())
            return false;
    }

    return false;
}

bool ScriptPattern::matchRun (const Item& run, std::size_t& at) noexcept
{
    std::size_t s = at;

    for (std::size_t p = run.single.begin; p < run.single.end; ++s)
    {
        // The item's first character was paid for when it was tried.
        if (s > at && ! step())
            return false;

        if (s >= subjectLength)
            return false;

        const unsigned char c = pattern[p];

        if (c != '.' && c != escape && c != '[')
        {
            if (subject[s] != c)
                return false;

            ++p;
            continue;
        }

        Class single {};
        Fault unused = Fault::none;
        p = readClass (p, single, unused);

        if (p == 0 || ! accepts (single, subject[s]))
            return false;
    }

    at = s;
    return true;
}

bool ScriptPattern::matchBalance (const Item& balance, std::size_t& at) noexcept
{
    if (at >= subjectLength || subject[at] != balance.opening)
        return false;

    // A closing character is looked for first, so that a pair of like characters ends at the next.
    std::size_t unclosed = 1;

    for (std::size_t s = at + 1; s < subjectLength; ++s)
    {
        if (! step())
            return false;

        if (subject[s] == balance.closing && --unclosed == 0)
        {
            at = s + 1;
            return true;
        }

        if (subject[s] != balance.closing && subject[s] == balance.opening)
            ++unclosed;
    }

    return false;
}

bool ScriptPattern::matchBackReference (int index, std::size_t& at) noexcept
{
    const Capture& earlier = memory.captures[index];

    // A position has no text: nothing equals it.
    if (earlier.length == position)
        return false;

    const auto length = (std::size_t) earlier.length;

    if (subjectLength - at < length || ! charge ((long) length)
        || std::memcmp (subject + earlier.start, subject + at, length) != 0)
        return false;

    at += length;
    return true;
}

bool ScriptPattern::charge (long count) noexcept
{
    steps += count;
    return steps <= stepLimit;
}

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
} // namespace

ScriptPattern::ScriptPattern (const char* subjectBytes, std::size_t subjectSize, const char* patternBytes,
                              std::size_t patternSize, long maxSteps) noexcept
    : subject (reinterpret_cast<const unsigned char*> (subjectBytes)),
      subjectLength (subjectSize),
      pattern (reinterpret_cast<const unsigned char*> (patternBytes)),
      patternLength (patternSize),
      stepLimit (maxSteps)
{
    readPattern();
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
void ScriptPattern::readPattern() noexcept
{
    std::uint32_t open = 0; // bit n: capture n has started and its ")" has not come yet
    std::size_t p = 0;

    while (p < patternLength)
    {
        const unsigned char c = pattern[p];
        const bool hasNext = p + 1 < patternLength;
        const unsigned char next = hasNext ? pattern[p + 1] : 0;
        Item item { ItemKind::run, 0, 0, 0, Fault::none, 0, { Class::Kind::any, 0, false, 0, 0 } };

        if (c == '(')
        {
            if (captureCount == maxCaptures)
            {
                addFault (Fault::tooManyCaptures);
                return;
            }

            const bool isPosition = next == ')' && hasNext;
            item.kind = isPosition ? ItemKind::position : ItemKind::open;
            item.index = captureCount++;
            open |= isPosition ? 0u : 1u << item.index;
            p += isPosition ? 2 : 1;
        }
        else if (c == ')')
        {
            if (open == 0)
            {
                addFault (Fault::invalidPatternCapture);
                return;
            }

            // Captures start in the order of their numbers: the latest still open is the highest.
            int latest = captureCount - 1;

            while ((open & (1u << latest)) == 0)
                --latest;

            open &= ~(1u << latest);
            item.kind = ItemKind::close;
            item.index = latest;
            ++p;
        }
        else if (c == '$' && ! hasNext)
        {
            item.kind = ItemKind::end;
            ++p;
        }
        else if (c == escape && hasNext && next == 'b')
        {
            if (p + 3 >= patternLength)
            {
                addFault (Fault::missingBalanceArguments);
                return;
            }

            item.kind = ItemKind::balance;
            item.opening = pattern[p + 2];
            item.closing = pattern[p + 3];
            p += 4;
        }
        else if (c == escape && hasNext && next == 'f')
        {
            if (p + 2 >= patternLength || pattern[p + 2] != '[')
            {
                addFault (Fault::missingFrontierSet);
                return;
            }

            Fault malformed = Fault::none;
            const std::size_t after = readClass (p + 2, item.single, malformed);

            if (after == 0)
            {
                addFault (malformed);
                return;
            }

            item.kind = ItemKind::frontier;
            p = after;
        }
        else if (c == escape && hasNext && next >= '0' && next <= '9')
        {
            // Only a capture that has ended can be matched again.
            const int index = next - '1';

            if (index < 0 || index >= captureCount || (open & (1u << index)) != 0)
            {
                addFault (Fault::invalidCaptureIndex, index + 1);
                return;
            }

            item.kind = ItemKind::backReference;
            item.index = index;
            p += 2;
        }
        else
        {
            Fault malformed = Fault::none;
            const std::size_t after = readClass (p, item.single, malformed);

            if (after == 0)
            {
                addFault (malformed);
                return;
            }

            if (after < patternLength && isQuantifier (pattern[after]))
            {
                item.kind = ItemKind::repeat;
                item.quantifier = pattern[after];
                p = after + 1;
            }
            else if (itemCount > 0 && items[itemCount - 1].kind == ItemKind::run)
            {
                items[itemCount - 1].single.end = after;
                p = after;
                continue;
            }
            else
            {
                item.single.begin = p;
                item.single.end = after;
                p = after;
            }
        }

        if (! add (item))
            return;
    }
}

bool ScriptPattern::add (const Item& item) noexcept
{
    // The last place is kept for the fault of a pattern with more items than fit.
    if (itemCount == maxItems - 1)
    {
        addFault (Fault::tooComplex);
        return false;
    }

    items[itemCount++] = item;
    return true;
}

void ScriptPattern::addFault (Fault which, int index) noexcept
{
    items[itemCount++] = { ItemKind::fault, 0, 0, 0, which, index, { Class::Kind::any, 0, false, 0, 0 } };
}

std::size_t ScriptPattern::readClass (std::size_t p, Class& single, Fault& malformed) const noexcept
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

    // The first member is taken whatever it is, so a "]" there belongs to the set.
    for (q = members; q < patternLength && (q == members || pattern[q] != ']');)
        q += pattern[q] == escape ? 2 : 1;

    if (q >= patternLength)
    {
        malformed = Fault::missingBracket;
        return 0;
    }

    single = { Class::Kind::set, 0, negated, members, q };
    return q + 1;
}

bool ScriptPattern::accepts (const Class& single, unsigned char c) const noexcept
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

std::size_t ScriptPattern::countAccepted (const Class& single, std::size_t at, std::size_t most) const noexcept
{
    const std::size_t limit = subjectLength - at < most ? subjectLength : at + most;
    std::size_t s = at;

    switch (single.kind)
    {
        case Class::Kind::any:
            s = limit;
            break;

        case Class::Kind::literal:
            while (s < limit && subject[s] == single.value)
                ++s;
            break;

        case Class::Kind::named:
        {
            const auto contains = namedClasses[single.value].contains;

            while (s < limit && (contains (subject[s]) != 0) != single.negated)
                ++s;
            break;
        }

        case Class::Kind::set:
            while (s < limit && inSet (single, subject[s]))
                ++s;
            break;
    }

    return s - at;
}

bool ScriptPattern::inSet (const Class& set, unsigned char c) const noexcept
{
    // A member is "%x" (a class, or the character x), a range "x-y", or a character.
    bool found = false;

    for (std::size_t q = set.begin; ! found && q < set.end;)
    {
        if (pattern[q] == escape)
        {
            Class member {};
            Fault unused = Fault::none;
            q = readClass (q, member, unused);
            found = accepts (member, c);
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

    return found != set.negated;
}

//==============================================================================
ScriptPattern::Outcome ScriptPattern::matchAt (std::size_t start) noexcept
{
    level = 0;

    // At most one choice per item: a repeat's own choice is updated in place when taken up.
    Choice choices[maxItems];
    int chosen = 0, item = 0;
    std::size_t at = start;

    // A fault can only come from an item that fails, and ends the walk there.
    for (bool going = ! stopped(); going && step();)
    {
        if (item == itemCount)
        {
            matchEnd = at;
            level = captureCount;
            return Outcome::matched;
        }

        if (take (item, at, choices, chosen))
            ++item;
        else if (stopped())
            going = false;
        else if (! retreat (choices, chosen, item, at))
            return Outcome::noMatch;
    }

    return fault != Fault::none ? Outcome::failed : Outcome::stepsSpent;
}

bool ScriptPattern::take (int index, std::size_t& at, Choice* choices, int& chosen) noexcept
{
    const Item& item = items[index];

    switch (item.kind)
    {
        case ItemKind::run:
            return matchRun (item, at);

        case ItemKind::repeat:
        {
            // A lazy repeat takes nothing first; a greedy one all it can, at most one for "?".
            if (item.quantifier == '-')
            {
                choices[chosen++] = { index, at, 0 };
                return true;
            }

            const std::size_t count = countAccepted (item.single, at, item.quantifier == '?' ? 1 : unlimited);

            if (! charge ((long) count) || count < fewestFor (item.quantifier))
                return false;

            if (count > fewestFor (item.quantifier))
                choices[chosen++] = { index, at, count };

            at += count;
            return true;
        }

        case ItemKind::open:
            captures[item.index] = { at, unfinished };
            return true;

        case ItemKind::position:
            captures[item.index] = { at, position };
            return true;

        case ItemKind::close:
            captures[item.index].length = (std::ptrdiff_t) (at - captures[item.index].start);
            return true;

        case ItemKind::balance:
            return matchBalance (item, at);

        case ItemKind::frontier:
        {
            // The subject's start and end count as the character 0.
            const unsigned char before = at == 0 ? 0 : subject[at - 1];
            const unsigned char after = at < subjectLength ? subject[at] : 0;
            return ! accepts (item.single, before) && accepts (item.single, after);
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

bool ScriptPattern::retreat (Choice* choices, int& chosen, int& item, std::size_t& at) const noexcept
{
    for (; chosen > 0; --chosen)
    {
        Choice& choice = choices[chosen - 1];
        const Item& repeat = items[choice.item];
        const std::size_t end = choice.from + choice.count;

        if (repeat.quantifier != '-')
        {
            // One character fewer; at the fewest the repeat takes, it has no choice left.
            --choice.count;
            item = choice.item + 1;
            at = end - 1;

            if (choice.count == fewestFor (repeat.quantifier))
                --chosen;

            return true;
        }

        // One character more, if the class takes it.
        if (end < subjectLength && accepts (repeat.single, subject[end]))
        {
            ++choice.count;
            item = choice.item + 1;
            at = end + 1;
            return true;
        }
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

        if (! accepts (single, subject[s]))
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
    const Capture& earlier = captures[index];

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

bool ScriptPattern::step() noexcept
{
    return charge (1);
}

bool ScriptPattern::charge (long count) noexcept
{
    steps += count;
    return steps <= stepLimit;
}

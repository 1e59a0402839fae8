#include "midimachines/lua/ScriptPattern.h"

#include <cctype>
#include <cstring>

namespace
{
constexpr unsigned char escape = '%';
constexpr const char* textOnlyCharacters = "^$*+?.([%-";
} // namespace

ScriptPattern::ScriptPattern (const char* subjectBytes, std::size_t subjectSize, const char* patternBytes,
                              std::size_t patternSize, long maxSteps) noexcept
    : subject (reinterpret_cast<const unsigned char*> (subjectBytes)),
      subjectLength (subjectSize),
      pattern (reinterpret_cast<const unsigned char*> (patternBytes)),
      patternLength (patternSize),
      stepLimit (maxSteps)
{
}

ScriptPattern::Outcome ScriptPattern::matchAt (std::size_t start) noexcept
{
    level = 0;

    if (stopped)
        return fault == Fault::none ? Outcome::stepsSpent : Outcome::failed;

    const std::size_t end = match (start, 0, 0);

    if (stopped)
        return fault == Fault::none ? Outcome::stepsSpent : Outcome::failed;

    if (end == noMatch)
        return Outcome::noMatch;

    matchEnd = end;
    return Outcome::matched;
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

bool ScriptPattern::chargeSteps (long count) noexcept
{
    steps += count;

    if (steps <= stepLimit)
        return true;

    stopped = true;
    return false;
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
        case Fault::unfinishedCapture:
            return "unfinished capture";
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
bool ScriptPattern::step() noexcept
{
    if (++steps <= stepLimit)
        return true;

    stopped = true;
    return false;
}

std::size_t ScriptPattern::fail (Fault which, int index) noexcept
{
    fault = which;
    faultIndex = index;
    stopped = true;
    return noMatch;
}

std::size_t ScriptPattern::match (std::size_t s, std::size_t p, int depth) noexcept
{
    if (depth > maxDepth)
        return fail (Fault::tooComplex);

    // Items that match one way only are taken in this loop; those that can match several ways
    // (captures, repetitions) try each way in a nested call, which answers for the rest.
    for (;;)
    {
        if (! step())
            return noMatch;

        if (p == patternLength)
            return s;

        const unsigned char item = pattern[p];

        if (item == '(')
        {
            if (p + 1 < patternLength && pattern[p + 1] == ')')
                return openCapture (s, p + 2, position, depth);

            return openCapture (s, p + 1, unfinished, depth);
        }

        if (item == ')')
            return closeCapture (s, p + 1, depth);

        if (item == '$' && p + 1 == patternLength)
            return s == subjectLength ? s : noMatch;

        if (item == escape && p + 1 < patternLength)
        {
            const unsigned char kind = pattern[p + 1];

            if (kind == 'b')
            {
                s = matchBalance (s, p + 2);

                if (s == noMatch)
                    return noMatch;

                p += 4;
                continue;
            }

            if (kind == 'f')
            {
                const std::size_t set = p + 2;

                if (set >= patternLength || pattern[set] != '[')
                    return fail (Fault::missingFrontierSet);

                const std::size_t setEnd = endOfClass (set);

                if (setEnd == noMatch)
                    return noMatch;

                // The subject's start and end count as the character 0.
                const unsigned char before = s == 0 ? 0 : subject[s - 1];
                const unsigned char after = s < subjectLength ? subject[s] : 0;

                if (matchesSet (before, set, setEnd - 1) || ! matchesSet (after, set, setEnd - 1))
                    return noMatch;

                p = setEnd;
                continue;
            }

            if (std::isdigit (kind))
            {
                s = matchBackReference (s, (char) kind);

                if (s == noMatch)
                    return noMatch;

                p += 2;
                continue;
            }
        }

        // A single class, perhaps repeated.
        const std::size_t classEnd = endOfClass (p);

        if (classEnd == noMatch)
            return noMatch;

        const bool matchesHere = s < subjectLength && matchesSingle (subject[s], p, classEnd);
        const unsigned char repeat = classEnd < patternLength ? pattern[classEnd] : 0;

        switch (repeat)
        {
            case '?':
                if (matchesHere)
                {
                    const std::size_t end = match (s + 1, classEnd + 1, depth + 1);

                    if (end != noMatch || stopped)
                        return end;
                }

                p = classEnd + 1;
                continue;

            case '+':
                return matchesHere ? repeatGreedily (s + 1, p, classEnd, depth) : noMatch;

            case '*':
                return repeatGreedily (s, p, classEnd, depth);

            case '-':
                return repeatLazily (s, p, classEnd, depth);

            default:
                if (! matchesHere)
                    return noMatch;

                ++s;
                p = classEnd;
                break;
        }
    }
}

std::size_t ScriptPattern::openCapture (std::size_t s, std::size_t p, std::ptrdiff_t length, int depth) noexcept
{
    if (level >= maxCaptures)
        return fail (Fault::tooManyCaptures);

    captures[level] = { s, length };
    ++level;

    const std::size_t end = match (s, p, depth + 1);

    if (end == noMatch)
        --level;

    return end;
}

std::size_t ScriptPattern::closeCapture (std::size_t s, std::size_t p, int depth) noexcept
{
    int open = level - 1;

    while (open >= 0 && captures[open].length != unfinished)
        --open;

    if (open < 0)
        return fail (Fault::invalidPatternCapture);

    captures[open].length = (std::ptrdiff_t) (s - captures[open].start);
    const std::size_t end = match (s, p, depth + 1);

    if (end == noMatch)
        captures[open].length = unfinished;

    return end;
}

std::size_t ScriptPattern::repeatGreedily (std::size_t s, std::size_t p, std::size_t classEnd, int depth) noexcept
{
    std::size_t count = 0;

    while (s + count < subjectLength && matchesSingle (subject[s + count], p, classEnd))
    {
        if (! step())
            return noMatch;

        ++count;
    }

    // The longest run first, then one shorter at a time.
    for (;;)
    {
        const std::size_t end = match (s + count, classEnd + 1, depth + 1);

        if (end != noMatch || stopped || count == 0)
            return end;

        --count;
    }
}

std::size_t ScriptPattern::repeatLazily (std::size_t s, std::size_t p, std::size_t classEnd, int depth) noexcept
{
    // The shortest run first, then one longer at a time.
    for (;;)
    {
        const std::size_t end = match (s, classEnd + 1, depth + 1);

        if (end != noMatch || stopped)
            return end;

        if (s >= subjectLength || ! matchesSingle (subject[s], p, classEnd))
            return noMatch;

        ++s;
    }
}

std::size_t ScriptPattern::matchBalance (std::size_t s, std::size_t p) noexcept
{
    if (p + 1 >= patternLength)
        return fail (Fault::missingBalanceArguments);

    const unsigned char opening = pattern[p], closing = pattern[p + 1];

    if (s >= subjectLength || subject[s] != opening)
        return noMatch;

    int open = 1;

    for (std::size_t t = s + 1; t < subjectLength; ++t)
    {
        if (! step())
            return noMatch;

        if (subject[t] == closing)
        {
            if (--open == 0)
                return t + 1;
        }
        else if (subject[t] == opening)
        {
            ++open;
        }
    }

    return noMatch;
}

std::size_t ScriptPattern::matchBackReference (std::size_t s, char digit) noexcept
{
    const int index = digit - '1';

    if (index < 0 || index >= level || captures[index].length == unfinished)
        return fail (Fault::invalidCaptureIndex, index + 1);

    const auto& capture = captures[index];

    // A position has no text: nothing equals it.
    if (capture.length == position)
        return noMatch;

    const auto length = (std::size_t) capture.length;

    if (subjectLength - s < length || ! chargeSteps ((long) length))
        return noMatch;

    return std::memcmp (subject + capture.start, subject + s, length) == 0 ? s + length : noMatch;
}

//==============================================================================
std::size_t ScriptPattern::endOfClass (std::size_t p) noexcept
{
    const unsigned char first = pattern[p++];

    if (first == escape)
    {
        if (p >= patternLength)
            return fail (Fault::endsWithPercent);

        return p + 1;
    }

    if (first != '[')
        return p;

    if (p < patternLength && pattern[p] == '^')
        ++p;

    // The first member is taken whatever it is, so a "]" there belongs to the set.
    do
    {
        if (p >= patternLength)
            return fail (Fault::missingBracket);

        if (pattern[p++] == escape)
        {
            if (p >= patternLength)
                return fail (Fault::missingBracket);

            ++p;
        }
    } while (p >= patternLength || pattern[p] != ']');

    return p + 1;
}

bool ScriptPattern::matchesSingle (unsigned char c, std::size_t p, std::size_t classEnd) const noexcept
{
    switch (pattern[p])
    {
        case '.':
            return true;
        case escape:
            return matchesClass (c, pattern[p + 1]);
        case '[':
            return matchesSet (c, p, classEnd - 1);
        default:
            return pattern[p] == c;
    }
}

bool ScriptPattern::matchesSet (unsigned char c, std::size_t open, std::size_t close) const noexcept
{
    std::size_t p = open + 1;
    bool inSet = true;

    if (pattern[p] == '^')
    {
        inSet = false;
        ++p;
    }

    while (p < close)
    {
        if (pattern[p] == escape)
        {
            if (matchesClass (c, pattern[p + 1]))
                return inSet;

            p += 2;
        }
        else if (pattern[p + 1] == '-' && p + 2 < close)
        {
            if (pattern[p] <= c && c <= pattern[p + 2])
                return inSet;

            p += 3;
        }
        else
        {
            if (pattern[p] == c)
                return inSet;

            ++p;
        }
    }

    return ! inSet;
}

bool ScriptPattern::matchesClass (unsigned char c, unsigned char letter) noexcept
{
    bool in = false;

    switch (std::tolower (letter))
    {
        case 'a':
            in = std::isalpha (c) != 0;
            break;
        case 'c':
            in = std::iscntrl (c) != 0;
            break;
        case 'd':
            in = std::isdigit (c) != 0;
            break;
        case 'g':
            in = std::isgraph (c) != 0;
            break;
        case 'l':
            in = std::islower (c) != 0;
            break;
        case 'p':
            in = std::ispunct (c) != 0;
            break;
        case 's':
            in = std::isspace (c) != 0;
            break;
        case 'u':
            in = std::isupper (c) != 0;
            break;
        case 'w':
            in = std::isalnum (c) != 0;
            break;
        case 'x':
            in = std::isxdigit (c) != 0;
            break;
        case 'z':
            in = c == 0;
            break;
        default:
            return letter == c; // "%" before any other character stands for that character
    }

    return std::isupper (letter) ? ! in : in;
}

#pragma once

// Valid Turtle made at random, as the tests of the manifest check need it: documents of prefix and
// base directives (@prefix and PREFIX, @base and BASE) and statements whose subjects, verbs and
// objects take every form the grammar has (IRIs; prefixed names with escapes, percent codes, dots
// and colons in them; blank node labels; every literal form with a language or a datatype or
// neither; numbers; booleans; nested blank node property lists and collections), with comments,
// every kind of whitespace and none where the grammar needs none, and characters of several bytes.
// Only what the Turtle reader the LV2 library uses reads too: a language or datatype right after
// its literal's closing quote, no blank node labels "b" or "B" and a digit (the reader's own).
// Seeded, so that a text found wrong comes again.

#include <random>
#include <string>
#include <vector>

class TurtleGenerator
{
public:
    explicit TurtleGenerator (unsigned int seed)
        : random (seed)
    {
    }

    /** A document; one in longEvery has a statement of some ten kilobytes or more. */
    std::string makeDocument (int longEvery = 40)
    {
        std::string text = chance (10) ? "\xEF\xBB\xBF" : "";
        declared.clear();

        for (const auto* prefix : { "ex", "", "e.x-1", "caf\xC3\xA9", "xsd" })
        {
            declared.push_back (prefix);
            text += makeDirective (prefix) + makeSpace();
        }

        const bool isLong = pick (longEvery) == 0;
        const int statements = 1 + pick (6);

        for (int i = 0; i < statements; ++i)
            text += makeStatement (isLong && i == 0 ? 200 + pick (400) : 1 + pick (6)) + makeSpace();

        return text;
    }

private:
    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (random); }
    bool chance (int percent) { return pick (100) < percent; }

    template <typename T>
    const T& oneOf (const std::vector<T>& choices)
    {
        return choices[(std::size_t) pick ((int) choices.size())];
    }

    std::string makeSpace()
    {
        static const std::vector<std::string> spaces { " ",         "\n",    "\t",
                                                       "  ",        "\r\n",  " # a comment ;,]@^\\ \xC3\xA9 \"\n",
                                                       "\n# ( [\r", " \n\t " };
        return oneOf (spaces);
    }

    /** Whitespace, or none where the next token begins with a byte that ends the one before. */
    std::string makeSeparator (const std::string& next)
    {
        if (! next.empty() && std::string ("<[(,;").find (next[0]) != std::string::npos && chance (25))
            return {};

        return makeSpace();
    }

    std::string join (const std::string& text, const std::string& next) { return text + makeSeparator (next) + next; }

    std::string makeDirective (const std::string& prefix)
    {
        const auto iri = "<http://example.org/" + prefix + "#>";

        switch (pick (4))
        {
            case 0:
                return "PREFIX " + prefix + ":" + makeSpace() + iri;
            case 1:
                return "prefix " + prefix + ": " + iri;
            case 2:
                return "@base <http://example.org/base/> . @prefix " + prefix + ":" + makeSpace() + iri + " .";
            default:
                return "BASE <http://example.org/b/>\n@prefix " + prefix + ": " + iri + makeSeparator (".") + ".";
        }
    }

    std::string makeIri()
    {
        static const std::vector<std::string> iris {
            "<http://example.org/a>",     "<urn:x:a;b,c]@>",          "<b#frag>", "<../rel?q=1&x=(2)>",
            "<http://e.org/caf\xC3\xA9>", "<urn:\\u00E9\\U0001F600>", "<>",       "<#>"
        };
        return oneOf (iris);
    }

    std::string makeLocalPart()
    {
        static const std::vector<std::string> firsts { "a",   "Z",   "7",   "_",   ":",        "\\~",
                                                       "\\,", "\\;", "\\!", "%20", "\xC3\xA9", "\xE6\x97\xA5",
                                                       "\\.", "\\-" };
        static const std::vector<std::string> middles { "b",   "9",   "-",   "_",        ":",        ".",   "\\~",
                                                        "\\,", "\\;", "\\!", "\\$",      "\\&",      "\\'", "\\(",
                                                        "\\)", "\\*", "\\+", "\\=",      "\\/",      "\\?", "\\#",
                                                        "\\@", "\\%", "%7e", "\xC2\xB7", "\xCC\x81", "q" };
        static const std::vector<std::string> lasts { "c", "0", "-", "_", ":", "\\.", "%2E", "\xC3\xA9" };

        if (chance (10))
            return {};

        std::string local = oneOf (firsts);

        for (int i = pick (5); i > 0; --i)
            local += oneOf (middles);

        local += chance (60) ? oneOf (lasts) : std::string();
        return local.back() == '.' ? local + "c" : local;
    }

    std::string makePrefixedName() { return oneOf (declared) + ":" + makeLocalPart(); }

    std::string makeBlankLabel()
    {
        static const std::vector<std::string> firsts { "x", "Q", "0", "_", "\xC3\xA9" };
        static const std::vector<std::string> middles { "y", "1", "-", "_", ".", "\xC2\xB7" };
        std::string label = "_:" + oneOf (firsts);

        for (int i = pick (4); i > 0; --i)
            label += oneOf (middles);

        return label + (label.back() == '.' ? "z" : "");
    }

    std::string makeLiteral()
    {
        static const std::vector<std::string> pieces {
            "a",   " ",   ";",    ",",   "]",    ")",       "@",           "^",        "#",
            "\\t", "\\n", "\\\"", "\\'", "\\\\", "\\u00E9", "\\U0001F600", "\xC3\xA9", "\xE2\x82\xAC",
            "<",   "."
        };
        static const std::vector<std::string> suffixes { "@en", "@en-US", "@de-CH-1996", "^^xsd:string",
                                                         "^^<http://www.w3.org/2001/XMLSchema#int>" };
        const int form = pick (4);
        const std::string quote = form % 2 == 0 ? "\"" : "'";
        const bool isLong = form >= 2;
        std::string content;

        for (int i = chance (20) ? 0 : pick (8); i > 0; --i)
        {
            content += oneOf (pieces);

            // A long literal may hold line ends and one or two of its quotes, but not end with one.
            if (isLong && chance (20))
                content += chance (50) ? "\n" : quote + (chance (50) ? quote : "") + "x";
        }

        const auto delimiter = isLong ? quote + quote + quote : quote;
        return delimiter + content + delimiter + (chance (50) ? oneOf (suffixes) : std::string());
    }

    std::string makeNumber()
    {
        static const std::vector<std::string> numbers { "42",  "-7",     "+3",       "1.5", "-.5",  ".25",
                                                        "1e5", "1.5E-3", "-2.0e+10", "0",   "1.e2", "007" };
        return oneOf (numbers);
    }

    std::string makeVerb()
    {
        switch (pick (3))
        {
            case 0:
                return makeIri();
            case 1:
                return makePrefixedName();
            default:
                return "a";
        }
    }

    std::string makeObject (int depth)
    {
        switch (pick (depth < 4 ? 12 : 9))
        {
            case 0:
                return makeIri();
            case 1:
            case 2:
                return makePrefixedName();
            case 3:
                return makeBlankLabel();
            case 4:
            case 5:
                return makeLiteral();
            case 6:
                return makeNumber();
            case 7:
                return chance (50) ? "true" : "false";
            case 8:
            {
                static const std::vector<std::string> empty { "[]", "[ ]", "()", "( )", "[\n]" };
                return oneOf (empty);
            }
            case 9:
            case 10:
                return "[" + makeSpace() + makePredicateObjects (depth + 1, 1 + pick (3)) + makeSpace() + "]";
            default:
                return makeCollection (depth + 1);
        }
    }

    std::string makeCollection (int depth)
    {
        std::string text = "(";

        for (int i = pick (5); i > 0; --i)
            text += makeSpace() + makeObject (depth);

        return text + makeSpace() + ")";
    }

    std::string makePredicateObjects (int depth, int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                text = join (text, ";") + makeSpace();

            text += makeVerb() + makeSpace() + makeObject (depth);

            for (int j = pick (3); j > 0; --j)
                text = join (join (text, ","), makeObject (depth));
        }

        return chance (15) ? join (text, ";") : text;
    }

    std::string makeStatement (int verbs)
    {
        std::string text;

        switch (pick (6))
        {
            case 0:
                text = "[" + makeSpace() + makePredicateObjects (1, 1 + pick (2)) + makeSpace() + "]";
                if (chance (50))
                    return join (text, ".");
                break;
            case 1:
                text = makeCollection (1);
                break;
            case 2:
                text = makeBlankLabel();
                break;
            case 3:
                text = makeIri();
                break;
            default:
                text = makePrefixedName();
                break;
        }

        return join (text + makeSpace() + makePredicateObjects (0, verbs), ".");
    }

    std::mt19937 random;
    std::vector<std::string> declared;
};

#include "rack/scanner/TurtleCharacters.h"
#include "rack/scanner/TurtleFollower.h"

// The bytes within a token, for TurtleFollower: IRIs, literals with their languages and
// datatypes, names, blank node labels, numbers and the words of directives. What a token is, and
// what the grammar makes of it once it has ended, is TurtleFollower.cpp's.

bool TurtleFollower::takeInToken (unsigned char byte, bool& reprocess)
{
    using namespace TurtleCharacters;

    // A token that a dot after it ended: the dot was the statement's end (or whatever the
    // grammar makes of it there), and the byte after it is taken anew.
    // (Of several dots in a row, the name keeps all but the last, as the reader does.)
    const auto endBeforeDot = [&] (bool endsTerm) {
        lex = Lex::between;

        if (endsTerm && ! endWord())
            return false;

        takeBetween ('.');
        reprocess = true;
        return ! lost;
    };

    switch (lex)
    {
        case Lex::between: // take() has these
        case Lex::byteOrderMark:
            return false;

        case Lex::comment:
            if (byte == '\n' || byte == '\r')
                lex = Lex::between;
            return true;

        case Lex::iri:
            if (byte == '\\')
            {
                lex = Lex::iriEscape;
                return true;
            }
            if (isRefusedInIri (byte))
                return false;
            if (byte != '>')
                return true;

            lex = Lex::between;

            if (iriRole == IriRole::term)
                termDone();
            else if (iriRole == IriRole::datatype)
                objectDone();
            else if (top().expect == Expect::prefixIri || top().expect == Expect::baseIri)
                top().expect = directiveIsSparql ? Expect::statementStart : Expect::directiveEnd;
            else
                return false;

            return ! lost;

        case Lex::iriEscape:
            // Only a code point's escape.
            if (byte != 'u' && byte != 'U')
                return false;
            hexLeft = byte == 'u' ? 4 : 8;
            lex = Lex::stringHex;
            hexReturnsTo = Lex::iri;
            return true;

        case Lex::oneQuote:
            if (byte == (unsigned char) quote)
            {
                lex = Lex::twoQuotes;
                return true;
            }
            lex = Lex::shortString;
            reprocess = true;
            return true;

        case Lex::twoQuotes:
            if (byte == (unsigned char) quote)
            {
                lex = Lex::longString;
                quotesInRow = 0;
                return true;
            }
            // An empty literal, closed.
            lex = Lex::afterString;
            reprocess = true;
            return true;

        case Lex::shortString:
            if (byte == '\n' || byte == '\r')
                return false;
            if (byte == '\\')
                lex = Lex::shortEscape;
            else if (byte == (unsigned char) quote)
                lex = Lex::afterString;
            return true;

        case Lex::longString:
            if (byte == '\\')
            {
                lex = Lex::longEscape;
                quotesInRow = 0;
            }
            else if (byte != (unsigned char) quote)
                quotesInRow = 0;
            else if (++quotesInRow == 3)
                lex = Lex::afterString;
            return true;

        case Lex::shortEscape:
        case Lex::longEscape:
        {
            const auto back = lex == Lex::shortEscape ? Lex::shortString : Lex::longString;

            if (byte == 'u' || byte == 'U')
            {
                hexLeft = byte == 'u' ? 4 : 8;
                lex = Lex::stringHex;
                hexReturnsTo = back;
                return true;
            }
            if (! isStringEscape (byte))
                return false;
            lex = back;
            return true;
        }

        case Lex::stringHex:
            if (! isHexDigit (byte))
                return false;
            if (--hexLeft == 0)
                lex = hexReturnsTo;
            return true;

        case Lex::afterString:
            // A language or a datatype only right after the closing quote.
            if (byte == '@')
                lex = Lex::languageFirst;
            else if (byte == '^')
                lex = Lex::caret;
            else
            {
                lex = Lex::between;
                objectDone();
                reprocess = true;
            }
            return true;

        case Lex::languageFirst:
            if (! isAsciiLetter (byte))
                return false;
            lex = Lex::language;
            languageSubtags = false;
            return true;

        case Lex::language:
            // Letters, then any number of "-" and letters or digits.
            if (isAsciiLetter (byte) || (languageSubtags && isDigit (byte)))
                return true;
            if (byte == '-')
            {
                languageSubtags = true;
                return true;
            }
            lex = Lex::between;
            objectDone();
            reprocess = true;
            return true;

        case Lex::caret:
            if (byte != '^')
                return false;
            lex = Lex::datatype;
            return true;

        case Lex::datatype:
            if (byte == '<')
            {
                lex = Lex::iri;
                iriRole = IriRole::datatype;
            }
            else if (isLetter (byte) || byte == ':')
                startWord (byte, Role::datatype);
            else
                return false;
            return true;

        case Lex::word:
        {
            // The reader's boolean is letters alone, where a character of several bytes counts as
            // one only if it may begin a name: after "true" or "false" it must (else the reader
            // ends the boolean before it, and the follower does not know what follows).
            const bool afterBoolean = wordIsLetters && wordRole == Role::object && byte >= 0x80
                                      && (wordStart == "true" || wordStart == "false");

            if (wordIsLetters && ! isLetter (byte))
            {
                wordIsLetters = false;

                // Where an object begins, a word of letters alone that is "true" or "false" is a
                // boolean, whatever follows it.
                if (wordRole == Role::object && (wordStart == "true" || wordStart == "false"))
                {
                    lex = Lex::between;
                    objectDone();
                    reprocess = true;
                    return true;
                }
            }

            if (isNameByte (byte))
            {
                if (wordStart.size() <= longestKeyword)
                    wordStart.push_back ((char) byte);
                character = afterBoolean ? Character::nameStart : Character::nameMiddle;
                return true;
            }

            if (byte == '.')
            {
                lex = Lex::wordDot;
                return true;
            }

            if (byte == ':')
            {
                wordHasColon = true;
                lex = Lex::local;
                localLength = 0;
                return true;
            }

            // A word without a colon: a keyword outside a graph's braces (PREFIX and its name after
            // whitespace, a comment being some; BASE and its IRI or GRAPH and its name after
            // whitespace or none), or a subject, or nothing.
            if (frames.size() == 1 && wordRole == Role::subject && equalsIgnoringCase (wordStart, "graph")
                && (isSpace (byte) || byte == '#' || byte == '<'))
            {
                lex = Lex::between;
                top().expect = Expect::graphName;
                reprocess = true;
                return true;
            }

            if (frames.size() == 1 && wordRole == Role::subject && equalsIgnoringCase (wordStart, "prefix")
                && (isSpace (byte) || byte == '#'))
            {
                lex = Lex::between;
                top().expect = Expect::prefixName;
                directiveIsSparql = true;
                reprocess = true;
                return true;
            }

            if (frames.size() == 1 && wordRole == Role::subject && equalsIgnoringCase (wordStart, "base")
                && (isSpace (byte) || byte == '#' || byte == '<'))
            {
                lex = Lex::between;
                top().expect = Expect::baseIri;
                directiveIsSparql = true;
                reprocess = true;
                return true;
            }

            reprocess = true;
            return endWord();
        }

        case Lex::wordDot:
            // Dots in a prefix stand between name bytes; one that ends it is the prefix's end,
            // which the reader refuses.
            if (isNameByte (byte))
            {
                lex = Lex::word;
                if (wordStart.size() <= longestKeyword)
                    wordStart.append (".").push_back ((char) byte);
                character = Character::nameMiddle;
                return true;
            }
            if (byte == '.')
                return true;
            // A word that ends with a dot: the reader refuses that prefix (and a dot after "a" or
            // "true" ended the word before it).
            return false;

        case Lex::local:
            // The first byte of a local part is no "-" or "." (the name then ends before it).
            if (isNameByte (byte) || byte == ':')
            {
                if (localLength == 0 && byte == '-')
                {
                    reprocess = true;
                    return endWord();
                }
                character = localLength == 0 ? Character::nameStart : Character::nameMiddle;
                ++localLength;
                return true;
            }
            if (byte == '\\')
            {
                lex = Lex::localEscape;
                return true;
            }
            if (byte == '%')
            {
                lex = Lex::localHex;
                hexLeft = 2;
                return true;
            }
            if (byte == '.' && localLength > 0)
            {
                lex = Lex::localDot;
                return true;
            }
            reprocess = true;
            return endWord();

        case Lex::localDot:
            if (isNameByte (byte) || byte == ':' || byte == '\\' || byte == '%')
            {
                lex = Lex::local;
                reprocess = true;
                return true;
            }
            if (byte == '.')
                return true;
            return endBeforeDot (true);

        case Lex::localEscape:
            if (! isNameEscape (byte))
                return false;
            lex = Lex::local;
            ++localLength;
            return true;

        case Lex::localHex:
            if (! isHexDigit (byte))
                return false;
            if (--hexLeft == 0)
            {
                lex = Lex::local;
                ++localLength;
            }
            return true;

        case Lex::blankColon:
            if (byte != ':')
                return false;
            lex = Lex::blankFirst;
            return true;

        case Lex::blankFirst:
            // Any name byte, "-" too, as the reader takes it.
            if (! isNameByte (byte))
                return false;
            character = Character::nameMiddle;
            lex = Lex::blank;
            return true;

        case Lex::blank:
            if (isNameByte (byte))
            {
                character = Character::nameMiddle;
                return true;
            }
            if (byte == '.')
            {
                lex = Lex::blankDot;
                return true;
            }
            lex = Lex::between;
            termDone();
            reprocess = true;
            return ! lost;

        case Lex::blankDot:
            if (isNameByte (byte))
            {
                character = Character::nameMiddle;
                lex = Lex::blank;
                return true;
            }
            if (byte == '.')
                return true;
            lex = Lex::between;
            termDone();
            return ! lost && endBeforeDot (false);

        case Lex::sign:
            if (isDigit (byte))
                lex = Lex::integer;
            else if (byte == '.')
                lex = Lex::leadingDot;
            else
                return false;
            return true;

        case Lex::leadingDot:
            if (! isDigit (byte))
                return false;
            lex = Lex::fraction;
            return true;

        case Lex::integer:
        case Lex::fraction:
        case Lex::exponent:
            if (isDigit (byte))
                return true;
            if (lex != Lex::exponent && (byte == 'e' || byte == 'E'))
            {
                lex = Lex::exponentSign;
                return true;
            }
            if (lex != Lex::exponent && byte == '.')
            {
                lex = lex == Lex::integer ? Lex::integerDot : Lex::fractionDot;
                return true;
            }
            lex = Lex::between;
            objectDone();
            reprocess = true;
            return true;

        case Lex::integerDot:
        case Lex::fractionDot:
            if (isDigit (byte))
            {
                if (lex == Lex::fractionDot)
                    return false;
                lex = Lex::fraction;
                return true;
            }
            if (lex == Lex::integerDot && (byte == 'e' || byte == 'E'))
            {
                lex = Lex::exponentSign;
                return true;
            }
            lex = Lex::between;
            objectDone();
            return endBeforeDot (false);

        case Lex::exponentSign:
            if (byte == '+' || byte == '-')
                lex = Lex::exponentFirst;
            else if (isDigit (byte))
                lex = Lex::exponent;
            else
                return false;
            return true;

        case Lex::exponentFirst:
            if (! isDigit (byte))
                return false;
            lex = Lex::exponent;
            return true;

        case Lex::directiveWord:
        {
            // "@prefix" or "@base", whatever follows: the reader takes the directive's name right
            // after its letters.
            if (! isAsciiLetter (byte))
                return false;

            wordStart.push_back ((char) byte);
            const std::string prefix = "prefix", base = "base";

            if (prefix.compare (0, wordStart.size(), wordStart) != 0
                && base.compare (0, wordStart.size(), wordStart) != 0)
                return false;

            if (wordStart == prefix || wordStart == base)
                endDirectiveWord();

            return true;
        }
    }

    return false;
}

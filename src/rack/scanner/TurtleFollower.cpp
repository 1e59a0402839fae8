#include "rack/scanner/TurtleFollower.h"

#include "rack/scanner/TurtleCharacters.h"

namespace
{
using Step = TurtleFollower::Step;

/** The byte-order mark's bytes after its first. */
constexpr unsigned char byteOrderMark[] = { 0xEF, 0xBB, 0xBF };
} // namespace

TurtleFollower::TurtleFollower()
{
    restartBetweenStatements();
    atTextStart = true;
}

void TurtleFollower::restartBetweenStatements()
{
    frames.assign (1, Frame { Part::statement, Expect::statementStart });
    lex = Lex::between;
    lost = false;
    atTextStart = false;
}

void TurtleFollower::lose()
{
    loseNow();
}

void TurtleFollower::loseNow()
{
    lost = true;
    frames.clear();
    lex = Lex::between;
}

bool TurtleFollower::isLost() const
{
    return lost;
}

std::size_t TurtleFollower::getDepth() const
{
    return lost || frames.empty() ? 0 : frames.size() - 1;
}

TurtleFollower::Frame& TurtleFollower::top()
{
    return frames.back();
}

const TurtleFollower::Frame& TurtleFollower::top() const
{
    return frames.back();
}

Step TurtleFollower::take (unsigned char byte)
{
    if (lost)
        return Step::lost;

    if (atTextStart)
    {
        atTextStart = false;

        if (byte == byteOrderMark[0])
        {
            lex = Lex::byteOrderMark;
            byteOrderMarkLeft = 2;
            return Step::passed;
        }
    }

    if (lex == Lex::byteOrderMark)
    {
        if (byte != byteOrderMark[3 - byteOrderMarkLeft])
        {
            loseNow();
            return Step::lost;
        }

        if (--byteOrderMarkLeft == 0)
            lex = Lex::between;

        return Step::passed;
    }

    if (continuationLeft > 0)
    {
        if (! takeContinuation (byte))
        {
            loseNow();
            return Step::lost;
        }

        return Step::passed;
    }

    // The first byte of a character of several bytes, outside a comment (which the reader passes
    // over byte by byte): its length as the reader takes it, whatever the code point (a byte it
    // refuses may not leave it where the follower would be).
    if (byte >= 0x80 && lex != Lex::comment)
    {
        if (byte >= 0xC0 && byte <= 0xDF)
            continuationLeft = 1, codePoint = byte & 0x1Fu, leastCodePoint = 0x80;
        else if (byte >= 0xE0 && byte <= 0xEF)
            continuationLeft = 2, codePoint = byte & 0x0Fu, leastCodePoint = 0x800;
        else if (byte >= 0xF0 && byte <= 0xF7)
            continuationLeft = 3, codePoint = byte & 0x07u, leastCodePoint = 0x10000;
        else
        {
            loseNow();
            return Step::lost;
        }

        character = Character::text; // unless a name takes it
    }

    for (;;)
    {
        if (lex == Lex::between)
            return takeBetween (byte);

        bool reprocess = false;

        if (! takeInToken (byte, reprocess) || lost)
        {
            loseNow();
            return Step::lost;
        }

        if (! reprocess)
            return Step::passed;
    }
}

bool TurtleFollower::takeContinuation (unsigned char byte)
{
    using namespace TurtleCharacters;

    if ((byte & 0xC0) != 0x80)
        return false;

    codePoint = (codePoint << 6) | (byte & 0x3Fu);

    if (--continuationLeft > 0)
        return true;

    // In a literal or an IRI the reader takes any code point; in a name only the characters a
    // name holds, each written in its fewest bytes.
    if (character == Character::text)
        return true;

    if (codePoint < leastCodePoint || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;

    switch (character)
    {
        case Character::text:
            return true;
        case Character::nameStart:
            return isNameStart (codePoint);
        case Character::nameMiddle:
            return isNameMiddle (codePoint);
    }

    return false;
}

void TurtleFollower::open (Part part)
{
    const bool isSubject = top().expect == Expect::statementStart;
    frames.push_back (Frame { part, part == Part::anon ? Expect::anonStart : Expect::item, isSubject });
}

bool TurtleFollower::close (Part part)
{
    if (frames.size() < 2 || top().part != part)
        return false;

    const bool wasSubject = top().isSubject;
    frames.pop_back();

    if (! wasSubject)
        objectDone();
    else
        top().expect = part == Part::anon ? Expect::afterAnonSubject : Expect::verb;

    return true;
}

void TurtleFollower::objectDone()
{
    top().expect = top().part == Part::collection ? Expect::item : Expect::afterObject;
}

void TurtleFollower::termDone()
{
    switch (top().expect)
    {
        case Expect::statementStart:
            top().expect = Expect::verb;
            break;
        case Expect::verb:
        case Expect::afterSemicolon:
        case Expect::anonStart:
        case Expect::afterAnonSubject:
            top().expect = Expect::object;
            break;
        case Expect::object:
        case Expect::item:
            objectDone();
            break;
        default:
            loseNow();
            break;
    }
}

void TurtleFollower::startWord (unsigned char byte, Role role)
{
    wordRole = role;
    wordStart.clear();
    wordHasColon = byte == ':';
    wordIsLetters = byte != ':';

    if (wordHasColon)
    {
        lex = Lex::local;
        localLength = 0;
        return;
    }

    wordStart.push_back ((char) byte);
    character = Character::nameStart;
    lex = Lex::word;
}

/** The word read (what ended it is reprocessed); false when it stands for nothing where it is. */
bool TurtleFollower::endWord()
{
    lex = Lex::between;

    switch (wordRole)
    {
        case Role::subject:
        case Role::object:
            if (! wordHasColon)
                return false;
            termDone();
            return ! lost;
        case Role::verb:
            if (! wordHasColon && wordStart != "a")
                return false;
            termDone();
            return ! lost;
        case Role::datatype:
            if (! wordHasColon)
                return false;
            objectDone();
            return true;
        case Role::prefixName:
            // The name of a prefix: a word and a colon, nothing after it.
            if (! wordHasColon || localLength != 0)
                return false;
            top().expect = Expect::prefixIri;
            return true;
    }

    return false;
}

void TurtleFollower::endDirectiveWord()
{
    lex = Lex::between;

    if (wordStart == "prefix")
        top().expect = Expect::prefixName;
    else if (wordStart == "base")
        top().expect = Expect::baseIri;
    else
        loseNow();

    directiveIsSparql = false;
}

Step TurtleFollower::takeBetween (unsigned char byte)
{
    using namespace TurtleCharacters;

    if (isSpace (byte))
        return Step::passed;

    if (byte == '#')
    {
        lex = Lex::comment;
        return Step::passed;
    }

    auto& frame = top();
    const auto startsVerb = [&] {
        if (byte == '<')
        {
            lex = Lex::iri;
            iriRole = IriRole::term;
        }
        else if (isLetter (byte) || byte == ':')
            startWord (byte, Role::verb);
        else
            loseNow();
    };

    switch (frame.expect)
    {
        case Expect::statementStart:
            if (byte == '@')
            {
                lex = Lex::directiveWord;
                wordStart.clear();
            }
            else if (byte == '<')
            {
                lex = Lex::iri;
                iriRole = IriRole::term;
            }
            else if (byte == '_')
                lex = Lex::blankColon;
            else if (byte == '[')
                open (Part::anon);
            else if (byte == '(')
                open (Part::collection);
            else if (isLetter (byte) || byte == ':')
                startWord (byte, Role::subject);
            else
                loseNow();
            break;

        case Expect::verb:
            startsVerb();
            break;

        case Expect::afterSemicolon:
            if (byte == ';')
                break;
            if (byte == '.' && frame.part == Part::statement)
                frame.expect = Expect::statementStart;
            else if (byte == ']' && frame.part == Part::anon)
                close (Part::anon);
            else
                startsVerb();
            break;

        case Expect::anonStart:
            if (byte == ']')
                close (Part::anon);
            else
                startsVerb();
            break;

        case Expect::afterAnonSubject:
            if (byte == '.')
                frame.expect = Expect::statementStart;
            else
                startsVerb();
            break;

        case Expect::item:
            if (byte == ')')
            {
                close (Part::collection);
                break;
            }
            [[fallthrough]];
        case Expect::object:
            if (byte == '<')
            {
                lex = Lex::iri;
                iriRole = IriRole::term;
            }
            else if (byte == '_')
                lex = Lex::blankColon;
            else if (byte == '[')
                open (Part::anon);
            else if (byte == '(')
                open (Part::collection);
            else if (byte == '"' || byte == '\'')
            {
                lex = Lex::oneQuote;
                quote = (char) byte;
            }
            else if (isDigit (byte))
                lex = Lex::integer;
            else if (byte == '+' || byte == '-')
                lex = Lex::sign;
            else if (byte == '.')
                lex = Lex::leadingDot;
            else if (isLetter (byte) || byte == ':')
                startWord (byte, Role::object);
            else
                loseNow(); // an object that begins with a byte that begins no term
            return Step::beginsObject;

        case Expect::afterObject:
            if (byte == ',')
                frame.expect = Expect::object;
            else if (byte == ';')
                frame.expect = Expect::afterSemicolon;
            else if (byte == '.' && frame.part == Part::statement)
                frame.expect = Expect::statementStart;
            else if (byte == ']' && frame.part == Part::anon)
                close (Part::anon);
            else
                loseNow();
            break;

        case Expect::prefixName:
            if (isLetter (byte) || byte == ':')
                startWord (byte, Role::prefixName);
            else
                loseNow();
            break;

        case Expect::prefixIri:
        case Expect::baseIri:
            if (byte == '<')
            {
                lex = Lex::iri;
                iriRole = IriRole::directive;
            }
            else
                loseNow();
            break;

        case Expect::directiveEnd:
            if (byte == '.')
                frame.expect = Expect::statementStart;
            else
                loseNow();
            break;
    }

    return lost ? Step::lost : Step::passed;
}

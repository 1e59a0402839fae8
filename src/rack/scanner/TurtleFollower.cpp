/*
 * Follows Turtle text byte by byte through take(), keeping just enough state to know where in a
 * statement it stands. A stack of frames holds the statement and the graphs, blank nodes and
 * collections open in it, each with what it expects next; lex tells which token is being read.
 * Between tokens takeBetween() starts a token or opens or closes a frame, and a finished term
 * moves the top frame on through termDone() or objectDone(). A byte that does not fit makes the
 * follower lost until restartBetweenStatements().
 */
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
    // Set after the restart, which clears it: a byte-order mark is looked for at the very start of
    // the text only, not where following is taken up again.
    atTextStart = true;
}

void TurtleFollower::restartBetweenStatements()
{
    // The one frame at the bottom stands for the outermost level. close() never removes it, so
    // top() has a frame to answer with as long as the follower is not lost.
    frames.assign (1, Frame { Part::statement, Expect::statementStart });
    mayOpenGraph = false;
    continuationLeft = 0;
    lex = Lex::between;
    lost = false;
    atTextStart = false;
}

// Leaves no frame behind, so top() must not be called after it before a restart.
void TurtleFollower::lose()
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
    // The bottom frame does not count: inside the brackets of "ex:a ex:p [" there are two frames,
    // and the depth is 1.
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
        // With 2 bytes left the index is 1 (0xBB), with 1 left it is 2 (0xBF).
        if (byte != byteOrderMark[3 - byteOrderMarkLeft])
        {
            lose();
            return Step::lost;
        }

        if (--byteOrderMarkLeft == 0)
            lex = Lex::between;

        return Step::passed;
    }

    // Comes before the token handling: the rest of a character belongs to whatever its first byte
    // began, and must not be read as a byte of its own.
    if (continuationLeft > 0)
    {
        if (! takeContinuation (byte))
        {
            lose();
            return Step::lost;
        }

        return Step::passed;
    }

    // The first byte of a character of several bytes, outside a comment (which the reader passes
    // over byte by byte): how many follow, as the reader takes it. At a byte the reader refuses the
    // follower is lost, since the reader may go on from there otherwise than it knows.
    if (byte >= 0x80 && lex != Lex::comment)
    {
        // The low bits of the first byte begin the code point. For 0xC3 0xA9 one byte follows and
        // codePoint starts as 0x03; takeContinuation() makes it (0x03 << 6) | 0x29 = 0xE9.
        if (byte >= 0xC0 && byte <= 0xDF)
            continuationLeft = 1, codePoint = byte & 0x1Fu;
        else if (byte >= 0xE0 && byte <= 0xEF)
            continuationLeft = 2, codePoint = byte & 0x0Fu;
        else if (byte >= 0xF0 && byte <= 0xF7)
            continuationLeft = 3, codePoint = byte & 0x07u;
        else
        {
            lose();
            return Step::lost;
        }

        character = Character::text; // unless a name takes it
    }

    // A byte that ends a token may also mean something itself, as the ';' right after a name. With
    // reprocess set it goes round again, and is taken by takeBetween() once lex is back to
    // between.
    for (;;)
    {
        if (lex == Lex::between)
            return takeBetween (byte);

        bool reprocess = false;

        if (! takeInToken (byte, reprocess) || lost)
        {
            lose();
            return Step::lost;
        }

        if (! reprocess)
            return Step::passed;
    }
}

bool TurtleFollower::takeContinuation (unsigned char byte)
{
    using namespace TurtleCharacters;

    // The reader takes any byte with its high bit set as the rest of a character, its low six bits
    // as the code point's: in a literal or an IRI any code point, in a name those a name holds.
    if (byte < 0x80)
        return false;

    // Six bits are added per byte, so the code point is complete, and can be judged, only when
    // none is left.
    codePoint = (codePoint << 6) | (byte & 0x3Fu);

    if (--continuationLeft > 0)
        return true;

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
    // Read before the push, while top() is still the frame around the new one: close() needs to
    // know whether the part stood as a subject or as an object.
    const bool isSubject = top().expect == Expect::statementStart;
    frames.push_back (Frame { part, part == Part::anon ? Expect::anonStart : Expect::item, isSubject });
}

bool TurtleFollower::close (Part part)
{
    // Refuses a closing byte that does not match the innermost part, and changes nothing then, so
    // a caller can go on to try the byte as something else.
    if (frames.size() < 2 || top().part != part)
        return false;

    // Copied out, since the frame is gone after pop_back().
    const bool wasSubject = top().isSubject;
    frames.pop_back();

    // What the outer frame expects depends on what closed. After a graph comes a new statement,
    // and after an object its separator or the next item. A blank node as subject may end its
    // statement at once, as in "[ ex:p 1 ] .", while a collection as subject still needs a verb.
    if (part == Part::graph)
        top().expect = Expect::statementStart;
    else if (! wasSubject)
        objectDone();
    else
        top().expect = part == Part::anon ? Expect::afterAnonSubject : Expect::verb;

    // May still be set from an earlier statement's subject. Left so, the '{' in "ex:a ex:b ex:c .
    // (1) {" would open a graph named by a collection.
    mayOpenGraph = false;
    return true;
}

void TurtleFollower::objectDone()
{
    // Items of a collection follow each other without a separator, so it expects the next at once;
    // elsewhere a comma, a semicolon or an end must come.
    top().expect = top().part == Part::collection ? Expect::item : Expect::afterObject;
}

// Moves the top frame on after a whole term, by the place the term stood in. Where no term may
// end, as after an object, the follower is lost, so callers check lost afterwards.
void TurtleFollower::termDone()
{
    switch (top().expect)
    {
        case Expect::statementStart:
            top().expect = Expect::verb;
            // Only a subject at the outermost level can turn out to be a graph's name, when a '{'
            // comes instead of the verb. Inside a graph there are two frames or more, so graphs do
            // not nest.
            mayOpenGraph = frames.size() == 1;
            break;
        case Expect::graphName:
            top().expect = Expect::graphOpen;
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
            lose();
            break;
    }
}

void TurtleFollower::startWord (unsigned char byte, Role role)
{
    wordRole = role;
    wordStart.clear();
    wordHasColon = byte == ':';
    wordIsLetters = byte != ':';

    // A name with an empty prefix, as ":a", has its colon already and goes straight to the local
    // part.
    if (wordHasColon)
    {
        lex = Lex::local;
        localLength = 0;
        return;
    }

    wordStart.push_back ((char) byte);
    // Replaces the text that take() set for a first byte from 0x80 up, so that the finished code
    // point must be one that may begin a name.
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
            // The reader takes a word without a colon as a subject too, outside a graph's braces
            // and but for its keywords.
            if (! wordHasColon
                && (frames.size() > 1 || TurtleCharacters::equalsIgnoringCase (wordStart, "prefix")
                    || TurtleCharacters::equalsIgnoringCase (wordStart, "base")
                    || TurtleCharacters::equalsIgnoringCase (wordStart, "graph")))
                return false;
            termDone();
            return ! lost;
        case Role::graphName:
            if (! wordHasColon)
                return false;
            termDone();
            return ! lost;
        case Role::object:
            if (! wordHasColon)
                return false;
            termDone();
            return ! lost;
        case Role::verb:
            // The one verb without a colon is the lower-case "a"; "A" is refused.
            if (! wordHasColon && wordStart != "a")
                return false;
            termDone();
            return ! lost;
        case Role::datatype:
            if (! wordHasColon)
                return false;
            // The datatype is the tail of a literal, not a term of its own, so the object as a
            // whole is done here.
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

// Takes the word after an '@' in lower case only: "@prefix" goes on to a prefix's name and "@base"
// to an IRI, while "@Prefix" loses the follower.
void TurtleFollower::endDirectiveWord()
{
    lex = Lex::between;

    if (wordStart == "prefix")
        top().expect = Expect::prefixName;
    else if (wordStart == "base")
        top().expect = Expect::baseIri;
    else
        lose();

    directiveIsSparql = false;
}

// True when the byte was used up as an end. On false nothing has changed, so callers try the byte
// as something else; inside a blank node or a collection the answer is false for any byte.
bool TurtleFollower::endsStatement (unsigned char byte)
{
    // A statement ends with a dot, or at its graph's closing brace (the dot left out).
    if (top().part == Part::statement || top().part == Part::graph)
    {
        if (byte == '.')
        {
            // Only the top frame starts anew: a dot inside a graph ends the statement there and
            // leaves the graph open.
            top().expect = Expect::statementStart;
            return true;
        }

        if (byte == '}' && top().part == Part::graph)
            return close (Part::graph);
    }

    return false;
}

// Takes a byte outside any token, by what the top frame expects. Whitespace and comments pass in
// every state, so the cases below never see them.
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

    // Refers into frames, so it must not be used once open(), close(), lose() or a push_back() has
    // changed them.
    auto& frame = top();
    const auto startsVerb = [&] {
        // A verb is an IRI, a prefixed name or "a". '_', '[', '(' and quotes begin none, and lose
        // the follower.
        if (byte == '<')
        {
            lex = Lex::iri;
            iriRole = IriRole::term;
        }
        else if (isLetter (byte) || byte == ':')
            startWord (byte, Role::verb);
        else
            lose();
    };
    // A subject or an object that is an IRI, a blank node, a collection or a prefixed name.
    const auto startsNode = [&] (Role role) {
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
        else if (isLetter (byte) || byte == ':')
            startWord (byte, role);
        else
            lose(); // a byte that begins no term
    };

    switch (frame.expect)
    {
        case Expect::statementStart:
            // Directives stand at the outermost level only; inside a graph the '@' reaches
            // startsNode(), which loses the follower.
            if (byte == '@' && frame.part == Part::statement)
            {
                lex = Lex::directiveWord;
                wordStart.clear();
            }
            else if (byte == '}' && frame.part == Part::graph)
                close (Part::graph);
            else
                startsNode (Role::subject);
            break;

        case Expect::verb:
            // As in "ex:g { ex:a ex:b ex:c }": the term just read was the graph's name, not a
            // subject. The outer frame keeps expecting a verb until close() sets it to a new
            // statement.
            if (byte == '{' && mayOpenGraph)
                frames.push_back (Frame { Part::graph, Expect::statementStart });
            else
                startsVerb();
            break;

        case Expect::afterSemicolon:
            // Semicolons may be repeated, and the last one may stand right before the end, as in
            // "ex:a ex:p 1 ; .".
            if (byte == ';')
                break;
            if (! endsStatement (byte) && ! (byte == ']' && close (Part::anon)))
                startsVerb();
            break;

        case Expect::anonStart:
            if (byte == ']')
                close (Part::anon);
            else
                startsVerb();
            break;

        case Expect::afterAnonSubject:
            if (! endsStatement (byte))
                startsVerb();
            break;

        case Expect::item:
            // Tested before an item can begin, so "()" closes as an empty collection and the ')'
            // is not reported as the beginning of an object.
            if (byte == ')')
            {
                close (Part::collection);
                break;
            }
            [[fallthrough]];
        case Expect::object:
            if (byte == '"' || byte == '\'')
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
            else
                startsNode (Role::object);
            // Tells the caller of an object's first byte: in "ex:a ex:p 1 , 2" this is returned at
            // the 1 and at the 2. Items of a collection are reported the same way.
            return Step::beginsObject;

        case Expect::afterObject:
            // A comma keeps the verb and wants another object; a semicolon keeps the subject and
            // wants another verb.
            if (byte == ',')
                frame.expect = Expect::object;
            else if (byte == ';')
                frame.expect = Expect::afterSemicolon;
            else if (! endsStatement (byte) && ! (byte == ']' && close (Part::anon)))
                lose();
            break;

        case Expect::prefixName:
            if (isLetter (byte) || byte == ':')
                startWord (byte, Role::prefixName);
            else
                lose();
            break;

        case Expect::prefixIri:
        case Expect::baseIri:
            if (byte == '<')
            {
                lex = Lex::iri;
                // Kept apart from a term's IRI, since termDone() would lose the follower where a
                // directive's IRI is expected.
                iriRole = IriRole::directive;
            }
            else
                lose();
            break;

        case Expect::directiveEnd:
            if (byte == '.')
                frame.expect = Expect::statementStart;
            else
                lose();
            break;

        case Expect::graphName:
            // A graph's name is an IRI, a labelled blank node or a prefixed name; unlike a subject
            // it cannot be a '[' or a '('.
            if (byte == '<')
            {
                lex = Lex::iri;
                iriRole = IriRole::term;
            }
            else if (byte == '_')
                lex = Lex::blankColon;
            else if (isLetter (byte) || byte == ':')
                startWord (byte, Role::graphName);
            else
                lose();
            break;

        case Expect::graphOpen:
            if (byte == '{')
                frames.push_back (Frame { Part::graph, Expect::statementStart });
            else
                lose();
            break;
    }

    // The helpers above call lose() without returning from here, so the outcome is read from lost.
    return lost ? Step::lost : Step::passed;
}

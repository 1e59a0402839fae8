#pragma once

// Follows a Turtle text byte by byte as the LV2 library's Turtle reader (serd) reads it, far
// enough to say where it begins an object: after a verb, after a comma, and at each item of a
// collection, once whitespace and comments are passed. It keeps no terms, only where it is in
// the grammar (the W3C's Turtle, with the reader's own readings where they differ: a literal
// takes a language or datatype only right after its closing quote; a language tag is letters,
// then any number of "-" and letters or digits; a word of letters that is "true" or "false" is a
// boolean wherever an object begins, whatever follows it; of dots that end a name, only the last
// ends the statement; a blank node's label may begin with "-", a subject may be a word without a
// colon; a statement may be "[ ... ]" or "[]" alone; PREFIX and BASE in any case; statements in a
// graph's braces, as TriG has them, after the graph's IRI, name or label, or GRAPH and one; any
// code point in a literal or IRI, and any byte in a comment).
//
// It knows less than the reader does, never more: at the first byte the reader would refuse, or
// might read otherwise than the follower knows (a byte that is no character, a character no name
// holds, anything the grammar does not allow), it is lost and says so, and stays lost until it is
// started again between statements. (The reader may go on past a byte it refuses, and say so a
// few bytes later.) Turtle never loses it (a text that is none may, even where the reader reads
// it whole: a literal with a byte that is no character). TurtleObjectStarts checks a text with it,
// and asks the reader itself wherever it is lost.
//
// TurtleFollower.cpp follows the grammar between tokens, TurtleFollowerTokens.cpp the bytes within
// a token, TurtleCharacters which bytes and characters stand where.
//
// Any thread; nothing is shared.

#include <cstddef>
#include <string>
#include <vector>

class TurtleFollower
{
public:
    /** What a byte was. */
    enum class Step
    {
        /** The first byte of an object (the reader begins an object at it, whatever the byte). */
        beginsObject,
        /** Any other byte of a text the follower knows. */
        passed,
        /** The follower does not know where the byte falls (and every later byte). */
        lost
    };

    /** A follower at the start of a text (where a byte-order mark may stand). */
    TurtleFollower();

    /** Takes the text's next byte. */
    Step take (unsigned char byte);

    /** Loses the follower (the reader met what it could not read: it may then go on elsewhere). */
    void lose();
    bool isLost() const;

    /** Starts again between two statements, as the reader does once it has read one. */
    void restartBetweenStatements();

    /** How many blank node property lists and collections are open where the follower is (none
        when it is lost). */
    std::size_t getDepth() const;

private:
    /** Where a byte falls in a token, or between tokens. */
    enum class Lex
    {
        between,
        comment,
        byteOrderMark,
        iri,
        iriEscape,
        oneQuote,
        twoQuotes,
        shortString,
        shortEscape,
        longString,
        longEscape,
        stringHex,
        afterString,
        languageFirst,
        language,
        caret,
        datatype,
        word,
        wordDot,
        local,
        localDot,
        localEscape,
        localHex,
        blankColon,
        blankFirst,
        blank,
        blankDot,
        sign,
        leadingDot,
        integer,
        integerDot,
        fraction,
        fractionDot,
        exponentSign,
        exponentFirst,
        exponent,
        directiveWord
    };

    /** What the grammar takes next, in the innermost open part of the statement. */
    enum class Expect
    {
        statementStart,
        verb,
        object,
        afterObject,
        afterSemicolon,
        anonStart,
        afterAnonSubject,
        item,
        prefixName,
        prefixIri,
        baseIri,
        directiveEnd,
        graphName,
        graphOpen
    };

    /** The statement, and each blank node property list or collection open in it; a graph's
        braces, within which statements stand. */
    enum class Part
    {
        statement,
        anon,
        collection,
        graph
    };

    /** What a word of letters and name characters stands for where it begins. */
    enum class Role
    {
        subject,
        verb,
        object,
        datatype,
        prefixName,
        graphName
    };

    /** Where a character of several bytes stands, which says which characters may stand there. */
    enum class Character
    {
        /** In a literal, an IRI or a comment: any. */
        text,
        /** First in a name's prefix or local part: a letter (the W3C's, as the reader decodes it:
            six bits of each byte after the first, whatever its next highest bit). */
        nameStart,
        /** Further in a name, or first in a blank node's label: a letter, a digit or a mark. */
        nameMiddle
    };

    /** Whether the IRI read is a term of the statement or a directive's. */
    enum class IriRole
    {
        term,
        datatype,
        directive
    };

    struct Frame
    {
        Part part;
        Expect expect;
        /** For an anon or a collection: whether it is the statement's subject. */
        bool isSubject = false;
    };

    Step takeBetween (unsigned char byte);
    bool takeContinuation (unsigned char byte);
    bool takeInToken (unsigned char byte, bool& reprocess);
    void startWord (unsigned char byte, Role role);
    bool endWord();
    void endDirectiveWord();
    void termDone();
    bool endsStatement (unsigned char byte);
    void objectDone();
    void open (Part part);
    bool close (Part part);

    Frame& top();
    const Frame& top() const;

    std::vector<Frame> frames;
    Lex lex = Lex::between;
    /** Where an escape's hex digits return to. */
    Lex hexReturnsTo = Lex::shortString;
    IriRole iriRole = IriRole::term;
    Role wordRole = Role::object;
    /** For a word: whether it held a ":" (a prefixed name), and whether it is letters alone so far
        (bytes of several-byte characters count as letters). */
    bool wordHasColon = false, wordIsLetters = true;
    /** The word's first bytes, as far as keywords go (one more than the longest). */
    std::string wordStart;
    static constexpr std::size_t longestKeyword = 7;
    /** The quote a literal began with, and how many of them closed it so far (a long literal). */
    char quote = '"';
    int quotesInRow = 0;
    /** Bytes of a name's local part so far. */
    int localLength = 0;
    int hexLeft = 0, byteOrderMarkLeft = 0;
    /** A character of several bytes: the bytes still to come, its code point so far, and where it
        stands. */
    int continuationLeft = 0;
    unsigned int codePoint = 0;
    Character character = Character::text;
    /** Whether a language tag's first subtag is read; whether the directive is PREFIX or BASE,
        which ends with its IRI; whether the subject read may name a graph (an IRI, a name or a
        label at the top level). */
    bool languageSubtags = false, directiveIsSparql = false, mayOpenGraph = false;
    bool lost = false;
    bool atTextStart = true;
};

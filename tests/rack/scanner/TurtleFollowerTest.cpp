// The follower of a Turtle text: it says at which bytes the reader begins an object (after a verb,
// after a comma, at each item of a collection, whatever the byte; not where a literal takes a
// language or datatype or a name an escape), and it is lost at the first byte the reader would
// refuse or read otherwise than it knows, until it is started again between statements.

#include "rack/scanner/TurtleFollower.h"

#include <gtest/gtest.h>

namespace
{
using Step = TurtleFollower::Step;

/** "^" under each byte that begins an object, "x" under the byte where the follower is lost (the
    marks end there), " " elsewhere; trailing spaces left out. */
std::string markSteps (TurtleFollower& follower, const std::string& text)
{
    std::string marks;

    for (const auto byte : text)
    {
        const auto step = follower.take ((unsigned char) byte);
        marks += step == Step::beginsObject ? '^' : step == Step::lost ? 'x' : ' ';

        if (step == Step::lost)
            break;
    }

    return marks.substr (0, marks.find_last_not_of (' ') + 1);
}
} // namespace

TEST (TurtleFollower, SaysWhereTheReaderBeginsObjects)
{
    const struct
    {
        const char* what;
        std::string text, marks;
    } cases[] = {
        { "after verbs, commas and in collections and brackets", "<s> <p> <o> , \"x\"@en ; a ( 1 [] ) .",
          "        ^     ^          ^ ^ ^" },
        { "escaped names, empty literals with a language or datatype, a boolean before a name",
          "( :a\\~b \"\"@en ''^^:t true:x ) <p> <o> .", "  ^     ^     ^      ^   ^        ^" },
        { "wherever the byte begins no term (then it is lost), after a literal and a space",
          "<s> <p> ( \"x\" @en ; ) .", "        ^ ^   ^x" },
        { "after a name with an escaped dot, a number and a comment", "<s> <p> :a\\.,:b ,1.5#;\n, [ <q> .5 ] .",
          "        ^    ^   ^       ^     ^" },
        { "in a bare blank node statement and after PREFIX", "PREFIX : <e:>\n[ :p ( ) ] . [] .",
          "                   ^" },
        // Texts that are no Turtle but which the reader reads whole.
        { "bytes that are no characters in literals, IRIs and comments, a label that begins with "
          "\"-\", dots that end a name",
          "# \xFF\n<s\xC0\x80> <p> \"\xF5\x80\x80\x80\" , _:-x , :a.. <t> <p> ( ) .",
          "              ^        ^      ^            ^" },
        { "a directive run together with its name, a subject that is a word, graphs as TriG has them",
          "@prefixex: <e:> . w <p> ( ) . GRAPH <g> { ex:w <p> ( ) } <h> { ex:s a <o> . }",
          "                        ^                          ^                  ^" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TurtleFollower follower;
        EXPECT_EQ (markSteps (follower, c.text), c.marks);
        EXPECT_EQ (follower.isLost(), c.marks.find ('x') != std::string::npos);
    }
}

TEST (TurtleFollower, IsLostWhereTheReaderRefusesOrReadsOtherwise)
{
    const struct
    {
        const char* what;
        std::string text;
        std::size_t lostAt;
    } cases[] = {
        { "a language after a space, outside a collection", "<s> <p> \"x\" @en .", 12 },
        { "a character no name holds", "<s> <p> :caf\xC3\x97 .", 13 },
        { "a byte that begins no character, in a literal", "<s> <p> \"\xFF\" .", 9 },
        { "a character that begins no name, after true", "<s> <p> ( true\xC2\xB7 ) .", 15 },
        { "a space in an IRI", "<urn:a b> <p> <o> .", 6 },
        { "an escape no literal has", "<s> <p> \"a\\qb\" .", 11 },
        { "a graph", "{ <s> <p> <o> }", 0 },
        { "a decimal with two dots", "<s> <p> 1.5.5 .", 12 },
        { "after an object that begins with a byte that begins no term", "<s> <p> ; .", 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TurtleFollower follower;
        const auto marks = markSteps (follower, c.text);
        EXPECT_EQ (marks.size(), c.lostAt + 1) << marks;
        EXPECT_TRUE (follower.isLost());
    }

    // Lost, it takes the next statement once started again between statements, which is never
    // the text's start: a byte-order mark stands only there (passed over), elsewhere it is a
    // letter, here of a subject's word.
    const std::string markFirst = "\xEF\xBB\xBF<t> <q> ;";
    TurtleFollower follower;
    markSteps (follower, "<s> <p> \"\xFF\" .");
    EXPECT_EQ (follower.take (' '), Step::lost);
    follower.restartBetweenStatements();
    EXPECT_EQ (markSteps (follower, "<t> <q> ;"), "        ^");
    follower.restartBetweenStatements();
    EXPECT_EQ (markSteps (follower, markFirst), "       ^");

    TurtleFollower atTheStart;
    EXPECT_EQ (markSteps (atTheStart, markFirst), "           ^");
}

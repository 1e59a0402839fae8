// The check a manifest passes before the Turtle reader is handed it: an object that begins with a
// byte that begins no term is found, wherever the reader would meet it (after a verb, after a
// comma, in a collection, in brackets, after a comment, in a later statement, where the follower
// knows the text and where it does not), and the same byte where the reader passes it by (in an
// IRI, a literal, a comment, an escape, a language or datatype) is not; statements nested deeper
// than the reader's stack takes are refused; a text the follower knows costs no second reading,
// however long its statements.

#include "rack/scanner/TurtleObjectStarts.h"
#include "rack/scanner/Lv2Manifest.h"

#include <gtest/gtest.h>

namespace
{
using TurtleObjectStarts::Verdict;

constexpr const char* prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix : <urn:x:> .\n";

std::string repeated (const std::string& text, std::size_t times)
{
    std::string all;

    for (std::size_t i = 0; i < times; ++i)
        all += text;

    return all;
}
} // namespace

TEST (TurtleObjectStarts, FindsAnObjectThatBeginsWithNoTermWhereverTheReaderMeetsIt)
{
    // Turtle the reader reads whole, with bytes that begin no term where it passes them by.
    const auto passedBy = std::string (prefixes)
                          + "<urn:a/;,]@> <urn:b?x=1&y=2> \"a ; b\" , '''c ] @''' , \"\"\"d\n;\"\"\" ; # ;,]\n"
                            "  :p :a\\;b , ( <urn:c> [ :q -1.5e3 ] ) , true , _:b1 , [] ;\n"
                            "  :p%20q ( \"0\"^^<urn:int> \"a\"@en :a%20 :a\\-b _:b \"x\"^^:i ) .";
    ASSERT_EQ (Lv2Manifest::findTextProblem (passedBy, juce::File ("/nowhere/Checked.lv2")), "");

    const struct
    {
        const char* what;
        std::string text;
        Verdict verdict;
        std::size_t line, column; // of the byte found
    } cases[] = {
        { "an object left out before a semicolon", "<urn:a> <urn:b> ;\n", Verdict::objectWithoutTerm, 1, 17 },
        { "after the verb a", "<urn:a> a!", Verdict::objectWithoutTerm, 1, 10 },
        { "after a comma", "<urn:a> <urn:b> <urn:c> , ;", Verdict::objectWithoutTerm, 1, 27 },
        { "in a collection", "<urn:a> <urn:b> ( <urn:c> $ ) .", Verdict::objectWithoutTerm, 1, 27 },
        { "in brackets", "<urn:a> <urn:b> [ <urn:c> ] .", Verdict::objectWithoutTerm, 1, 27 },
        { "after a comment", "<urn:a> <urn:b> # ; in a comment\n  = .", Verdict::objectWithoutTerm, 2, 3 },
        { "a control byte", "<urn:a> <urn:b> \x01 .", Verdict::objectWithoutTerm, 1, 17 },
        { "in a later statement, after a prefixed name", std::string (prefixes) + ":s :p :o .\n:s lv2:binary @en .",
          Verdict::objectWithoutTerm, 4, 15 },
        { "a statement that begins with a character of several bytes",
          "<urn:a> <urn:b> <urn:c> .\n\xEF\xA4\x80:x <urn:p> ;", Verdict::objectWithoutTerm, 2, 15 },
        { "after a byte-order mark", "\xEF\xBB\xBF<urn:a> <urn:b> >", Verdict::objectWithoutTerm, 1, 20 },
        // Four bytes the term before may take as its own, where it does not.
        { "a datatype after a space", "( \"0\" ^^<urn:int> ) <urn:p> <urn:o> .", Verdict::objectWithoutTerm, 1, 7 },
        { "a language after an IRI", "( <urn:a> @en ) <urn:p> <urn:o> .", Verdict::objectWithoutTerm, 1, 11 },
        { "an escape after a blank node", "( _:b%20 ) <urn:p> <urn:o> .", Verdict::objectWithoutTerm, 1, 6 },
        { "an escape after the verb a", "<urn:s> a\\- .", Verdict::objectWithoutTerm, 1, 10 },
        { "a blank node B1 after b1, which only a reader that met b1 refuses",
          "_:b1 <urn:p> <urn:o> .\n[ <urn:p> _:B1 ] <urn:q> <urn:r> .", Verdict::blankNodeClash, 2, 15 },
        { "a NUL byte, after which a file's reader goes on",
          std::string ("<urn:a> <urn:b> <urn:c> .\0<urn:a> <urn:b> ;", 43), Verdict::holdsNul, 1, 26 },
        // Past a fault the reader goes on from (a blank node without its colon), the follower is
        // lost and the reader says where objects begin.
        { "past a fault the reader goes on from", "<urn:a> <urn:b> ( true_x ; ) .", Verdict::objectWithoutTerm, 1, 26 },
        // A name's escape with a byte that is no character: the reader goes on past it (with a
        // collection's next item at the "%"), the follower is lost from there.
        { "after a byte that is no character in a name", "@prefix ex: <e:> .\n( ex:s ex:\x9F%41 ) <urn:p> <urn:o> .",
          Verdict::objectWithoutTerm, 2, 12 },
        { "more blank nodes and collections open than the reader's stack takes",
          "<urn:a> <urn:b> " + std::string (TurtleObjectStarts::maxDepth, '(') + "[ <urn:p> <urn:o> ]",
          Verdict::tooDeep, 1, 17 + TurtleObjectStarts::maxDepth },

        { "the same bytes in IRIs, literals, comments and escapes", passedBy, Verdict::clean, 0, 0 },
        { "escaped names and empty literals with a language or datatype in a collection",
          std::string (prefixes) + ":s :p ( :a\\~b :a\\,b :a\\;b :a\\!b \"\"@en ''^^:t \"\"\"\"\"\"@en-US ) .",
          Verdict::clean, 0, 0 },
        { "as many open as may be",
          "<urn:a> <urn:b> " + repeated ("[ <urn:p> ", TurtleObjectStarts::maxDepth - 1) + "( )"
              + repeated (" ]", TurtleObjectStarts::maxDepth - 1) + " .",
          Verdict::clean, 0, 0 },
        { "an object of the empty prefix", std::string (prefixes) + "<urn:a> a :Plugin .", Verdict::clean, 0, 0 },
        { "no Turtle, but no object begins wrong", "<urn:a> ; <urn:b> .", Verdict::clean, 0, 0 },
        { "an empty text", "", Verdict::clean, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto found = TurtleObjectStarts::check (c.text);
        EXPECT_EQ (found.verdict, c.verdict) << TurtleObjectStarts::describe (found, c.text);
        EXPECT_EQ (found.line, c.line);
        EXPECT_EQ (found.column, c.column);
    }

    const std::string missing = "<urn:a> <urn:b> ;";
    EXPECT_EQ (TurtleObjectStarts::describe (TurtleObjectStarts::check (missing), missing),
               "line 1, column 17: an object begins with ';', which begins no term");
    const std::string control = "<urn:a> <urn:b> \x7f";
    EXPECT_EQ (TurtleObjectStarts::describe (TurtleObjectStarts::check (control), control),
               "line 1, column 17: an object begins with the byte 0x7F, which begins no term");
}

TEST (TurtleObjectStarts, ATextTheFollowerKnowsCostsNoSecondReadingHoweverLongItsStatements)
{
    // One statement of 40 000 bytes that begin no term, and a few between its terms: where the
    // follower knows the text, none of them is asked about.
    const auto longLiteral =
        "<urn:a> <urn:b> \"" + std::string (40000, ';') + "\" ; <urn:c> ( [ <urn:d> <urn:e> ; ] ) , <urn:f> .";
    const auto checked = TurtleObjectStarts::check (longLiteral);
    EXPECT_EQ (checked.verdict, Verdict::clean);
    EXPECT_EQ (checked.spent, 0u);
}

TEST (TurtleObjectStarts, StopsWhenItsReadingsWouldOutgrowTheText)
{
    // Where the follower is lost (past a fault the reader goes on from), one statement of many
    // bytes that begin no term costs a reading of the statement for each: beyond the budget the
    // check gives up rather than read on.
    const auto longLiteral = "<urn:a> <urn:b> ( true_x \"" + std::string (8000, ';') + "\" ) .";
    EXPECT_EQ (TurtleObjectStarts::check (longLiteral).verdict, Verdict::overBudget);

    // The same bytes spread over short statements stay within it.
    std::string statements;

    for (int i = 0; i < 200; ++i)
        statements += "<urn:a> <urn:b> ( true_x \"" + std::string (20, ';') + "\" ) .\n";

    const auto checked = TurtleObjectStarts::check (statements);
    EXPECT_EQ (checked.verdict, Verdict::clean);
    EXPECT_GT (checked.spent, 0u);
}

// The help page table: exactly the ids 0 to 89, each record's id its key, the titles the pages are
// known by (shared ones included), the limits of titles and texts, the links to the maker's pages,
// and the placeholders filled with the edition's words, matching with case.

#include "ui/toolkit/HelpPage.h"
#include "ui/toolkit/MakerWebsite.h"

#include <gtest/gtest.h>

namespace
{
// Checks the help page table as data, and the filling of placeholders in its titles and texts. The
// tests read the table through getHelpPages and change nothing; these two constant word sets, one
// for a bass and one for a guitar edition, serve the placeholder test. Failures inside the loops
// over the table name the page id, so a bad record can be found from the output.
const HelpWords bassWords { "Dunmerro", "Bass" };
const HelpWords guitarWords { "Corvella", "Guitar" };
} // namespace

TEST (HelpPageTest, TheTableHoldsNinetyPagesEachUnderItsOwnId)
{
    const auto& pages = getHelpPages();
    // The keys are unique and sorted, so this size together with a first key of 0 and a last of
    // numHelpPages - 1 leaves no room for a gap. A wrong size stops the test before the ends are
    // read.
    ASSERT_EQ ((int) pages.size(), numHelpPages);
    EXPECT_EQ (pages.begin()->first, 0);
    EXPECT_EQ (pages.rbegin()->first, numHelpPages - 1);

    for (const auto& [id, page] : pages)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (page.id, id);
        EXPECT_FALSE (page.title.isEmpty());
        EXPECT_FALSE (page.text.isEmpty());
        EXPECT_LE (page.title.length(), 41);
        EXPECT_LE (page.text.length(), 1600);
    }

    // A default record carries the id one past the last page, which can't be mistaken for a real
    // key.
    EXPECT_EQ (HelpPage().id, numHelpPages) << "a record not yet filled";
}

TEST (HelpPageTest, PagesCarryTheTitlesTheyAreKnownBy)
{
    const struct
    {
        std::vector<int> ids;
        const char* title;
    } cases[] = {
        { { 0, 1 }, "Introduction" },
        { { 5 }, "Using with Ardour (or other DAWs)" },
        { { 6, 7, 8 }, "Tracking Issues" },
        { { 9 }, "About Corvella & Dunmerro" },
        { { 36, 37 }, "Patch" },
        { { 52 }, "Not used" },
        { { 53, 54 }, "MIDI Output" },
        { { 55, 82 }, "Panic" },
        { { 60, 63 }, "Effects" },
        { { 61, 71, 73 }, "Cabinet" },
        { { 76 }, "Plugin Categories" },
        { { 89 }, "Keyboard" },
    };

    const auto& pages = getHelpPages();

    for (const auto& c : cases)
        for (const int id : c.ids)
            EXPECT_EQ (pages.at (id).title, c.title) << "page " << id;

    EXPECT_TRUE (pages.at (52).text.contains ("not used"));
}

TEST (HelpPageTest, LinksToTheMakersPagesEndTheirTexts)
{
    const struct
    {
        int id;
        const char* ending;
    } cases[] = {
        { 4, "/daw" }, { 16, "/daw" }, { 18, "/plugins" }, { 76, "/plugins" }, { 9, "" },
    };

    for (const auto& c : cases)
    {
        const auto& text = getHelpPages().at (c.id).text;
        // The link must be the very last characters of the text; even a full stop after it fails
        // here.
        EXPECT_TRUE (text.endsWith (makerWebHost + c.ending)) << "page " << c.id;
    }
}

TEST (HelpPageTest, TextsSpeakOfLinuxFormatsAndHosts)
{
    for (const auto& [id, page] : getHelpPages())
    {
        SCOPED_TRACE (id);
        const auto all = page.title + " " + page.text;

        // The search matches case and looks inside words. The blanks and the comma around VST let
        // "VST3" pass, and the blank after "Mac" lets a longer word such as "Machine" pass.
        for (const auto* word : { "AU", "AudioUnit", "GarageBand", "Logic", "macOS", "Mac ", " VST ", "VST," })
            EXPECT_FALSE (all.contains (word)) << word;
    }
}

TEST (HelpPageTest, PlaceholdersTakeTheEditionsWordsMatchingWithCase)
{
    const auto& pages = getHelpPages();
    // The two titles differ in the case of their placeholder. For the bass edition that changes
    // the word itself, "Bass" against "bass guitar", so the lower-case form is more than the other
    // one in small letters.
    EXPECT_EQ (bassWords.substitute (pages.at (58).title), "Bass/Amp");
    EXPECT_EQ (bassWords.substitute (pages.at (59).title), "bass guitar/Amp");
    EXPECT_EQ (guitarWords.substitute (pages.at (58).title), "Guitar/Amp");
    EXPECT_EQ (guitarWords.substitute (pages.at (59).title), "guitar/Amp");

    const struct
    {
        const char* text;
        const char* bass;
    } cases[] = {
        { "no placeholder here", "no placeholder here" },
        { "%product% and %product%", "Dunmerro and Dunmerro" },
        { "%instrument%, %Instrument%, %instrument%", "bass guitar, Bass, bass guitar" },
        { "%INSTRUMENT% %Product%", "%INSTRUMENT% %Product%" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bassWords.substitute (c.text), c.bass) << c.text;

    for (const auto& [id, page] : pages)
        for (const auto& words : { bassWords, guitarWords })
        {
            const auto filled = words.substitute (page.title) + words.substitute (page.text);
            // A placeholder in the wrong case stays as it is and is caught by its percent sign.
            // For the same reason no title or text may use a plain percent sign, as in "50%".
            EXPECT_FALSE (filled.contains ("%")) << "page " << id;
        }
}

// Which addresses the update check trusts: the loopback override's form, a new version's server
// and a sample bank's download address, each against the allow-list of the endpoints in use.

#include "online/UpdateEndpoints.h"

#include <gtest/gtest.h>

TEST (UpdateEndpoints, TheMakersVersionFileIsTheDefaultAndTheOverrideTakesOnlyALoopbackAddress)
{
    EXPECT_EQ (UpdateEndpoints::maker().getVersionFileUrl(), "http://www.pelvanore.com/downloads/updateinfo.json");
    EXPECT_FALSE (UpdateEndpoints::maker().isLoopbackOverride());

    // Ports run from 1 to 65535, so 0 and 65536 are the first values refused at either end, and a
    // missing port is refused too. In the row with "@", the part that looks like the loopback
    // address is only user information and the host is what follows.
    const struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        { "http://127.0.0.1:8080/", true },     { "http://127.0.0.1:8080", true },
        { "http://127.0.0.1:65535/", true },    { "http://127.0.0.1:0/", false },
        { "http://127.0.0.1:65536/", false },   { "http://127.0.0.1/", false },
        { "http://127.0.0.1:80/x", false },     { "http://127.0.0.1:80@evil.example/", false },
        { "https://127.0.0.1:8080/", false },   { "http://localhost:8080/", false },
        { "http://www.pelvanore.com/", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Filled in by forLoopback() and looked at only when that returns true.
        UpdateEndpoints endpoints;
        EXPECT_EQ (UpdateEndpoints::forLoopback (c.address, endpoints), c.accepted);

        if (c.accepted)
        {
            EXPECT_TRUE (endpoints.isLoopbackOverride());
            EXPECT_TRUE (endpoints.getVersionFileUrl().startsWith ("http://127.0.0.1:"));
            // The override replaces only the host and port; the path of the version file stays the
            // same, with or without a slash at the end of the address.
            EXPECT_TRUE (endpoints.getVersionFileUrl().endsWith ("/downloads/updateinfo.json"));
        }
    }
}

// The maker's endpoints and the loopback override each accept their own host and refuse the
// other's, so turning the override on also shuts out the default server.
TEST (UpdateEndpoints, ANewVersionsServerMustBeABareAllowedHost)
{
    UpdateEndpoints loopback;
    ASSERT_TRUE (UpdateEndpoints::forLoopback ("http://127.0.0.1:4321/", loopback));
    const auto maker = UpdateEndpoints::maker();

    // The server must be a host with at most a port, compared without regard to case. A scheme, a
    // path, a user part, a colon with no port or a port out of range is refused, and the loopback
    // port must be the very one given: 4322 or no port does not pass for 4321.
    const struct
    {
        const char* server;
        bool byMaker, byLoopback;
    } cases[] = {
        { "www.pelvanore.com", true, false },
        { "WWW.Pelvanore.com", true, false },
        { "127.0.0.1:4321", false, true },
        { "127.0.0.1:4322", false, false },
        { "127.0.0.1", false, false },
        { "evil.example", false, false },
        { "http://www.pelvanore.com", false, false },
        { "www.pelvanore.com/x", false, false },
        { "www.pelvanore.com:", false, false },
        { "www.pelvanore.com:99999", false, false },
        { "user@www.pelvanore.com", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.server);
        EXPECT_EQ (maker.acceptsServer (c.server), c.byMaker);
        EXPECT_EQ (loopback.acceptsServer (c.server), c.byLoopback);
    }
}

// Checks the host first and then the last part of the path, which later serves as the bank's name.
TEST (UpdateEndpoints, ABankDownloadMustNameAnAllowedHostAndABankArchive)
{
    UpdateEndpoints loopback;
    ASSERT_TRUE (UpdateEndpoints::forLoopback ("http://127.0.0.1:4321/", loopback));

    // The extension may be in either case, and spaces, "_" and "-" are allowed in the name. Taking
    // ".zip" off "..zip" leaves "." and off "...zip" leaves "..", which are directories and not
    // names. An encoded slash, a backslash or a query is refused as well.
    const struct
    {
        const char* url;
        bool accepted;
    } cases[] = {
        { "http://127.0.0.1:4321/banks/Strings.zip", true },
        { "http://127.0.0.1:4321/banks/Strings.ZIP", true },
        { "http://127.0.0.1:4321/Strings.zip", true },
        { "http://127.0.0.1:4321/banks/Grand Piano_2-b.zip", true },
        { "http://127.0.0.1:4321/banks/.zip", false },
        { "http://127.0.0.1:4321/banks/..zip", false },
        { "http://127.0.0.1:4321/banks/...zip", false },
        { "http://127.0.0.1:4321/banks/.hidden.zip", false },
        { "http://127.0.0.1:4321/banks/Strings.tar", false },
        { "http://127.0.0.1:4321/banks/Strings", false },
        { "http://127.0.0.1:4321/banks/Str%2Fings.zip", false },
        { "http://127.0.0.1:4321/banks/Strings.zip?x=1", false },
        { "http://127.0.0.1:4321/banks/a\\..\\Strings.zip", false },
        { "http://127.0.0.1:4322/banks/Strings.zip", false },
        { "http://evil.example/banks/Strings.zip", false },
        { "https://127.0.0.1:4321/banks/Strings.zip", false },
        { "http://127.0.0.1:4321", false },
        { "file:///tmp/Strings.zip", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (loopback.acceptsBankDownload (c.url), c.accepted);
    }

    // A name of exactly the longest length is valid and one more character is not.
    const juce::String longName = juce::String::repeatedString ("a", UpdateEndpoints::maxBankNameLength);
    EXPECT_TRUE (UpdateEndpoints::isValidBankName (longName));
    EXPECT_FALSE (UpdateEndpoints::isValidBankName (longName + "a"));
}

// fileNameOf() gives what follows the last slash, or the whole text if there is none. bankNameOf()
// takes off only a final ".zip" in either case, so "Strings.v2.zip" keeps its ".v2" and a name
// without the extension is unchanged.
TEST (UpdateEndpoints, NamesABankByItsArchivesFileName)
{
    EXPECT_EQ (UpdateEndpoints::fileNameOf ("banks/Strings.zip"), "Strings.zip");
    EXPECT_EQ (UpdateEndpoints::fileNameOf ("Strings.zip"), "Strings.zip");
    EXPECT_EQ (UpdateEndpoints::bankNameOf ("Strings.ZIP"), "Strings");
    EXPECT_EQ (UpdateEndpoints::bankNameOf ("Strings.v2.zip"), "Strings.v2");
    EXPECT_EQ (UpdateEndpoints::bankNameOf ("Strings"), "Strings");
    // Nothing is left of the name, which fits the refusal of "/banks/.zip" as a download above.
    EXPECT_EQ (UpdateEndpoints::bankNameOf (".zip"), "");
}

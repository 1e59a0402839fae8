// The download client against the loopback server: hello and its key checks, renew with its
// encrypted body, tickets and user requests, the listeners' order and the client id.

#include "online/ClientPseudonym.h"
#include "online/TarvexClientFixture.h"

#include <regex>

using fixtures::LoopbackServer;
using fixtures::TarvexClientTest;

// fetchServerKey() returns true only when the first listener call after sendHello() is "hello 1".
// By then the client is idle and the server has logged the request, so both sides can be compared.
TEST_F (TarvexClientTest, AskingForTheServerKeyPostsHelloWithoutABody)
{
    EXPECT_FALSE (client->hasServerKey());
    // An ASSERT, because the key bytes and the request record below mean nothing if the hello
    // failed.
    ASSERT_TRUE (fetchServerKey());

    // The client keeps the key as text. The fixture decodes it with
    // MemoryBlock::fromBase64Encoding, which reads JUCE's own length-prefixed form rather than
    // standard Base64.
    const auto key = serverKeyBytes();
    EXPECT_EQ (key, juce::MemoryBlock (server.getPublicKey().data(), server.getPublicKey().size()));

    const auto requests = server.getRequests();
    // Guards the requests[0] accesses below, which would be out of range if nothing had arrived.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].path, "/hello");
    // The length header must be present even though there is no body: at() throws if it is
    // missing. The record is looked up by the lower-case header name.
    EXPECT_EQ (requests[0].headers.at ("content-length"), "0");
    EXPECT_TRUE (requests[0].body.empty());
}

// A good key is fetched first, so that a refused reply can be seen to leave something in place.
// With no earlier key, the test could not tell a kept key from one that was never set.
TEST_F (TarvexClientTest, HelloRepliesThatAreNotAValidKeyLeaveTheEarlierKey)
{
    ASSERT_TRUE (fetchServerKey());
    const auto goodKey = client->getServerKey();

    // The first two rows sit one byte either side of 32. The next three are refused for their
    // content, and the last two for a reply that is too long or has nothing in it.
    const std::pair<const char*, LoopbackServer::HelloReply> replies[] = {
        { "31 bytes", LoopbackServer::HelloReply::shortKey },
        { "33 bytes", LoopbackServer::HelloReply::longKey },
        { "y = 1", LoopbackServer::HelloReply::yOneKey },
        { "all zeros", LoopbackServer::HelloReply::allZeroKey },
        { "non-canonical", LoopbackServer::HelloReply::nonCanonical },
        { "over the cap", LoopbackServer::HelloReply::oversized },
        { "empty", LoopbackServer::HelloReply::empty },
    };

    for (const auto& [name, reply] : replies)
    {
        SCOPED_TRACE (name);
        server.setHelloReply (reply);
        // The count before the request is also the index its call will get. waitForReply (before)
        // returns true only once the size is above it, so calls[before] then exists and belongs to
        // this reply.
        const auto before = listener.calls.size();
        client->sendHello();
        ASSERT_TRUE (waitForReply (before));
        EXPECT_EQ (listener.calls[before], "hello 0");
        EXPECT_EQ (client->getServerKey(), goodKey);
    }

    // The log gathers lines over the whole loop, so this needs at least one refusal to have been
    // logged, not one for each row.
    EXPECT_TRUE (logLines.joinIntoString ("\n").contains ("refused the server's key"));
}

// The limit is tested from both sides: "M00-00-00-0" has 11 characters and becomes "none", while
// "M00-00-00-00" has 12 and is kept.
TEST_F (TarvexClientTest, ClientIdsShorterThanTwelveCharactersBecomeNone)
{
    const struct
    {
        juce::String id;
        bool kept;
    } cases[] = { { "", false }, { "M00-00-00-0", false }, { "M00-00-00-00", true }, { machineIdentifier, true } };

    // M with two hex digits, then five groups of a hyphen and two digits, 18 characters in all.
    // regex_match must cover the whole string, so text before or after that shape fails.
    const std::regex pseudonymShape ("M[0-9a-f]{2}(-[0-9a-f]{2}){5}");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id.toStdString());
        // Built directly rather than through makeClient(), since only its id is read: it needs no
        // listener and sends no request.
        const TarvexClient other (server.getBaseUrl(), c.id);

        if (! c.kept)
        {
            EXPECT_EQ (other.getClientId(), "none");
            continue;
        }

        // Kept as a stable pseudonym of the identifier's shape, never the identifier itself.
        EXPECT_TRUE (std::regex_match (other.getClientId().toStdString(), pseudonymShape));
        // This matters most for the machineIdentifier row. That id already has the pseudonym's
        // shape, so passing it through unchanged would satisfy the regex above.
        EXPECT_NE (other.getClientId(), c.id);
        EXPECT_EQ (other.getClientId(), makeClientPseudonym (c.id));
    }

    // Two identifiers that differ in the last digit alone must still give different pseudonyms, or
    // two machines would share one id.
    EXPECT_NE (makeClientPseudonym ("M00-1b-0a-ff-5c-07"), makeClientPseudonym ("M00-1b-0a-ff-5c-08"));
}

// Follows one renew from the address as typed to the text the server recovered, and then checks
// what the client changed on its own side.
TEST_F (TarvexClientTest, RenewSendsTheEncryptedAddressAndReplacesTheKeys)
{
    ASSERT_TRUE (fetchServerKey());
    // Plain auto makes a copy, so the comparisons at the end are against the values from before
    // the renew even if the getter returns a reference.
    const auto oldPublicKey = client->getPublicKey();
    const auto oldCipherMaterial = client->getCipherMaterial();

    const auto before = listener.calls.size();
    // The spaces around the address are trimmed before sending: the server's text below has the
    // address directly after "email=".
    ASSERT_EQ (client->sendRenew ("  buyer@example.com "), TarvexClient::RenewStart::sent);
    ASSERT_TRUE (waitForReply (before));
    EXPECT_EQ (listener.calls[before], "renew 1");

    const auto records = server.getRenewRecords();
    ASSERT_EQ (records.size(), 1u);
    EXPECT_TRUE (records[0].sound);
    EXPECT_EQ (records[0].text,
               ("email=buyer@example.com&id=" + makeClientPseudonym (machineIdentifier)).toStdString());
    // The id field carries the pseudonym. The raw machine identifier must not appear even inside
    // the encrypted text.
    EXPECT_EQ (juce::String (records[0].text).contains (machineIdentifier), false);

    // An accepted renew replaces both the public key and the cipher material, so a value read
    // earlier no longer matches the client's state.
    EXPECT_NE (client->getPublicKey(), oldPublicKey);
    EXPECT_NE (client->getCipherMaterial(), oldCipherMaterial);

    // Neither the address nor the id reaches the log.
    EXPECT_FALSE (logLines.joinIntoString ("\n").contains ("buyer"));
}

// The outcome rests on the reply's length: 3 bytes is accepted, while 2, 4 and 0 are reported as
// "renew 0" and not as a missing response.
TEST_F (TarvexClientTest, RenewAcceptanceIsAReplyOfExactlyThreeBytes)
{
    // One hello serves all four renews: sendRenew() still returns sent after an accepted reply and
    // after refused ones.
    ASSERT_TRUE (fetchServerKey());

    for (const auto& [bytes, expected] :
         { std::pair { 3, "renew 1" }, { 2, "renew 0" }, { 4, "renew 0" }, { 0, "renew 0" } })
    {
        SCOPED_TRACE (bytes);
        server.setRenewReplyBytes (bytes);
        const auto before = listener.calls.size();
        ASSERT_EQ (client->sendRenew ("a@b.c"), TarvexClient::RenewStart::sent);
        ASSERT_TRUE (waitForReply (before));
        EXPECT_EQ (listener.calls[before], expected);
    }
}

TEST_F (TarvexClientTest, RenewTextsPadToWholeBlocksOnTheWire)
{
    // With the id "none", T = "email=" + E + "&id=none" is 14 bytes longer than E.
    client = makeClient (server.getBaseUrl(), "short");
    // The client made above replaces the one from SetUp() and starts without a server key, so it
    // needs a hello of its own. Its id "short" has 5 characters, under the minimum of 12, which is
    // why it becomes "none".
    ASSERT_TRUE (fetchServerKey());

    // Blocks are 16 bytes and padding is added even to a full block. An address of 17 gives T =
    // 31, padded by one byte to 32; an address of 18 gives T = 32, which takes a whole extra block
    // to 48. Those 16 extra bytes make the body text 21 characters longer, 110 against 89.
    const struct
    {
        int addressBytes, plaintextBytes, bodyTextBytes;
    } cases[] = { { 17, 32, 89 }, { 18, 48, 110 } }; // T of 31 and 32 bytes

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.addressBytes);
        // "@b.c" is 4 characters, so c.addressBytes - 4 letters bring the address to the wanted
        // length: 13 letters for 17.
        const auto address = juce::String::repeatedString ("u", c.addressBytes - 4) + "@b.c";
        const auto before = listener.calls.size();
        ASSERT_EQ (client->sendRenew (address), TarvexClient::RenewStart::sent);
        ASSERT_TRUE (waitForReply (before));

        // The server keeps the records of earlier rounds, so the newest is at the back. It is
        // copied, which keeps it valid after this statement.
        const auto record = server.getRenewRecords().back();
        EXPECT_TRUE (record.sound);
        EXPECT_EQ ((int) record.text.size(), c.addressBytes + 14);
        EXPECT_EQ ((int) record.plaintextBytes, c.plaintextBytes);
        EXPECT_EQ ((int) record.bodyTextBytes, c.bodyTextBytes);
    }
}

// Goes through the refusals in turn: no key yet, a bad address while idle, then a good address
// while a hello is running. The request count shows that none of them reached the server.
TEST_F (TarvexClientTest, RenewIsNotSentWithoutAKeyWhileBusyOrForAnAddressThatInjectsAField)
{
    // The address is valid here, so the missing key is the only reason left for the refusal.
    EXPECT_EQ (client->sendRenew ("a@b.c"), TarvexClient::RenewStart::noServerKey);
    ASSERT_TRUE (fetchServerKey());
    // Counted after the hello that fetched the key, so the only request expected on top of it is
    // the stalled hello further down.
    const auto requestsBefore = server.getRequestCount();
    const auto keyBefore = client->getPublicKey();

    // The address goes into "email=...&id=..." text, so an "&" in it could add a second id or
    // email field. The other rows are an empty address, one without "@" and one with a space
    // inside.
    for (const auto* address : { "a@b.c&id=M00-00-00-00-00-00", "a@b.c&email=x@y.z", "", "no-at-sign", "a b@c.d" })
    {
        SCOPED_TRACE (address);
        EXPECT_EQ (client->sendRenew (address), TarvexClient::RenewStart::invalidAddress);
        EXPECT_TRUE (client->isIdle());
    }

    EXPECT_EQ (client->getPublicKey(), keyBefore) << "a refused address makes no keys";

    // The stall keeps the second hello open long enough for sendRenew() to find the client busy.
    // It is set only now, because the first hello had to succeed.
    server.setBehaviour (LoopbackServer::Behaviour::stall, 300);
    client->sendHello();
    EXPECT_EQ (client->sendRenew ("a@b.c"), TarvexClient::RenewStart::busy);
    // Lets the stalled hello end before the requests are counted and the fixture is torn down.
    ASSERT_TRUE (waitForReply());

    EXPECT_EQ (server.getRequestCount(), requestsBefore + 1) << "only the hello reached the server";
}

// A ticket has 12 or 24 characters, lower-case letters and digits. Anything else is refused inside
// the client: requestUserFile() returns false, no request goes out and no listener is called.
TEST_F (TarvexClientTest, TicketsAreCheckedBeforeAnyRequest)
{
    const juce::String twelve = "abcdefghij12", twentyFour = "abcdefghijklmnopqrstuv09";
    server.addTicket (twelve.toStdString());
    server.addTicket (twentyFour.toStdString());

    // Runs before the first setTicket(), so it covers a client that has no ticket at all.
    EXPECT_FALSE (client->requestUserFile ("hello")) << "no ticket";

    // Each refused row breaks one rule. The last of them has the right length, 9 letters, one
    // accented letter and 2 digits making 12 characters, and fails for the accented letter alone.
    // Its literal is split because a hex escape would otherwise take the digits "12" as part of
    // itself.
    const struct
    {
        juce::String ticket;
        bool sent;
    } cases[] = {
        { "abcdefghij1", false },               // 11 characters
        { "abcdefghijklmnopqrstuvw09", false }, // 25 characters
        { "abcdefghiJ12", false },              // upper case
        { "abcdefghi-12", false },              // hyphen
        { juce::String::fromUTF8 ("abcdefghi\xc3\xa9"
                                  "12"),
          false },
        { twelve, true },
        { twentyFour, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ticket.toStdString());
        const auto requestsBefore = server.getRequestCount();
        const auto before = listener.calls.size();
        client->setTicket (c.ticket);

        EXPECT_EQ (client->requestUserFile ("hello"), c.sent);

        if (! c.sent)
        {
            EXPECT_TRUE (client->isIdle());
            // Gives a late callback or request time to show up. Checked at once, the two counts
            // would be unchanged even if something was on its way.
            fixtures::pumpMessagesFor (150);
            EXPECT_EQ (listener.calls.size(), before) << "no listener is called";
            EXPECT_EQ (server.getRequestCount(), requestsBefore);
            continue;
        }

        ASSERT_TRUE (waitForReply (before));
        // The listener is given the path without its leading slash, then the status and the byte
        // count. The server sees the same path with the slash.
        EXPECT_EQ (listener.calls[before], "data user/" + c.ticket + "/hello 200 2");
        EXPECT_EQ (server.getRequests().back().path, ("/user/" + c.ticket + "/hello").toStdString());
    }
}

// A 202 reply makes the client drop its ticket, and it does so before calling the listeners. The
// hook reads the ticket from inside the call, since checking afterwards would not show the order.
TEST_F (TarvexClientTest, AnUnknownTicketIsClearedBeforeTheListenersHearOfIt)
{
    client->setTicket ("unknown12345");
    // Starts as text that is no ticket, so a hook that never ran cannot be mistaken for a cleared
    // ticket.
    juce::String ticketDuringCall = "not called";
    listener.hook = [&] (const juce::String&) { ticketDuringCall = client->getTicket(); };

    ASSERT_TRUE (client->requestUserFile ("hello"));
    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (listener.calls[0], "data user/unknown12345/hello 202 14");
    EXPECT_EQ (ticketDuringCall, "");
}

// The counterpart of the 202 case: a 203 reply says nothing against the ticket, so the client
// keeps it for another try.
TEST_F (TarvexClientTest, ABusyServerKeepsTheTicket)
{
    server.addTicket ("known1234567");
    server.setBusy (true);
    client->setTicket ("known1234567");

    ASSERT_TRUE (client->requestUserFile ("hello"));
    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (listener.calls[0], "data user/known1234567/hello 203 11");
    EXPECT_EQ (client->getTicket(), "known1234567");
}

// The ticket is part of the request path, so the path cannot be logged as it is. Listeners still
// get the full command; only the log has "[ticket]" in its place.
TEST_F (TarvexClientTest, TheTicketReachesTheLogOnlyRedacted)
{
    server.addTicket ("secret123456");
    server.setUserFile ("app/Dunmerro-1.2.2-Linux.zip", "zip bytes");
    client->setTicket ("secret123456");

    ASSERT_TRUE (client->requestUserFile ("app/Dunmerro-1.2.2-Linux.zip"));
    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (listener.calls[0], "data user/secret123456/app/Dunmerro-1.2.2-Linux.zip 200 9");

    const auto log = logLines.joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("user/[ticket]/app/Dunmerro-1.2.2-Linux.zip")) << log;
    EXPECT_FALSE (log.contains ("secret123456")) << log;
    // Redaction goes by position, not by whether the ticket is well formed: "abc" is too short to
    // be one and has no file after it, yet it is replaced. A command outside user/ is left alone.
    EXPECT_EQ (TarvexClient::redactCommand ("user/abc"), "user/[ticket]");
    EXPECT_EQ (TarvexClient::redactCommand ("hello"), "hello");
}

// Tries each way of sending while a hello is stalled. sendHello() gives no result to check, so the
// server's count of 1 is what shows that the second one did nothing.
TEST_F (TarvexClientTest, ASecondRequestWhileOneRunsDoesNothing)
{
    server.addTicket ("known1234567");
    client->setTicket ("known1234567");
    server.setBehaviour (LoopbackServer::Behaviour::stall, 300);

    client->sendHello();
    ASSERT_FALSE (client->isIdle());
    client->sendHello();
    EXPECT_FALSE (client->requestUserFile ("hello"));
    EXPECT_FALSE (client->sendRequest (juce::URL (server.getBaseUrl() + "/hello"), false));

    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (server.getRequestCount(), 1u);
    EXPECT_EQ (listener.calls, juce::StringArray ("hello 0")) << "the stalled hello closed without a reply";
}

// The fixture's listener was added first, in makeClient(), so it is called last. A listener that
// removes itself during a call must not make the client skip the one after it.
TEST_F (TarvexClientTest, ListenersRunNewestFirstAndMayRemoveThemselves)
{
    fixtures::RecordingListener older, middle;
    client->addListener (&middle);
    client->addListener (&older);  // listener, middle, older: `older` was added last
    // Adding it again must neither call it twice nor move it to the front, and the order checked
    // below would show either.
    client->addListener (&middle); // already there: not added again

    juce::StringArray order;
    listener.hook = [&] (const juce::String&) { order.add ("first-added"); };
    older.hook = [&] (const juce::String&) { order.add ("newest"); };
    middle.hook = [&] (const juce::String&) {
        order.add ("middle");
        client->removeListener (&middle);
    };

    client->sendHello();
    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (order, juce::StringArray ({ "newest", "middle", "first-added" }));

    order.clear();
    client->sendHello();
    // The fixture's listener holds one call from the first hello, so the wait is for a second one.
    ASSERT_TRUE (waitForReply (1));
    EXPECT_EQ (order, juce::StringArray ({ "newest", "first-added" }));
    // `older` is a local and the client lives until TearDown(), so it has to be taken off before
    // it goes out of scope. `middle` has already removed itself.
    client->removeListener (&older);
}

// Works only if the client is idle again by the time it calls its listeners; otherwise
// requestUserFile() would be refused as busy.
TEST_F (TarvexClientTest, AListenerMaySendTheNextRequestFromItsCallback)
{
    server.addTicket ("known1234567");
    client->setTicket ("known1234567");
    bool sentFromCallback = false;

    listener.hook = [&] (const juce::String& call) {
        // The hook also runs for the reply to the second request. Without this test it would send
        // again and again.
        if (call == "hello 1")
            sentFromCallback = client->requestUserFile ("hello");
    };

    client->sendHello();
    // Waits for exactly two calls, because the first alone would also leave the client idle if the
    // request from the callback had been refused.
    ASSERT_TRUE (
        fixtures::pumpMessagesUntil ([&] { return listener.calls.size() == 2 && client->isIdle(); }, replyWaitMs));
    EXPECT_TRUE (sentFromCallback);
    EXPECT_EQ (listener.calls[1], "data user/known1234567/hello 200 2");
}

// A reply is sorted by its command, which is the whole path. With a base path the hello goes out
// as "base/hello", is not recognised as a hello, and its 404 reaches dataReceived() instead of
// helloResult().
TEST_F (TarvexClientTest, ABaseUrlWithAPathMakesEveryReplyAUserReply)
{
    client = makeClient (server.getBaseUrl() + "/base");
    client->sendHello();
    ASSERT_TRUE (waitForReply());
    EXPECT_EQ (listener.calls, juce::StringArray ("data base/hello 404 12"));
    EXPECT_FALSE (client->hasServerKey());
}

// Encrypts with the client's own material, has the server return the result and lets the client
// undo it. The request goes through sendRequest(), whose second argument asks for the decryption.
TEST_F (TarvexClientTest, RepliesAreDecryptedWithTheCipherMaterialWhenAsked)
{
    // 20 bytes: the last block is padded with zeros for the cipher, and the length is kept.
    const std::string plaintext = "sixteen bytes ok+ 20";
    const auto& material = client->getCipherMaterial();
    // The cipher works on whole 16-byte blocks, so the 20 bytes are placed in 32, the rest staying
    // zero.
    std::vector<uint8_t> padded (32, 0), encrypted (32);
    std::copy (plaintext.begin(), plaintext.end(), padded.begin());
    ASSERT_TRUE (
        crypto::aesCbcEncryptBuffer (encrypted.data(), padded.data(), 32, material.data(), material.data() + 16));

    server.addTicket ("known1234567");
    // Only 20 of the 32 encrypted bytes are served, so the second block arrives with 4 of its 16
    // bytes.
    server.setUserFile ("sealed", std::string (encrypted.begin(), encrypted.begin() + 20));
    ASSERT_TRUE (client->sendRequest (juce::URL (server.getBaseUrl() + "/user/known1234567/sealed"), true));
    ASSERT_TRUE (waitForReply());

    ASSERT_EQ (listener.lastData.getSize(), 20u);
    // Only the first block is compared. The second lacks 12 bytes of its ciphertext, so its
    // plaintext cannot be recovered, though its 4 bytes still count in the length.
    EXPECT_EQ (std::string (static_cast<const char*> (listener.lastData.getData()), 16), plaintext.substr (0, 16));
}

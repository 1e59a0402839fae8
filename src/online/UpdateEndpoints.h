#pragma once

// Where the update check goes and which addresses its answers may send the program to. The
// version file lives on the maker's update host; the update file's texts are the server's words,
// so they are trusted only as far as this says: a new version's download server must be a bare
// host (with an optional port) on the allow-list, and a sample bank's download address must be
// "http://" + an allowed host + a path ending in "/" + NAME + ".zip", where NAME is a bank name
// (isValidBankName). Anything else is dropped by whoever reads the message.
//
// Runs against the tests' loopback server replace the maker's host with an override from the
// environment variable overrideVariable, which is honoured only for "http://127.0.0.1:PORT/": the
// version file and the allow-list then name that server alone. An override of any other form
// gives none(): no version file, no allowed host, so no check at all, and never the maker's host. Only with such an override does
// offeredBankVariable name a bank whose download row the main window shows once the check has
// finished (a stand-in until the patch manager offers missing banks itself).
//
// Threads: a plain value; any thread. fromEnvironment() reads the process environment.

#include <juce_core/juce_core.h>

class UpdateEndpoints
{
public:
    /** The maker's update host: the version file's and the downloads' only host. */
    static constexpr const char* makerUpdateHost = "www.pelvanore.com";

    /** "http://127.0.0.1:PORT/": the loopback server that stands in for the maker's host. */
    static constexpr const char* overrideVariable = "PELVANORE_UPDATE_SERVER";

    /** A bank name whose download row the main window offers, with an override only. */
    static constexpr const char* offeredBankVariable = "PELVANORE_OFFER_BANK";

    static constexpr int maxBankNameLength = 64;

    /** The maker's version file, with the maker's host allowed. */
    static UpdateEndpoints maker();

    /** The endpoints of the loopback server at "http://127.0.0.1:PORT" (an optional final "/"),
        PORT 1 to 65535; false, with result untouched, for any other address. */
    static bool forLoopback (const juce::String& baseUrl, UpdateEndpoints& result);

    /** No version file and no allowed host: nothing is checked or downloaded. Counts as a
        loopback override (a test run), so that the program reaches no other host. */
    static UpdateEndpoints none();

    /** maker(), or the override the environment names; an override that is set but refused
        gives none() and puts the reason into problem. */
    static UpdateEndpoints fromEnvironment (juce::String& problem);

    const juce::String& getVersionFileUrl() const noexcept { return versionFileUrl; }

    /** False for none(). */
    bool checksForUpdates() const noexcept { return versionFileUrl.isNotEmpty(); }
    bool isLoopbackOverride() const noexcept { return loopbackOverride; }

    /** The bank to offer (offeredBankVariable), empty without an override. */
    const juce::String& getOfferedBank() const noexcept { return offeredBank; }

    /** A bare host[:port] on the allow-list (a new version's "server" text). */
    bool acceptsServer (const juce::String& server) const;

    /** "http://" + an allowed host[:port] + "/" ... "/" + NAME + ".zip" (any case), without query,
        fragment or user part, NAME passing isValidBankName. */
    bool acceptsBankDownload (const juce::String& url) const;

    /** 1 to maxBankNameLength of [A-Za-z0-9 _.-], not starting with ".". */
    static bool isValidBankName (const juce::String& name);

    /** The last path segment of a download address ("Strings.zip"); the whole text without "/". */
    static juce::String fileNameOf (const juce::String& urlOrPath);

    /** The file name up to its last ".", ignoring case ("Strings" of "Strings.ZIP"); the whole
        name without a ".". */
    static juce::String bankNameOf (const juce::String& fileName);

private:
    juce::String versionFileUrl;
    juce::StringArray allowedHosts; // host[:port], compared ignoring case
    juce::String offeredBank;
    bool loopbackOverride = false;

    static bool isBareHost (const juce::String& hostAndPort);
};

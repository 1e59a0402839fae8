#pragma once

// Reads the maker's update file (a JSON object) into the update messages of one check, in the
// order the main window expects them: the instruments text of every product entry that names
// this product, every sample bank, then exactly one result. The result is the newest version the
// file offers above the running one (UpdateCheckerNewVersionMessage), or "latest" when an entry
// names the product but offers nothing newer, or a failure: "Could not parse version: " + text
// when the entry that decides has a version that is not a.b.c, "Could not fetch information
// about updates from server" when the document is an array or no entry names the product, and
// "The update file cannot be read: " + why when it is not JSON (JsonDocumentReader says why), so
// that every check that finds nothing leaves its line in the log.
//
// The file's keys: "server" (the download server's host), "products" (entries with "name",
// "version", "instruments", "whatsnew" and the Linux download key of LinuxDownloadNames.h) and
// "samplebanks" (entries with "name", "format", "version", "download", "copyright"). Values
// are read as text (a number in decimal, a missing key, null, an object or an array as an empty
// text); a "server" that is not a string counts as empty, and "products", "samplebanks" or
// "whatsnew" that are not arrays, and entries that are not objects, as missing. An entry names
// the product when its "name" is a string equal to the product name, ignoring case.
//
// Ranking: in the bass edition a release outranks every beta (a version whose text holds
// "beta", in any case); with `betasRankedLikeReleases` (the guitar edition) the highest version
// wins either way. Ties keep the earlier entry; a later entry that is not newer than the running
// version, or whose version does not parse, replaces the result found so far.
//
// Threads: a pure function; any thread (the update checker's).

#include "online/UpdateMessage.h"

#include <cstddef>
#include <vector>

class UpdateFileReader
{
public:
    struct Context
    {
        juce::String productName;             // matched against the entries' "name", ignoring case
        int ownVersion = 0;                   // the running version, as parseVersionNumber gives it
        bool betasRankedLikeReleases = false; // true in the guitar edition
    };

    static constexpr const char* noInformationText = "Could not fetch information about updates from server";
    static constexpr const char* unparsableVersionText = "Could not parse version: ";
    static constexpr const char* unreadableText = "The update file cannot be read: ";

    /** The messages the document gives, in order; a failure alone when it is not JSON. */
    static std::vector<UpdateMessage::Ptr> read (const char* data, size_t size, const Context& context);
};

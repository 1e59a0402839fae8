#pragma once

// The one way to list what a user's folder holds (sound banks, cabinets, scripts, modules, plug-in
// caches, plug-in folders). A folder named by a user may be anything: "/", "/proc", a tree of
// links that lead back into itself, a hundred thousand files. The walk is bounded every way:
//
//  - each real folder (device and inode, links followed) is entered once, so a link loop or two
//    links to the same folder list its files once;
//  - /proc, /sys and /dev are never entered (their files never end or never answer);
//  - it goes at most maxDepth folders down, looks at most at maxEntries names in all, and stops
//    once its time budget is spent (measured by the clock in its limits, so tests drive it);
//  - only regular files are listed (after following links): pipes, devices and sockets never
//    reach a reader. A folder whose name matches is listed instead of entered when the request
//    asks for folders (plug-in bundles are folders).
//
// A walk that stopped early keeps what it found and says why in its notes, for the caller's log.
//
// Any thread: a plain function of its arguments.

#include <juce_core/juce_core.h>

#include <functional>

class FolderWalk
{
public:
    enum class Depth
    {
        thisFolder,
        subFolders
    };

    struct Request
    {
        /** One or more patterns separated by ';', matched without regard to letter case. */
        juce::String wildcard { "*" };
        Depth depth = Depth::subFolders;
        bool includeHidden = false;
        /** List folders whose names match (and do not enter them). */
        bool listMatchingFolders = false;
    };

    struct Limits
    {
        int maxDepth = 16;
        int maxEntries = 100000;
        double budgetMilliseconds = 10000.0;
        /** Milliseconds from any fixed point; the system's high-resolution counter when empty. */
        std::function<double()> clock;
    };

    struct Result
    {
        /** In the order walked: each folder's names sorted, a folder's files before its sub-folders'. */
        juce::Array<juce::File> files;
        /** Why the walk left something out ("stopped after 100000 entries", ...); empty when whole. */
        juce::StringArray notes;
    };

    static Result find (const juce::File& root, const Request& request, const Limits& limits);

    /** The same with the default limits. */
    static Result find (const juce::File& root, const Request& request);

    /** Whether a real path is one of the kernel's folders a walk never enters (/proc, /sys, /dev
        and what lies in them). */
    static bool isSystemFolder (const juce::String& realPath);
};

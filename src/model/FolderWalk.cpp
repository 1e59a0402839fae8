#include "model/FolderWalk.h"

#include "model/Utf8Text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
constexpr const char* systemFolders[] = { "/proc", "/sys", "/dev" };

juce::String realPathOfFolder (const juce::String& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
}

/** One walk's state: what it was asked, what it has seen and why it stopped. */
class Walker
{
public:
    Walker (const FolderWalk::Request& r, const FolderWalk::Limits& l)
        : request (r),
          limits (l),
          patterns (juce::StringArray::fromTokens (r.wildcard, ";", {}))
    {
        patterns.trim();
        patterns.removeEmptyStrings();

        if (! limits.clock)
            limits.clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

        deadline = limits.clock() + limits.budgetMilliseconds;
    }

    void walk (const juce::String& folder, int depth)
    {
        struct stat info
        {
        };

        if (::stat (folder.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return;

        if (! visited.insert ({ info.st_dev, info.st_ino }).second)
            return;

        if (FolderWalk::isSystemFolder (realPathOfFolder (folder)))
        {
            result.notes.add ("the system folder " + folder + " is not searched");
            return;
        }

        juce::StringArray names;

        if (! listNames (folder, names))
            return;

        names.sort (false);
        juce::StringArray subFolders;

        for (const auto& name : names)
        {
            const auto path = (folder.endsWith ("/") ? folder : folder + "/") + name;

            if (::stat (path.toRawUTF8(), &info) != 0)
                continue; // a dangling link or a loop of links

            if (S_ISDIR (info.st_mode))
            {
                if (request.listMatchingFolders && matches (name))
                    result.files.add (juce::File (path));
                else if (request.depth == FolderWalk::Depth::subFolders)
                    subFolders.add (path);
            }
            else if (S_ISREG (info.st_mode) && matches (name))
            {
                result.files.add (juce::File (path));
            }
        }

        for (const auto& sub : subFolders)
        {
            if (stopped)
                return;

            if (depth >= limits.maxDepth)
            {
                stop ("folders deeper than " + juce::String (limits.maxDepth) + " levels are not searched");
                return;
            }

            walk (sub, depth + 1);
        }
    }

    FolderWalk::Result result;

private:
    bool listNames (const juce::String& folder, juce::StringArray& names)
    {
        auto* dir = ::opendir (folder.toRawUTF8());

        if (dir == nullptr)
            return false;

        while (auto* entry = ::readdir (dir))
        {
            // A name that is not UTF-8 cannot be held by a text without changing it (JUCE's
            // decoder cuts it short), and the file it names could not be opened again: it is left
            // out, with its bytes in the notes.
            if (! Utf8Text::isWellFormed (entry->d_name, std::strlen (entry->d_name)))
            {
                if ((request.includeHidden || entry->d_name[0] != '.') && matchesBytes (entry->d_name))
                    result.notes.add ("left out " + folder + "/" + Utf8Text::describeBytes (entry->d_name)
                                      + ": its name is not UTF-8");
                continue;
            }

            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

            if (name == "." || name == "..")
                continue;

            if (++entries > limits.maxEntries)
            {
                stop ("the search stopped after " + juce::String (limits.maxEntries) + " entries");
                break;
            }

            if (limits.clock() > deadline)
            {
                stop ("the search stopped when its time ran out");
                break;
            }

            if (request.includeHidden || ! name.startsWithChar ('.'))
                names.add (name);
        }

        ::closedir (dir);
        return true;
    }

    bool matchesBytes (const char* name) const
    {
        for (const auto& pattern : patterns)
            if (::fnmatch (pattern.toRawUTF8(), name, FNM_CASEFOLD) == 0)
                return true;

        return false;
    }

    bool matches (const juce::String& name) const
    {
        for (const auto& pattern : patterns)
            if (::fnmatch (pattern.toRawUTF8(), name.toRawUTF8(), FNM_CASEFOLD) == 0)
                return true;

        return false;
    }

    void stop (const juce::String& why)
    {
        if (! stopped)
            result.notes.add (why);

        stopped = true;
    }

    const FolderWalk::Request& request;
    FolderWalk::Limits limits;
    juce::StringArray patterns;
    double deadline = 0.0;
    std::set<std::pair<dev_t, ino_t>> visited;
    int entries = 0;
    bool stopped = false;
};
} // namespace

bool FolderWalk::isSystemFolder (const juce::String& realPath)
{
    for (const auto* system : systemFolders)
        if (realPath == system || realPath.startsWith (juce::String (system) + "/"))
            return true;

    return false;
}

FolderWalk::Result FolderWalk::find (const juce::File& root, const Request& request, const Limits& limits)
{
    Walker walker (request, limits);

    if (root != juce::File())
        walker.walk (root.getFullPathName(), 0);

    return std::move (walker.result);
}

FolderWalk::Result FolderWalk::find (const juce::File& root, const Request& request)
{
    return find (root, request, Limits());
}

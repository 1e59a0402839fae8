#include "rack/scanner/Lv2BundleLinks.h"

#include "platform/FileLock.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/Lv2Manifest.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace
{
constexpr const char* makingMark = ".making-";
constexpr const char* removingMark = ".removing-";

/** How long a view is waited for while another process removes or makes one of its name. */
constexpr int holdWaitMs = 1000;

/** How often a view is made again when another process removed it before it could be held. */
constexpr int makeAttempts = 4;

/** What a view of the bundle holds: the manifest that declares the wanted plug-ins, and a link to
    each of the bundle's other files and folders (by name). */
struct ViewContent
{
    juce::String manifest;
    juce::StringArray entries;
};

ViewContent readContent (const juce::File& bundle, const juce::StringArray& identifiers)
{
    ViewContent content;
    content.manifest = Lv2Manifest::withPluginsOnly (bundle, identifiers);

    for (const auto& entry :
         bundle.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (entry.getFileName() != Lv2Bundles::manifestName)
            content.entries.add (entry.getFileName());

    content.entries.sort (false);
    return content;
}

/** Where the view lies under root, whether or not it exists: named by the bundle, by the plug-ins
    it shows and by what it holds, so that a view is never changed once made. */
juce::File placeOf (const juce::File& bundle, juce::StringArray identifiers, const ViewContent& content,
                    const juce::File& root)
{
    identifiers.sort (false);
    identifiers.removeDuplicates (false);
    const auto key = bundle.getFullPathName() + "\n" + identifiers.joinIntoString ("\n") + "\n\n" + content.manifest
                     + "\n\n" + content.entries.joinIntoString ("\n");
    return root.getChildFile (juce::String::toHexString (key.hashCode64()));
}

/** The views this process holds, by their folders' paths. */
struct Holds
{
    std::mutex lock;
    std::map<juce::String, std::unique_ptr<FileLock>> byPath;
};

Holds& getHolds()
{
    static Holds holds;
    return holds;
}

/** Holds the view at place (a shared lock on its folder); false when it is gone (another process
    removed it). A file system that takes no locks keeps the view usable, unheld. */
bool hold (const juce::File& place)
{
    auto& holds = getHolds();
    const std::lock_guard<std::mutex> guard (holds.lock);

    if (holds.byPath.count (place.getFullPathName()) > 0)
        return true;

    auto lock = std::make_unique<FileLock> (place, false, FileLock::Kind::shared);

    if (lock->lock (holdWaitMs))
    {
        holds.byPath[place.getFullPathName()] = std::move (lock);
        return true;
    }

    return place.isDirectory() && ! lock->isHeldElsewhere();
}

bool isViewAt (const juce::File& place, const juce::File& bundle)
{
    return Lv2Bundles::isBundle (place.getChildFile (bundle.getFileName()));
}

/** Makes the view in a folder of its own beside the place (held while it is made) and gives it the
    place's name, then holds it; one made meanwhile by another process is taken instead. */
bool makeView (const juce::File& bundle, const ViewContent& content, const juce::File& place)
{
    if (content.manifest.isEmpty() || ! place.getParentDirectory().createDirectory().wasOk())
        return false;

    const auto making = place.getSiblingFile (
        place.getFileName() + makingMark + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto view = making.getChildFile (bundle.getFileName());

    // Held from the start, so that no other process takes it for a maker's leftover.
    bool made = making.createDirectory().wasOk();
    FileLock makingLock (making, false, FileLock::Kind::shared);
    makingLock.tryLock();
    made = made && view.createDirectory().wasOk();

    for (const auto& entry : content.entries)
        if (made)
            made = bundle.getChildFile (entry).createSymbolicLink (view.getChildFile (entry), false);

    made = made && PluginCache::writeTextFile (view.getChildFile (Lv2Bundles::manifestName), content.manifest);
    made = made && making.moveFileTo (place);

    // The folder keeps the making lock under its new name until the view is held by its place.
    const bool held = (made || isViewAt (place, bundle)) && hold (place);

    if (! made)
        making.deleteRecursively (false);

    return held && isViewAt (place, bundle);
}

/** Removes what no process holds under root: views, leftovers of makers that ended and of
    removals that were cut short. A view is first given a name of its own, under the lock that
    says nobody holds it, so that a process that opened it just before takes it for gone. */
void removeUnheldViews (const juce::File& root, const juce::File& keep)
{
    for (const auto& folder :
         root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
    {
        if (folder == keep)
            continue;

        if (folder.getFileName().contains (removingMark))
        {
            folder.deleteRecursively (false);
            continue;
        }

        FileLock unheld (folder, false, FileLock::Kind::exclusive);

        if (! unheld.tryLock())
            continue;

        const auto removing =
            folder.getSiblingFile (folder.getFileName() + removingMark
                                   + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        const bool moved = folder.moveFileTo (removing);
        unheld.unlock();

        if (moved)
            removing.deleteRecursively (false);
    }
}

/** The path a text names, with a view of the bundle under root given as the bundle where it lies;
    empty when it names no view of the bundle. */
juce::String whereItLies (const juce::String& path, const juce::File& bundle, const juce::File& root)
{
    const auto prefix = juce::File::addTrailingSeparator (root.getFullPathName());

    if (! path.startsWith (prefix))
        return {};

    const auto inRoot = path.substring (prefix.length());
    const auto inView = inRoot.fromFirstOccurrenceOf ("/", false, false);
    const auto name = bundle.getFileName();

    if (! inRoot.containsChar ('/') || ! inView.startsWith (name)
        || (inView.length() > name.length() && inView[name.length()] != '/'))
        return {};

    return bundle.getFullPathName() + inView.substring (name.length());
}

/** A URI's path with its escapes ("%20") decoded as the UTF-8 bytes they stand for; every other
    character ('+' too) as it is. */
juce::String decodeEscapes (const juce::String& escaped)
{
    juce::MemoryOutputStream bytes;
    const auto utf8 = escaped.toStdString();

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const int high =
            i + 2 < utf8.size() ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 1]) : -1;
        const int low = high >= 0 ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 2]) : -1;

        if (utf8[i] == '%' && high >= 0 && low >= 0)
        {
            bytes.writeByte ((char) (high * 16 + low));
            i += 2;
        }
        else
        {
            bytes.writeByte (utf8[i]);
        }
    }

    return bytes.toUTF8();
}

/** The text with each file URI that names the bundle or a view of it given as a plain path. */
juce::String withFileUrisAsPaths (const juce::String& text, const juce::File& bundle, const juce::File& root)
{
    static constexpr const char* scheme = "file://";
    static constexpr const char* uriEnds = " \t\r\n<>\"'`";
    juce::String result;
    int from = 0;

    for (int at = text.indexOf (scheme); at >= 0; at = text.indexOf (from, scheme))
    {
        int end = at + (int) std::strlen (scheme);

        while (end < text.length() && ! juce::String (uriEnds).containsChar (text[end]))
            ++end;

        const auto path = decodeEscapes (text.substring (at + (int) std::strlen (scheme), end));
        auto named = whereItLies (path, bundle, root);

        if (named.isEmpty() && (path == bundle.getFullPathName() || path.startsWith (bundle.getFullPathName() + "/")))
            named = path;

        result << text.substring (from, at) << (named.isNotEmpty() ? named : text.substring (at, end));
        from = end;
    }

    return result + text.substring (from);
}
} // namespace

juce::File Lv2BundleLinks::getLinkFolder (const juce::File& bundle, const juce::StringArray& identifiers,
                                          const juce::File& root)
{
    if (! Lv2Bundles::isBundle (bundle) || identifiers.isEmpty() || root == juce::File())
        return {};

    const auto content = readContent (bundle, identifiers);

    if (content.manifest.isEmpty())
        return {};

    const auto place = placeOf (bundle, identifiers, content, root);

    // Made by this process or another: a view already there is taken as it is, never replaced.
    for (int attempt = 0; attempt < makeAttempts; ++attempt)
    {
        if ((isViewAt (place, bundle) && hold (place) && isViewAt (place, bundle)) || makeView (bundle, content, place))
        {
            removeUnheldViews (root, place);
            return place;
        }
    }

    return {};
}

bool Lv2BundleLinks::makeKnown (juce::AudioPluginFormat& lv2Format, const juce::File& bundle,
                                const juce::StringArray& identifiers, const juce::File& root)
{
    const auto folder = getLinkFolder (bundle, identifiers, root);

    if (folder == juce::File())
        return false;

    lv2Format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
    return true;
}

void Lv2BundleLinks::release (const juce::File& root)
{
    auto& holds = getHolds();
    const std::lock_guard<std::mutex> guard (holds.lock);
    const auto prefix = juce::File::addTrailingSeparator (root.getFullPathName());

    for (auto it = holds.byPath.begin(); it != holds.byPath.end();)
        it = it->first.startsWith (prefix) ? holds.byPath.erase (it) : std::next (it);
}

juce::String Lv2BundleLinks::withBundleWhereItLies (const juce::String& text, const juce::File& bundle,
                                                    const juce::File& root)
{
    auto result = withFileUrisAsPaths (text, bundle, root);
    const auto prefix = juce::File::addTrailingSeparator (root.getFullPathName());

    // Plain paths into a view: the view's folder name, then the bundle's name.
    for (int at = result.indexOf (prefix); at >= 0; at = result.indexOf (at + 1, prefix))
    {
        const auto rest = result.substring (at + prefix.length());
        const auto slash = rest.indexOfChar ('/');
        const auto name = bundle.getFileName();

        if (slash <= 0 || ! rest.substring (slash + 1).startsWith (name))
            continue;

        const auto viewLength = prefix.length() + slash + 1 + name.length();
        result = result.substring (0, at) + bundle.getFullPathName() + result.substring (at + viewLength);
    }

    return result;
}

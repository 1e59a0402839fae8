/*
 * Lists the plug-ins LV2 bundles declare by loading chosen bundles into a fresh lilv world and
 * reading its plug-in list back. Folder searches rest on one test, whether a folder directly holds
 * the manifest file, and supply the bundles the multi-folder listing loads. The two calls that
 * take a single bundle ask Lv2Manifest about its manifest before any world is made, and return
 * empty if it objects.
 */
#include "rack/scanner/Lv2Bundles.h"

#include "rack/scanner/Lv2Manifest.h"

#include <lilv/lilv.h>

#include <dlfcn.h>

#include <memory>
#include <set>

namespace
{
struct WorldDeleter
{
    void operator() (LilvWorld* world) const noexcept { lilv_world_free (world); }
};

struct NodeDeleter
{
    void operator() (LilvNode* node) const noexcept { lilv_node_free (node); }
};

using World = std::unique_ptr<LilvWorld, WorldDeleter>;
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

void loadBundle (LilvWorld& world, const juce::File& bundle)
{
    // The library names a bundle by the URI of its folder, with the trailing separator.
    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    const Node uri { lilv_new_file_uri (&world, nullptr, path.toRawUTF8()) };

    // Without a URI nothing is loaded, so the world simply lists no plug-in from this bundle.
    if (uri != nullptr)
        lilv_world_load_bundle (&world, uri.get());
}

juce::StringArray listWorld (const LilvWorld& world)
{
    juce::StringArray identifiers;
    const auto* plugins = lilv_world_get_all_plugins (&world);

    // The URI nodes belong to the world, so their text is copied into strings that outlive it.
    LILV_FOREACH (plugins, i, plugins)
    identifiers.add (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (lilv_plugins_get (plugins, i)))));

    return identifiers;
}
} // namespace

juce::FileSearchPath Lv2Bundles::getStandardFolders()
{
    // One existing lib64 folder is enough to choose the lib64 pair, and the lib folders are then
    // left out.
    if (juce::File ("/usr/lib64/lv2").exists() || juce::File ("/usr/local/lib64/lv2").exists())
        return juce::FileSearchPath ("~/.lv2;/usr/lib64/lv2;/usr/local/lib64/lv2");

    return juce::FileSearchPath ("~/.lv2;/usr/lib/lv2;/usr/local/lib/lv2");
}

bool Lv2Bundles::isBundle (const juce::File& folder)
{
    return folder.isDirectory() && folder.getChildFile (manifestName).existsAsFile();
}

std::optional<juce::File> Lv2Bundles::findBundleOf (const juce::File& chosen)
{
    // A path that is no directory starts at its parent: "/x/a.lv2/sub/lib.so" tests
    // "/x/a.lv2/sub", then finds "/x/a.lv2".
    for (auto folder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();;
         folder = folder.getParentDirectory())
    {
        if (isBundle (folder))
            return folder;

        // Tested after isBundle(), so the root is examined too before the climb ends.
        if (folder.isRoot() || folder.getParentDirectory() == folder)
            return std::nullopt;
    }
}

juce::Array<juce::File> Lv2Bundles::findBundlesIn (const juce::File& folder)
{
    if (isBundle (folder))
        return { folder };

    juce::Array<juce::File> bundles;

    for (const auto& child :
         folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
        if (! child.getFileName().startsWith (".") && isBundle (child))
            bundles.add (child);

    // Directory order depends on the file system; sorting makes the reading order repeatable.
    std::sort (bundles.begin(), bundles.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return bundles;
}

juce::StringArray Lv2Bundles::listPluginsOfBundle (const juce::File& bundle)
{
    if (! isBundle (bundle) || Lv2Manifest::findReadHazard (bundle).isNotEmpty())
        return {};

    const World world { lilv_world_new() };

    if (world == nullptr)
        return {};

    loadBundle (*world, bundle);
    return listWorld (*world);
}

juce::String Lv2Bundles::findLibraryProblem (const juce::File& bundle, const juce::String& identifier)
{
    if (! isBundle (bundle) || Lv2Manifest::findReadHazard (bundle).isNotEmpty())
        return {};

    const World world { lilv_world_new() };

    if (world == nullptr)
        return {};

    loadBundle (*world, bundle);
    // Declared after the world, so it is freed before the world it was made in.
    const Node uri { lilv_new_uri (world.get(), identifier.toRawUTF8()) };
    const auto* plugin =
        uri == nullptr ? nullptr : lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri.get());
    const auto* library = plugin == nullptr ? nullptr : lilv_plugin_get_library_uri (plugin);

    if (library == nullptr)
        return {};

    // The parsed path is allocated by lilv: it is copied into a string, then released with
    // lilv_free().
    auto* path = lilv_file_uri_parse (lilv_node_as_uri (library), nullptr);

    if (path == nullptr)
        return {};

    const auto file = juce::String::fromUTF8 (path);
    lilv_free (path);

    if (! juce::File (file).existsAsFile())
        return "its library " + file + " is missing";

    // RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later
    // call; RTLD_LOCAL keeps the library's symbols from others.
    if (auto* handle = dlopen (file.toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        dlclose (handle);
        return {};
    }

    const auto* said = dlerror();
    return "its library " + file + " could not be loaded: "
           + juce::String::fromUTF8 (said != nullptr ? said : "the dynamic loader gave no reason");
}

juce::StringArray Lv2Bundles::listPlugins (const juce::FileSearchPath& folders, const juce::File& progressFile)
{
    const World world { lilv_world_new() };

    if (world == nullptr)
        return {};

    std::set<juce::String> read;
    // FileOutputStream appends to an existing file, so lines of an earlier run would otherwise
    // stay in front.
    progressFile.deleteFile();
    juce::FileOutputStream progress (progressFile);

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        for (const auto& bundle : findBundlesIn (folders[i]))
        {
            // Keyed by link target: if "~/.lv2/a.lv2" links to "/usr/lib/lv2/a.lv2", both give the
            // latter path, and only the first one met is read.
            if (! read.insert (bundle.getLinkedTarget().getFullPathName()).second)
                continue;

            // Flushed before the bundle is read: the line outlives a process the bundle ends.
            progress << bundle.getFullPathName() << "\n";
            progress.flush();
            loadBundle (*world, bundle);
        }
    }

    auto identifiers = listWorld (*world);
    progress.flush();
    progressFile.deleteFile();
    return identifiers;
}

// The views through which the LV2 library is handed a bundle added with "Scan one file": a view
// follows the bundle's content (a new manifest, a file renamed or added gives a view of its own,
// which declares and links what the bundle now holds), views that nobody holds are removed while
// one held elsewhere stays, and what the library says names the user's bundle, whether it names a
// view or the bundle, as a path or as an escaped file URI.

#include "rack/scanner/Lv2BundleLinks.h"
#include "platform/FileLock.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/Lv2Manifest.h"
#include "rack/scanner/ScannerFixtures.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr const char* copiedLibrary = "libPelvanore Test Gain.so";

juce::String copiedUri()
{
    return juce::String (fixtures::testPluginUriPrefix) + "Tgan";
}

/** The views under root (its folders). */
juce::Array<juce::File> viewFoldersUnder (const juce::File& root)
{
    return root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);
}

/** The names of the view's files (the links and the manifest), sorted. */
juce::StringArray linkedNamesOfView (const juce::File& view, const juce::File& bundle)
{
    juce::StringArray names;

    for (const auto& file :
         view.getChildFile (bundle.getFileName())
             .findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (file.getFileName());

    names.sort (false);
    return names;
}

struct LinksRig
{
    LinksRig()
    {
        EXPECT_TRUE (
            fixtures::testPluginFolder ("good").getChildFile ("LV2/Pelvanore Test Gain.lv2").copyDirectoryTo (bundle));
    }

    ~LinksRig()
    {
        Lv2BundleLinks::release (root);
        folder.deleteRecursively();
    }

    juce::File folder = fixtures::makeTemporaryFolder ("pelvanore-bundle-links-");
    juce::File bundle = folder.getChildFile ("My C++ Gain 100%.lv2");
    juce::File root = folder.getChildFile ("links");
};
} // namespace

TEST (Lv2BundleLinks, AViewFollowsTheBundlesContent)
{
    LinksRig rig;
    const auto manifest = rig.bundle.getChildFile (Lv2Bundles::manifestName);

    const struct
    {
        const char* change;
        std::function<bool()> make;
        const char* library; // the library the view's manifest names (as a URI)
    } steps[] = {
        { "as copied", [] { return true; }, "libPelvanore%20Test%20Gain.so" },
        { "its library renamed in a new manifest",
          [&] {
              return rig.bundle.getChildFile (copiedLibrary).moveFileTo (rig.bundle.getChildFile ("libRenamed.so"))
                     && manifest.replaceWithText (
                         manifest.loadFileAsString().replace ("libPelvanore%20Test%20Gain.so", "libRenamed.so"));
          },
          "libRenamed.so" },
        { "a file added", [&] { return rig.bundle.getChildFile ("README").replaceWithText ("new"); }, "libRenamed.so" },
        { "a preset taken out of the manifest",
          [&] {
              const auto text = manifest.loadFileAsString();
              return manifest.replaceWithText (
                  text.upToFirstOccurrenceOf ("<https://pelvanore.example/tests/Tgan:preset2>", false, false));
          },
          "libRenamed.so" },
    };

    juce::StringArray seen;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.change);
        ASSERT_TRUE (step.make());

        const auto view = Lv2BundleLinks::getLinkFolder (rig.bundle, { copiedUri() }, rig.root);
        ASSERT_NE (view, juce::File());
        EXPECT_FALSE (seen.contains (view.getFullPathName())) << "an older view was taken";
        seen.add (view.getFullPathName());

        // Asked again with the bundle unchanged: the same view.
        EXPECT_EQ (Lv2BundleLinks::getLinkFolder (rig.bundle, { copiedUri() }, rig.root), view);

        // It declares what the manifest now declares, and links every file the bundle now holds.
        const auto viewManifest = view.getChildFile (rig.bundle.getFileName()).getChildFile (Lv2Bundles::manifestName);
        EXPECT_EQ (viewManifest.loadFileAsString(), Lv2Manifest::withPluginsOnly (rig.bundle, { copiedUri() }));
        EXPECT_TRUE (viewManifest.loadFileAsString().contains (step.library));

        juce::StringArray files;
        for (const auto& file : rig.bundle.findChildFiles (juce::File::findFilesAndDirectories, false))
            files.add (file.getFileName());
        files.sort (false);
        EXPECT_EQ (linkedNamesOfView (view, rig.bundle), files);

        for (const auto& file : files)
            EXPECT_TRUE (view.getChildFile (rig.bundle.getFileName()).getChildFile (file).exists()) << file;
    }
}

TEST (Lv2BundleLinks, ViewsNobodyHoldsAreRemovedAndOneHeldElsewhereStays)
{
    LinksRig rig;
    const auto first = Lv2BundleLinks::getLinkFolder (rig.bundle, { copiedUri() }, rig.root);
    ASSERT_NE (first, juce::File());

    // A maker that ended before its view was done leaves its folder behind; an older view no
    // process holds any more (this one lets go of its own, as a process that ended).
    ASSERT_TRUE (rig.root.getChildFile (first.getFileName() + ".making-0123").createDirectory().wasOk());
    ASSERT_TRUE (
        rig.root.getChildFile ("0123456789abcdef").getChildFile (rig.bundle.getFileName()).createDirectory().wasOk());
    Lv2BundleLinks::release (rig.root);

    // A process that still uses the first view holds it.
    FileLock elsewhere (first, false, FileLock::Kind::shared);
    ASSERT_TRUE (elsewhere.tryLock());

    ASSERT_TRUE (rig.bundle.getChildFile ("README").replaceWithText ("new"));
    const auto second = Lv2BundleLinks::getLinkFolder (rig.bundle, { copiedUri() }, rig.root);
    ASSERT_NE (second, juce::File());
    EXPECT_NE (second, first);

    auto views = viewFoldersUnder (rig.root);
    EXPECT_EQ (views.size(), 2) << "left: " << views.size();
    EXPECT_TRUE (views.contains (first)) << "the view held elsewhere was removed";
    EXPECT_TRUE (views.contains (second));

    // Once nobody holds the first view, the next view taken removes it; the views of this process
    // stay while it holds them.
    elsewhere.unlock();
    ASSERT_TRUE (rig.bundle.getChildFile ("NOTES").replaceWithText ("newer"));
    const auto third = Lv2BundleLinks::getLinkFolder (rig.bundle, { copiedUri() }, rig.root);
    ASSERT_NE (third, juce::File());
    views = viewFoldersUnder (rig.root);
    EXPECT_FALSE (views.contains (first));
    EXPECT_TRUE (views.contains (second)) << "a view this process holds was removed";
    EXPECT_TRUE (views.contains (third));

    // The bundle's own files are never touched by a removal.
    EXPECT_TRUE (rig.bundle.getChildFile (copiedLibrary).existsAsFile());
    EXPECT_TRUE (rig.bundle.getChildFile (Lv2Bundles::manifestName).existsAsFile());
}

TEST (Lv2BundleLinks, WhatTheLibrarySaysNamesTheUsersBundle)
{
    LinksRig rig;
    const auto view = Lv2BundleLinks::getLinkFolder (rig.bundle, { copiedUri() }, rig.root);
    ASSERT_NE (view, juce::File());

    const auto escaped = [] (const juce::File& file) {
        return "file://" + file.getFullPathName().replace ("%", "%25").replace (" ", "%20");
    };
    const auto inView = view.getChildFile (rig.bundle.getFileName());
    const auto data = rig.bundle.getChildFile ("dsp.ttl").getFullPathName();

    const struct
    {
        const char* what;
        juce::String said;
        juce::String named;
    } cases[] = {
        { "the view as a path", "bad data in " + inView.getChildFile ("dsp.ttl").getFullPathName() + ": line 3",
          "bad data in " + data + ": line 3" },
        { "the view as an escaped URI", "error in <" + escaped (inView.getChildFile ("dsp.ttl")) + ">",
          "error in <" + data + ">" },
        { "the view's folder as an escaped URI", "bundle <" + escaped (inView) + "/> has no plug-in",
          "bundle <" + rig.bundle.getFullPathName() + "/> has no plug-in" },
        { "the bundle as an escaped URI",
          "No plugin <" + copiedUri() + "> in <" + escaped (rig.bundle.getChildFile (copiedLibrary)) + ">",
          "No plugin <" + copiedUri() + "> in <" + rig.bundle.getChildFile (copiedLibrary).getFullPathName() + ">" },
        { "another file", "see <file:///usr/lib/lv2/other%20one.lv2/x.ttl>",
          "see <file:///usr/lib/lv2/other%20one.lv2/x.ttl>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Lv2BundleLinks::withBundleWhereItLies (c.said, rig.bundle, rig.root), c.named) << c.what;
}

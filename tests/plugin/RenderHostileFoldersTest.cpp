// The module list as a user with odd folders meets it: links that lead back into "SampleBanks",
// a sound folder setting naming /proc or /, and named pipes and links to /dev/zero where banks,
// scripts and modules are expected. --list-modules ends, lists each bank once and lists nothing
// that is no regular file; the renderer's own limit on a run (which kills a hung renderer) is
// what would fail a walk without end. A settings file that cannot be used (a folder in its place,
// an unreadable file that cannot be set aside) is said beside the list.

#include "../support/HostileFiles.h"
#include "../support/TemporaryFolder.h"
#include "RenderRunner.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
using namespace render;

void writeSetting (const juce::File& user, const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile settings (user.getChildFile (PELVANORE_PRODUCT_NAME ".settings"), options);
    settings.setValue (key, value);
    settings.saveIfNeeded();
}

int countLinesStarting (const juce::String& text, const juce::String& start)
{
    juce::StringArray lines;
    lines.addLines (text);
    int count = 0;

    for (const auto& line : lines)
        count += line.trimStart().startsWith (start) ? 1 : 0;

    return count;
}
} // namespace

TEST (RenderHostileFolders, TheModuleListEndsAndListsEachBankOnceWhateverTheFoldersHold)
{
    struct Case
    {
        const char* label;
        const char* settingKey;
        const char* settingValue;
    };

    const Case cases[] = {
        { "links back into the bank folder", nullptr, nullptr },
        { "the SFZ folder setting naming /proc", "sfzs", "/proc" },
        { "the cabinet folder setting naming /sys", "cabinets", "/sys" },
        { "the reverb folder setting naming a link loop", "reverbs", "@loop" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto home = makeTemporaryFolder ("render-hostile-folders");
        const auto user = userFolderOf (home);
        const auto banks = user.getChildFile ("SampleBanks");
        ASSERT_TRUE (fixtures::writeFile (banks.getChildFile ("Sines/Sines.sfz"), "<region> sample=sine.wav\n"));
        ASSERT_TRUE (banks.createSymbolicLink (banks.getChildFile ("again"), false));
        ASSERT_TRUE (banks.createSymbolicLink (banks.getChildFile ("Sines/back"), false));
        ASSERT_TRUE (fixtures::makeHostile (banks.getChildFile ("Pipe.sfz"), fixtures::HostileKind::namedPipe));
        ASSERT_TRUE (fixtures::makeHostile (banks.getChildFile ("Zero.sfz"), fixtures::HostileKind::linkToDevZero));
        ASSERT_TRUE (
            fixtures::makeHostile (user.getChildFile ("MIDIMachines/Pipe.lua"), fixtures::HostileKind::namedPipe));
        ASSERT_TRUE (
            fixtures::makeHostile (user.getChildFile ("Modules/Zero.so"), fixtures::HostileKind::linkToDevZero));

        if (c.settingKey != nullptr)
        {
            const auto loop = home.getChildFile ("loop");
            ASSERT_TRUE (fixtures::makeHostile (loop, fixtures::HostileKind::linkLoop));
            const juce::String value (c.settingValue);
            writeSetting (user, c.settingKey, value == "@loop" ? loop.getFullPathName() : value);
        }

        const auto list = runRenderer ({ "--list-modules" }, false, home);

        EXPECT_EQ (list.exitCode, 0) << list.err;
        EXPECT_EQ (countLinesStarting (list.out, "Sines (SFZ)\t"), 1) << list.out;

        for (const auto* name : { "Pipe (SFZ)\t", "Zero (SFZ)\t", "Pipe\t", "Zero\t" })
            EXPECT_EQ (countLinesStarting (list.out, name), 0) << name;

        home.deleteRecursively();
    }
}

TEST (RenderHostileFolders, AModuleListWhoseSettingsFileCannotBeUsedSaysWhy)
{
    struct Case
    {
        const char* label;
        std::function<void (const juce::File& settings)> spoil;
        juce::String said; // the note's beginning after the file's path
    };

    const Case cases[] = {
        { "a folder in the file's place", [] (const juce::File& settings) { settings.createDirectory(); },
          " cannot be read or saved (it is a folder, not a file); the settings start from their defaults." },
        { "an unreadable file that cannot be set aside (as in a read-only folder)",
          [] (const juce::File& settings) {
              settings.replaceWithText ("these are no settings");
              settings.getSiblingFile (settings.getFileName() + ".unreadable").replaceWithText ("taken");
              for (int n = 2; n <= 100; ++n)
                  settings.getSiblingFile (settings.getFileName() + " " + juce::String (n) + ".unreadable")
                      .replaceWithText ("taken");
          },
          " could not be read (it is not well-formed XML (syntax error at line 1, column 1)); the settings "
          "start from their defaults and are not saved over it." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto home = makeTemporaryFolder ("render-unusable-settings");
        const auto settings = userFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings");
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        c.spoil (settings);

        const auto render = runRenderer ({ "--list-modules" }, false, home);
        EXPECT_EQ (render.exitCode, 0) << render.err;
        EXPECT_TRUE (render.out.contains ("instruments (instrument):")) << render.out;
        EXPECT_TRUE (render.err.contains ("note: The settings file " + settings.getFullPathName() + c.said))
            << render.err;
    }
}

TEST (RenderHostileFolders, OddFileNamesAreListedWholeOnOneLineOrLeftOutWithALogLine)
{
    // Names that are not UTF-8 cannot be held as text (JUCE cut "Bank\xe9.sfz" to "Ban"): they are
    // left out, the log naming their bytes. A name with a line break or a tab is listed whole, on
    // one line of the listing and of the log.
    const auto home = makeTemporaryFolder ("render-odd-names");
    const auto user = userFolderOf (home);
    const auto makeRaw = [] (const juce::File& folder, const char* name, const char* text) {
        folder.createDirectory();
        const auto path = folder.getFullPathName().toStdString() + "/" + name;
        if (auto* file = std::fopen (path.c_str(), "w"))
        {
            std::fputs (text, file);
            std::fclose (file);
        }
    };

    const auto banks = user.getChildFile ("SampleBanks");
    const auto scripts = user.getChildFile ("MIDIMachines");
    makeRaw (banks, "Bank\xe9.sfz", "<region> sample=x.wav\n");
    makeRaw (banks, "Two\nLines.sfz", "<region> sample=x.wav\n");
    makeRaw (banks, "Tab\tStop.sfz", "<region> sample=x.wav\n");
    makeRaw (scripts, "bad\xff\xfename.lua", "function OnNote (c, p, v) Note (c, p, v) end\n");

    const auto list = runRenderer ({ "--list-modules" }, false, home);
    ASSERT_EQ (list.exitCode, 0) << list.err;

    EXPECT_EQ (countLinesStarting (list.out, "Two\\nLines (SFZ)\tSFZ\t"), 1) << list.out;
    EXPECT_EQ (countLinesStarting (list.out, "Tab\\tStop (SFZ)\tSFZ\t"), 1) << list.out;
    EXPECT_EQ (countLinesStarting (list.out, "Ban"), 0) << list.out;
    EXPECT_EQ (countLinesStarting (list.out, "bad"), 0) << list.out;

    juce::String logs;
    for (const auto& file : user.findChildFiles (juce::File::findFiles, false, "* Log *.txt"))
        logs += file.loadFileAsString();

    EXPECT_TRUE (logs.contains ("left out " + banks.getFullPathName() + "/Bank\\xe9.sfz: its name is not UTF-8"))
        << logs;
    EXPECT_TRUE (
        logs.contains ("left out " + scripts.getFullPathName() + "/bad\\xff\\xfename.lua: its name is not UTF-8"))
        << logs;
    EXPECT_TRUE (logs.contains ("  - Two\\nLines")) << logs;
    EXPECT_FALSE (logs.contains ("  - Two\n")) << logs;

    home.deleteRecursively();
}

TEST (RenderHostileFolders, AUserLv2BundleOfDeeplyNestedTurtleLeavesAPlainRenderAndTheLastScansLv2PluginsUnharmed)
{
    // The Turtle reader descends once per level of nesting: a bundle of a user's that nests a
    // few hundred thousand levels takes down the process that reads it. A plain render reads no
    // LV2 bundle; a scan reads them in a child, names the bundle that ended it, keeps the LV2
    // plug-ins of the last scan and fails.
    const auto home = makeTemporaryFolder ("render-hostile-lv2");
    const auto good = juce::File (PELVANORE_TEST_PLUGINS).getChildFile ("good/LV2");
    setenv ("LV2_PATH", good.getFullPathName().toRawUTF8(), 1);
    const auto first = runRenderer ({ "--scan", "--standalone", PELVANORE_STANDALONE }, false, home);
    ASSERT_EQ (first.exitCode, 0) << first.err << first.out;

    const auto cache = userFolderOf (home).getChildFile ("Plugins64");
    ASSERT_TRUE (cache.getChildFile ("LV2_PelvanoreTestGain.txt").existsAsFile());

    const auto bundle = home.getChildFile (".lv2/Nested.lv2");
    constexpr int levels = 400000;
    const auto nested =
        juce::String::repeatedString ("[ <urn:p> ", levels) + juce::String::repeatedString ("]", levels);
    ASSERT_TRUE (fixtures::writeFile (bundle.getChildFile ("manifest.ttl"), "<urn:nested> <urn:p> " + nested + " .\n"));

    const auto plain = runRenderer ({ exampleRecording.getFullPathName() }, true, home);
    EXPECT_EQ (plain.exitCode, 0) << plain.err;
    EXPECT_TRUE (plain.out.contains ("note-on")) << plain.out;

    const auto scan = runRenderer ({ "--scan", "--standalone", PELVANORE_STANDALONE }, false, home);
    unsetenv ("LV2_PATH");
    EXPECT_NE (scan.exitCode, 0) << scan.out;
    EXPECT_TRUE (scan.out.contains ("Error: the LV2 plug-ins could not be listed: the listing ended while it read the "
                                    "bundle "
                                    + bundle.getFullPathName()))
        << scan.out;
    EXPECT_TRUE (scan.out.contains ("Scan incomplete")) << scan.out;
    EXPECT_FALSE (scan.out.contains ("Scan Complete!")) << scan.out;

    for (const auto* kept : { "LV2_PelvanoreTestGain.txt", "LV2_PelvanoreTestMono.txt", "LV2_PelvanoreTestSine.txt" })
        EXPECT_GT (cache.getChildFile (kept).getSize(), 4) << kept;

    const auto list = runRenderer ({ "--list-modules" }, false, home);
    EXPECT_TRUE (list.out.contains ("  Pelvanore Test Gain (LV2)\t")) << list.out;

    home.deleteRecursively();
}

TEST (RenderHostileFolders, APatchNamingAModuleThatEndsTheProgramLoadsWithoutItAtTheNextStart)
{
    // The module ends the program (no fault a guard could contain) when the host prepares it, or
    // while the render thread runs it: the first run ends; the next loads the patch without it,
    // and says why. A stack overflow on the render thread may be contained at once; either way
    // the next run leaves the module out.
    struct Case
    {
        const char* label;
        const char* misdeeds; // HostileModule.c's bits, as its environment variable reads them
        bool firstRunEnds;
        const char* reason;
    };

    const Case cases[] = {
        { "abort in prepare", "65536", true, "the program ended while it was being loaded" },
        { "abort in process", "131072", true, "it crashed while it was running" },
        { "stack overflow in process", "262144", false, "it crashed while it was running" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto home = makeTemporaryFolder ("render-aborting-module");
        const auto modules = userFolderOf (home).getChildFile ("Modules");
        ASSERT_TRUE (modules.createDirectory().wasOk());
        ASSERT_TRUE (juce::File (PELVANORE_TEST_MODULES_DIR)
                         .getChildFile ("Hostile.so")
                         .copyFileTo (modules.getChildFile ("Hostile.so")));
        const auto patch = home.getChildFile ("Aborting.opatch");
        ASSERT_TRUE (patch.replaceWithText ("<patch><stomp-effect-64 value=\"Hostile\"/>"
                                            "<amp-64 value=\"Tube Amp\"/></patch>"));

        setenv ("PELVANORE_HOSTILE_MISDEEDS", c.misdeeds, 1);
        const auto first =
            runRenderer ({ "--patch", patch.getFullPathName(), exampleRecording.getFullPathName() }, true, home);
        const auto second =
            runRenderer ({ "--patch", patch.getFullPathName(), exampleRecording.getFullPathName() }, true, home);
        unsetenv ("PELVANORE_HOSTILE_MISDEEDS");

        if (c.firstRunEnds)
            EXPECT_NE (first.exitCode, 0) << first.out;

        EXPECT_EQ (second.exitCode, 0) << second.err;
        const auto said = second.out + second.err;
        EXPECT_TRUE (said.contains ("Hostile.so failed before (" + juce::String (c.reason) + ")")) << said;
        EXPECT_TRUE (said.contains ("rack: amp = Tube Amp")) << said;
        EXPECT_FALSE (said.contains ("rack: stomp-effect")) << said;

        home.deleteRecursively();
    }
}

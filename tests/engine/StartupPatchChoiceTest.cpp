// Which patch a start loads, without the controller: this start's patches in the order it tries
// them, under the start-up patch guard, the empty patch once after a start that ended during its
// load, and the user's choice that the next start loads, on disk at once.

#include "engine/StartupPatchChoice.h"
#include "support/PatchCollaborators.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
class StartupPatchChoiceTest : public fixtures::PatchCollaboratorTest
{
protected:
    juce::File settingsFolder() const { return home.getMakerFolder(); }

    /** The setting "patch" as the file on disk holds it. */
    juce::String onDisk() const
    {
        juce::PropertiesFile::Options options;
        return juce::PropertiesFile (settingsFolder().getChildFile ("Dunmerro.settings"), options)
            .getValue ("patch", "<missing>");
    }

    juce::Array<juce::File> markers() const
    {
        return settingsFolder().findChildFiles (juce::File::findFiles, false, "*.patch-loading*");
    }

    /** A choice of a start of its own, over the settings given. */
    std::unique_ptr<StartupPatchChoice> makeChoice (UserSettings& startSettings)
    {
        return std::make_unique<StartupPatchChoice> (
            startSettings, "Dunmerro", patches, "Rhodes", observers, [&startSettings] { return startSettings.save(); },
            [this] (const juce::String& text) { log.add (text); });
    }

    fixtures::TemporaryHome home;
    UserSettings settings { "Dunmerro" };
    juce::StringArray log;
};
} // namespace

TEST_F (StartupPatchChoiceTest, AStartTriesTheChosenPatchThenTheDefaultUnderTheGuard)
{
    writePatch ("Bass Jazz", "<patch><description value=\"jazz\"/></patch>");

    struct Case
    {
        const char* name;
        const char* stored; // null: no setting
        juce::StringArray expected;
        const char* read;
    };

    const Case cases[] = {
        { "first start", nullptr, { "Rhodes" }, "Rhodes" },
        { "a chosen patch", "Bass Jazz", { "Bass Jazz", "Rhodes" }, "Bass Jazz" },
        { "a chosen patch that is gone", "Gone", { "Gone", "Rhodes" }, "Rhodes" },
        { "the default chosen", "Rhodes", { "Rhodes" }, "Rhodes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        UserSettings start ("Dunmerro");
        if (c.stored != nullptr)
            start.getProperties().setValue ("patch", c.stored);
        const auto choice = makeChoice (start);

        EXPECT_EQ (choice->getNames(), c.expected);

        juce::String name;
        const auto document = choice->read (name);
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (name, c.read);
        const auto* description = document->getChildByName ("description");
        EXPECT_EQ (description != nullptr && description->getStringAttribute ("value") == "jazz", name == "Bass Jazz");

        // Each candidate in turn until one loads, with the load marked while it runs.
        juce::StringArray tried;
        bool markedWhileLoading = true;
        log.clear();
        const bool loaded = choice->load (
            [&] (const juce::String& candidate, juce::String& problem) {
                tried.add (candidate);
                markedWhileLoading = markedWhileLoading && markers().size() == 1;
                problem = "no " + candidate;
                return candidate == "Rhodes";
            },
            [] { FAIL() << "the default patch loads"; });

        EXPECT_TRUE (loaded);
        EXPECT_EQ (tried, c.expected);
        EXPECT_TRUE (markedWhileLoading);
        EXPECT_TRUE (markers().isEmpty());

        // A chosen patch that could not be loaded is said, with why, and what loads instead.
        if (c.expected.size() > 1)
        {
            const juce::String wanted (c.stored);
            EXPECT_EQ (log, juce::StringArray ("Warning: the patch \"" + wanted + "\" could not be loaded (no " + wanted
                                               + "): this start uses the patch \"Rhodes\""));
            EXPECT_EQ (choice->getNotices(), juce::StringArray ("The patch \"" + wanted + "\" could not be loaded (no "
                                                                + wanted + "). This start uses the patch \"Rhodes\"."));
        }
        else
        {
            EXPECT_TRUE (log.isEmpty());
            EXPECT_TRUE (choice->getNotices().isEmpty());
        }
    }
}

TEST_F (StartupPatchChoiceTest, AStartAfterOneThatEndedDuringItsLoadRunsTheEmptyPatchOnceAndSaysSo)
{
    settings.getProperties().setValue ("patch", "Late Jazz");

    // What a process that ended during its load leaves: a marker nobody holds.
    settingsFolder().getChildFile ("Dunmerro.0123.patch-loading").replaceWithText ("Late Jazz\n");

    const auto choice = makeChoice (settings);
    EXPECT_TRUE (choice->getNames().isEmpty());
    EXPECT_TRUE (choice->getNames().isEmpty()) << "decided once";

    juce::String name;
    const auto document = choice->read (name);
    EXPECT_EQ (name, "");
    EXPECT_TRUE (document->hasTagName ("patch"));
    EXPECT_EQ (document->getNumChildElements() + document->getNumAttributes(), 0) << "the empty patch";

    int emptyLoads = 0;
    EXPECT_FALSE (choice->load ([] (const juce::String&, juce::String&) { return true; }, [&] { ++emptyLoads; }));
    EXPECT_EQ (emptyLoads, 1);

    EXPECT_EQ (log, juce::StringArray ("Warning: the last start ended while it loaded the patch Late Jazz: "
                                       "this start uses the empty patch"));
    ASSERT_EQ (choice->getNotices().size(), 1);
    EXPECT_TRUE (choice->getNotices()[0].contains ("\"Late Jazz\"")) << choice->getNotices()[0];
    EXPECT_TRUE (markers().isEmpty());

    // The user's choice stays: the next start loads it again.
    UserSettings next ("Dunmerro");
    next.getProperties().setValue ("patch", "Late Jazz");
    EXPECT_EQ (makeChoice (next)->getNames(), juce::StringArray ({ "Late Jazz", "Rhodes" }));
}

TEST_F (StartupPatchChoiceTest, TheChoiceIsOnDiskAtOnceOverAnOverlappingInstancesOlderOne)
{
    const auto choice = makeChoice (settings);
    ASSERT_TRUE (settings.save());

    choice->choose ("Mine");
    EXPECT_EQ (onDisk(), "Mine");

    // Another instance chooses after this one, then this one chooses its patch again.
    {
        UserSettings other ("Dunmerro");
        makeChoice (other)->choose ("Theirs");
        EXPECT_EQ (onDisk(), "Theirs");
    }

    choice->choose ("Mine");
    EXPECT_EQ (onDisk(), "Mine") << "this instance had saved that same name before";

    choice->choose ("");
    EXPECT_EQ (onDisk(), "Mine");
    EXPECT_EQ (observer.calls, juce::StringArray ({ "chosen Mine", "chosen Theirs", "chosen Mine" }));
}

TEST_F (StartupPatchChoiceTest, ARenameOfTheChosenPatchAndTheHostsSaveKeepTheNextStartsPatch)
{
    const auto choice = makeChoice (settings);
    choice->choose ("Mine");

    struct Step
    {
        const char* name;
        std::function<void()> run;
        const char* inMemory;
        const char* onDisk;
    };

    const Step steps[] = {
        { "another patch renamed", [&] { choice->followRename ("Other", "Renamed"); }, "Mine", "Mine" },
        { "the chosen patch renamed", [&] { choice->followRename ("Mine", "Yours"); }, "Yours", "Yours" },
        { "the host saves without a patch file", [&] { choice->noteCurrent (""); }, "Yours", "Yours" },
        // The host's save names the patch in the rack; the settings file follows at its next save.
        { "the host saves a patch of its state", [&] { choice->noteCurrent ("Live"); }, "Live", "Yours" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.run();
        EXPECT_EQ (settings.getProperties().getValue ("patch"), step.inMemory);
        EXPECT_EQ (onDisk(), step.onDisk);
    }

    EXPECT_EQ (observer.calls, juce::StringArray ({ "chosen Mine", "chosen Yours" }));
}

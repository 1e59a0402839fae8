// The patch in the rack without the controller: a patch loaded by name, chosen for the next start
// unless the start-up loads it; a patch that cannot be read, which changes nothing; a host's state
// that names the patch it came from; a share text's new patch.

#include "engine/CurrentPatch.h"
#include "support/PatchCollaborators.h"

#include <gtest/gtest.h>

namespace
{
class CurrentPatchTest : public fixtures::PatchCollaboratorTest
{
protected:
    /** How often the observers heard of a changed patch (a CurrentPatch tells them nothing else). */
    int changes() const { return observer.calls.size(); }

    /** The description the last restored document holds; "<none restored>" when none was. */
    juce::String restoredDescription() const
    {
        if (restored.empty())
            return "<none restored>";

        const auto* description = restored.back().getChildByName ("description");
        return description != nullptr ? description->getStringAttribute ("value") : juce::String();
    }

    std::vector<juce::XmlElement> restored;
    juce::StringArray chosen, log;

    CurrentPatch patch { patches, observers,
                         [this] (const juce::XmlElement& document, juce::String& errorText) {
                             if (! document.hasTagName ("patch"))
                             {
                                 errorText = "Not a patch";
                                 return false;
                             }
                             restored.push_back (document);
                             return true;
                         },
                         [this] (const juce::String& name) { chosen.add (name); },
                         [this] (const juce::String& text) { log.add (text); } };
};
} // namespace

TEST_F (CurrentPatchTest, APatchLoadedByNameIsTheNextStartsUnlessTheStartUpLoadsIt)
{
    writePatch ("Jazz", "<patch><description value=\"jazz\"/></patch>");
    writePatch ("Sub/Deep", "<patch><description value=\"deep\"/></patch>");
    writePatch ("Rhodes", "<patch><description value=\"not the built-in one\"/></patch>");

    struct Case
    {
        const char* name;
        bool startUp;
        const char* description; // its beginning
    };

    const Case cases[] = {
        { "Jazz", false, "jazz" },
        { "Sub/Deep", false, "deep" },
        { "Rhodes", false, "The built-in Rhodes" },
        { "Default", false, "The Default patch" },
        { "Jazz", true, "jazz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.startUp ? " at the start-up" : ""));
        chosen.clear();
        log.clear();
        const int changesBefore = changes();
        juce::String error;

        EXPECT_TRUE (c.startUp ? patch.loadWithoutChoosing (c.name, error) : patch.load (c.name, error)) << error;
        EXPECT_EQ (patch.getName(), c.name);
        EXPECT_TRUE (restoredDescription().startsWith (c.description)) << restoredDescription();
        EXPECT_EQ (log, juce::StringArray ("Load Patch: " + juce::String (c.name)));
        EXPECT_EQ (chosen, c.startUp ? juce::StringArray() : juce::StringArray (c.name));
        EXPECT_EQ (changes(), changesBefore + 1);
    }
}

TEST_F (CurrentPatchTest, APatchThatCannotBeReadChangesNothingAndTheLogSaysWhy)
{
    writePatch ("Jazz", "<patch/>");
    writePatch ("Broken", "this is not a patch");
    writePatch ("Other", "<other/>");
    juce::String error;
    ASSERT_TRUE (patch.load ("Jazz", error));

    struct Case
    {
        juce::String name;
        juce::String reason; // the error's beginning after the name
    };

    // A patch deleted since the list was read, files that hold no patch, and names that name no
    // file of the folder: each says what is wrong, in the error and in the log.
    const Case cases[] = {
        { "Gone", "there is no file " + folder.getChildFile ("Gone.opatch").getFullPathName() },
        { "Broken", "" },
        { "Other", "it holds no patch" },
        { "../Dunmerro", "\"..\" cannot be a part of a patch name: a patch name stays inside the patches folder" },
        { "/etc/passwd", "a patch name is a path inside the patches folder, not from the root" },
        { "Sub//Gone", "a part of the name between \"/\" is empty" },
        { juce::String::fromUTF8 ("\xff\xfe"), "the name is not UTF-8 text" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restored.clear();
        chosen.clear();
        log.clear();
        const int changesBefore = changes();

        EXPECT_FALSE (patch.load (c.name, error));
        EXPECT_TRUE (error.startsWith ("Could not read patch " + c.name + ": " + c.reason)) << error;
        ASSERT_EQ (log.size(), 2) << log.joinIntoString ("\n");
        EXPECT_EQ (log[0], "Load Patch: " + c.name);
        EXPECT_EQ (log[1], "Error: " + error);

        EXPECT_EQ (patch.getName(), "Jazz");
        EXPECT_TRUE (restored.empty());
        EXPECT_TRUE (chosen.isEmpty());
        EXPECT_EQ (changes(), changesBefore);
    }
}

TEST_F (CurrentPatchTest, AHostsStateNamesThePatchItCameFromWithoutChoosingIt)
{
    struct Case
    {
        const char* state;
        bool restores;
        const char* name;
    };

    const Case cases[] = {
        { "<patch name=\"Live Set\"><description value=\"live\"/></patch>", true, "Live Set" },
        { "<patch name=\"Sub/Deep\"/>", true, "Sub/Deep" },
        { "<patch name=\"../Outside\"/>", true, "" }, // no valid name: none
        { "<patch/>", true, "" },
        { "<other name=\"Jazz\"/>", false, "Before" }, // no patch: nothing changes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        patch.adopt ("Before");
        chosen.clear();
        restored.clear();
        const int changesBefore = changes();
        const auto state = juce::parseXML (juce::String (c.state));
        juce::String error;

        EXPECT_EQ (patch.restoreHostState (*state, error), c.restores);
        EXPECT_EQ (patch.getName(), c.name);
        EXPECT_TRUE (chosen.isEmpty());
        EXPECT_EQ (changes(), changesBefore + (c.restores ? 1 : 0));

        if (c.restores)
        {
            ASSERT_EQ (restored.size(), 1u);
            EXPECT_FALSE (restored[0].hasAttribute ("name")) << "the name is the state's, not the patch's";
        }
    }
}

TEST_F (CurrentPatchTest, ASharedPatchIsTheCurrentAndTheNextStartsPatch)
{
    patch.adopt ("Shared 2");

    EXPECT_EQ (patch.getName(), "Shared 2");
    EXPECT_EQ (chosen, juce::StringArray ("Shared 2"));
    EXPECT_EQ (changes(), 1);
    EXPECT_TRUE (restored.empty()) << "the share text's patch is in the rack already";
}

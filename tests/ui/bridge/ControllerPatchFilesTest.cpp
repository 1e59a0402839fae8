// The patch section's collaborator over a real controller: the patch files it creates, saves,
// renames and deletes, the patch it loads (with the instrument the patch misses), a failed load
// that keeps the current patch, and the share text of the current patch.

#include "engine/CorvellaInterface.h"
#include "support/UiRig.h"
#include "ui/bridge/PatchFiles.h"
#include "ui/bridge/UiContext.h"

#include <gtest/gtest.h>

namespace
{
class ControllerPatchFilesTest : public fixtures::StyledTest
{
protected:
    CorvellaInterface controller { &style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)" };
    // Made from the controller, so it must stay declared after it.
    UiContext context { UiContext::fromController (controller) };
};

TEST_F (ControllerPatchFilesTest, ActsOnTheControllersPatchFiles)
{
    // The assertion ends the test on null, before the next line dereferences the pointer.
    ASSERT_NE (context.getPatchFiles(), nullptr);
    auto& files = *context.getPatchFiles();
    juce::String missing;

    // The steps below build on each other: the patch created here is loaded, renamed and at last
    // deleted, so their order matters.
    ASSERT_TRUE (files.create ("Mine", false));
    EXPECT_FALSE (files.create ("Mine", false)) << "one exists";
    EXPECT_FALSE (files.create ("", false));
    EXPECT_TRUE (files.exists ("Mine"));
    EXPECT_TRUE (files.getNames (false).contains ("Mine"));
    // The leading dot makes the name invalid, not the slash: "Live Set/Mine" below is accepted.
    EXPECT_FALSE (files.isValidName ("../Mine"));
    EXPECT_EQ (files.describeNameProblem ("../Mine"), "A patch name cannot start with \".\".");
    EXPECT_EQ (files.describeNameProblem ("Live Set/Mine"), "") << "a patch of a sub-folder";
    EXPECT_EQ (files.describeNameProblem ("Mine"), "");

    ASSERT_TRUE (files.load ("Mine", missing));
    EXPECT_EQ (files.getCurrentName(), "Mine");
    EXPECT_EQ (controller.getCurrentPatchName(), "Mine");
    EXPECT_TRUE (files.isUserPatch ({}));
    EXPECT_FALSE (files.isUserPatch ("Rhodes"));
    EXPECT_TRUE (files.save ("Mine"));

    ASSERT_TRUE (files.rename ("Mine", "Yours"));
    EXPECT_FALSE (files.exists ("Mine"));
    EXPECT_TRUE (files.load ("Yours", missing));
    EXPECT_FALSE (files.load ("No Such Patch", missing));
    // Follows the failed load directly, so it shows that a missing file does not reset the name to
    // Default or leave it empty.
    EXPECT_EQ (files.getCurrentName(), "Yours") << "a failed load keeps the current patch";

    const auto share = files.makeShareText();
    EXPECT_TRUE (share.startsWith ("[Corvella:")) << share;
    EXPECT_TRUE (share.endsWith ("]")) << share;

    EXPECT_TRUE (files.remove ("Yours"));
    EXPECT_EQ (files.getCurrentName(), "Default") << "deleting the current patch loads Default";
    EXPECT_FALSE (files.remove ("Yours")) << "nothing left to delete";
}

TEST_F (ControllerPatchFilesTest, AFailedLoadSaysWhy)
{
    auto& files = *context.getPatchFiles();
    const auto huge = controller.getPatchLibrary().getFile ("Huge");
    // The file is written directly and not through the library, and a JUCE output stream does not
    // create missing folders.
    ASSERT_TRUE (huge.getParentDirectory().createDirectory());

    // A file past the size a patch may have (sparse: nothing is written but its length).
    {
        // The scope closes the stream, and so writes out its buffer, before the patch is loaded.
        juce::FileOutputStream output (huge);
        ASSERT_TRUE (output.openedOk());
        // Moving past the end and writing one byte gives a length of 100 * 1024 * 1024 + 1 bytes,
        // well over the limit of 64 MB named in the message.
        ASSERT_TRUE (output.setPosition (100 * 1024 * 1024));
        ASSERT_TRUE (output.writeByte ('x'));
    }

    juce::String missing, problem;
    EXPECT_FALSE (files.load ("Huge", missing, problem));
    EXPECT_EQ (problem, "Could not read patch Huge: it is longer than 64.0 MB");
    huge.deleteFile();
}

TEST_F (ControllerPatchFilesTest, ALoadNamesTheSampleBankThePatchMisses)
{
    juce::XmlElement document ("patch");
    // The patch names an instrument that this test never installs, which is what makes the load
    // report it.
    document.createNewChildElement ("instrument-64")->setAttribute ("value", "Strings (SFZ)");
    ASSERT_TRUE (controller.getPatchLibrary().write ("Needs Strings", document));

    juce::String missing;
    // A missing bank does not make the load fail: it returns true and hands the name back through
    // the second argument.
    ASSERT_TRUE (context.getPatchFiles()->load ("Needs Strings", missing));
    EXPECT_EQ (missing, "Strings (SFZ)");
}
} // namespace

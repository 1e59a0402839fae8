// "Restore patches" and "Restore MIDI Machines" on the preferences page, over a session of fakes:
// with none of the part's files changed by the user the part is written at once and a notice says
// so; with some changed, a question names them first, "Cancel" writes nothing and "OK" writes the
// part; and the notice tells what was written, or what could not be and why.

#include "ui/main/RestoreShippedFiles.h"

#include "ControlPanelFixture.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/PreferencesComponent.h"
#include "ui/toolkit/MessageBoxComponent.h"

#include <gtest/gtest.h>

namespace
{
using Part = RestoreShippedFiles::Part;

// A test puts the fake session into a state, clicks a restore button through `click()`, then
// compares the session's counters and the window's boxes with what `RestoreShippedFiles` words for
// the same data. The helpers take a `Part` and pick the matching button, counter, list or answer,
// so one loop body can run for both parts. The fakes outlive the window: resetting the window
// starts a new page but keeps the counters and lists.
class RestoreShippedFilesTest : public fixtures::ControlPanelFixture
{
protected:
    void SetUp() override
    {
        ControlPanelFixture::SetUp();
        // These are the answers the fake session gives to a restore, 12 patches and 14 MIDI
        // Machines with none failed. They are set before any click because the notices are
        // compared with them.
        fakes.session.presetRestore = written (12, {}, "Patches");
        fakes.session.midiMachineRestore = written (14, {}, "MIDIMachines");
    }

    /** The preferences dialog, opened by the footer's button. */
    PreferencesComponent& openPreferences()
    {
        // The footer is looked up in the panel, so the panel has to be shown first. The cast to a
        // reference throws if the section is of another type.
        showPanel();
        auto& footer = dynamic_cast<FooterComponent&> (*getPanel().getSection (PanelSection::footer));
        footer.buttonClicked (&footer.getPreferencesButton());
        auto* page = dynamic_cast<PreferencesComponent*> (fixtures::findById (*window, PreferencesComponent::title));
        jassert (page != nullptr);
        return *page;
    }

    // Builds the result of a restore. The folder is resolved below the fakes' user folder, so the
    // paths in the expected texts match those in the notices. `busy` keeps its default here, and
    // the one case that needs it sets it afterwards.
    ShippedWrite written (int count, juce::StringArray failed, const juce::String& folder)
    {
        ShippedWrite result;
        result.written = count;
        result.failed = std::move (failed);
        result.folder = fakes.getUserFolder (folder);
        return result;
    }

    // Calls the page's button handler directly, so the handler has run when this returns and no
    // queued message has to be delivered.
    void click (PreferencesComponent& page, Part part)
    {
        page.buttonClicked (part == Part::presetPatches ? &page.getRestorePatchesButton()
                                                        : &page.getRestoreMidiMachinesButton());
    }

    int restores (Part part) const
    {
        return part == Part::presetPatches ? fakes.session.presetRestores : fakes.session.midiMachineRestores;
    }

    // Returns the fake's own list by reference, so a test can fill it before the click and read it
    // again for the expected question.
    juce::StringArray& changed (Part part)
    {
        return part == Part::presetPatches ? fakes.session.changedPresetPatches : fakes.session.changedMidiMachines;
    }

    const ShippedWrite& answer (Part part) const
    {
        return part == Part::presetPatches ? fakes.session.presetRestore : fakes.session.midiMachineRestore;
    }

    /** The notice waiting for the next tick says this. */
    ::testing::AssertionResult noticeSays (Part part, const juce::String& text)
    {
        // The notice is looked for among the pending boxes, not the shown ones, because no tick
        // has run since the click. A missing box, a wrong title and a wrong text each fail with
        // their own message.
        auto* box = window->getPendingMessageBox();

        if (box == nullptr)
            return ::testing::AssertionFailure() << "no notice";

        if (box->getTitle() == nullptr || box->getTitle()->getText() != RestoreShippedFiles::titleOf (part))
            return ::testing::AssertionFailure() << "titled otherwise";

        if (box->getMessageText() != text)
            return ::testing::AssertionFailure() << "it says: " << box->getMessageText();

        return ::testing::AssertionSuccess();
    }
};
} // namespace

TEST_F (RestoreShippedFilesTest, UnchangedFilesAreWrittenAtOnceAndANoticeSaysSo)
{
    for (const auto part : { Part::presetPatches, Part::midiMachines })
    {
        SCOPED_TRACE (RestoreShippedFiles::titleOf (part));
        auto& page = openPreferences();
        click (page, part);

        EXPECT_EQ (restores (part), 1);
        // A question would be open at once, while the notice still waits, so the two getters tell
        // them apart.
        EXPECT_EQ (window->getMessageBox(), nullptr) << "nothing to ask";
        EXPECT_TRUE (noticeSays (part, RestoreShippedFiles::reportFor (part, answer (part))));
        window.reset();
        // The counters belong to the fakes and survive the window's reset, so both go back to 0
        // before the other part's turn.
        fakes.session.presetRestores = fakes.session.midiMachineRestores = 0;
    }

    // The loop compares the notice with `reportFor()` itself and would pass with any wording. The
    // literal text here pins the wording, with the 12 from `SetUp()`.
    EXPECT_EQ (RestoreShippedFiles::reportFor (Part::presetPatches, fakes.session.presetRestore),
               "The 12 preset patches in " + fakes.getUserFolder ("Patches").getFullPathName() + " are as "
                   + PELVANORE_PRODUCT_NAME + " ships them again.");
}

TEST_F (RestoreShippedFilesTest, ChangedFilesAreNamedInAQuestionAndWrittenOnlyOnOk)
{
    // One name for the patches and three for the MIDI Machines make the questions take both the
    // singular and the plural form, and the list take commas and a final "and".
    changed (Part::presetPatches) = { "Weeping" };
    changed (Part::midiMachines) = { "Dynamics", "Helpers/Chords", "Scale Filter" };

    for (const auto part : { Part::presetPatches, Part::midiMachines })
    {
        SCOPED_TRACE (RestoreShippedFiles::titleOf (part));
        auto& page = openPreferences();

        // "Cancel" comes first and "OK" second on the same page. The count must still be 0 when
        // the second question opens, which shows that the cancelled round wrote nothing, and 1
        // after it.
        for (const bool ok : { false, true })
        {
            click (page, part);
            auto* question = window->getMessageBox();
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (restores (part), 0) << "nothing is written before the answer";
            EXPECT_EQ (question->getTitle()->getText(), RestoreShippedFiles::titleOf (part));
            // The question is built from the list the session reports as changed, so names and
            // order have to agree with it.
            EXPECT_EQ (question->getMessageText(), RestoreShippedFiles::questionFor (part, changed (part)));
            ASSERT_NE (question->getSecondButton(), nullptr) << "\"OK\" and \"Cancel\"";

            if (! ok)
            {
                // In front of the preferences, on the light ground of a question, its text in dark
                // grey; the names read whole in the box.
                const auto picture =
                    fixtures::snapshot (*window, part == Part::presetPatches ? "restore-patches-question"
                                                                             : "restore-midi-machines-question");
                const auto box = question->getBounds();
                EXPECT_TRUE (window->getLocalBounds().contains (box));
                EXPECT_TRUE (fixtures::pixelIs (picture, box.getTopLeft() + juce::Point<int> (box.getWidth() / 2, 8),
                                                juce::Colour (0xffc8c8c8), 4));
                // The strip searched for text starts 60 below the box's top, is 40 high and stays
                // 8 away from each side. For a box whose top is at 200 it covers the rows 260 to
                // 299.
                EXPECT_GT (fixtures::countPixels (picture, box.reduced (8, 0).withTop (box.getY() + 60).withHeight (40),
                                                  juce::Colour (0xff555555)),
                           0);
                EXPECT_LE (question->getMessageLayout().getHeight(), (float) box.getHeight());
            }

            // The first button is "OK" and the second "Cancel". The handler is called directly, so
            // the box must be gone on the next line.
            question->buttonClicked (ok ? question->getFirstButton() : question->getSecondButton());
            EXPECT_EQ (window->getMessageBox(), nullptr) << "the question closes";
            EXPECT_EQ (restores (part), ok ? 1 : 0);
            EXPECT_EQ (window->getPendingMessageBox() != nullptr, ok) << "a notice only for a restore";
        }

        // The notice of the "OK" round is still pending, since nothing in the loop ticks the
        // window.
        EXPECT_TRUE (noticeSays (part, RestoreShippedFiles::reportFor (part, answer (part))));
        window.reset();
    }

    // The loop takes its expected question from `questionFor()`, so the full sentences are spelled
    // out here: "this", "it" and "Replace it?" for a single file.
    EXPECT_EQ (RestoreShippedFiles::questionFor (Part::presetPatches, { "Weeping" }),
               juce::String ("You changed this preset patch since ") + PELVANORE_PRODUCT_NAME
                   + " wrote it: Weeping. Restore patches writes it again as " + PELVANORE_PRODUCT_NAME
                   + " ships it, and your changes are lost. Replace it?");
    // With several files the pronouns turn plural, and a file in a subfolder keeps its folder in
    // the name, as "Helpers/Chords" does.
    EXPECT_EQ (RestoreShippedFiles::questionFor (Part::midiMachines, { "Dynamics", "Helpers/Chords", "Scale Filter" }),
               juce::String ("You changed these MIDI Machines since ") + PELVANORE_PRODUCT_NAME
                   + " wrote them: Dynamics, Helpers/Chords and Scale Filter. Restore MIDI Machines writes them "
                     "again as "
                   + PELVANORE_PRODUCT_NAME + " ships them, and your changes are lost. Replace them?");
}

TEST_F (RestoreShippedFilesTest, TheNoticeSaysWhatCouldNotBeWrittenAndWhy)
{
    const auto folder = fakes.getUserFolder ("MIDIMachines");
    const juce::String product (PELVANORE_PRODUCT_NAME);
    // Nothing written and nothing failed is also the result when the edition ships no files, so
    // only the `busy` flag sets this case apart.
    auto busy = written (0, {}, "MIDIMachines");
    busy.busy = true;

    // The counts in the texts come from `written` alone: 12 written and 2 failed give "The other
    // 12", and 1 written with 3 failed gives "The other 1 preset patch is", in the singular. With
    // none written and some failed, the sentence about the others is left out.
    const struct
    {
        const char* what;
        Part part;
        ShippedWrite write;
        juce::String text;
    } cases[] = {
        { "all written", Part::midiMachines, written (14, {}, "MIDIMachines"),
          "The 14 default MIDI Machine files in " + folder.getFullPathName() + " are as " + product
              + " ships them again." },
        { "two failed", Part::midiMachines, written (12, { "Dynamics", "Machine Gun" }, "MIDIMachines"),
          "Could not write Dynamics and Machine Gun into " + folder.getFullPathName()
              + ". The other 12 default MIDI Machine files are as " + product + " ships them again." },
        { "all but one failed", Part::presetPatches, written (1, { "A", "B", "C" }, "Patches"),
          "Could not write A, B and C into " + fakes.getUserFolder ("Patches").getFullPathName()
              + ". The other 1 preset patch is as " + product + " ships it again." },
        { "all failed", Part::presetPatches, written (0, { "Rhodes" }, "Patches"),
          "Could not write Rhodes into " + fakes.getUserFolder ("Patches").getFullPathName() + "." },
        { "another instance was writing", Part::midiMachines, busy,
          "Another " + product + " was writing into " + folder.getFullPathName()
              + ", so nothing was written. Try again in a moment." },
        { "nothing shipped (the guitar edition's presets)", Part::presetPatches, written (0, {}, "Patches"),
          product + " ships no preset patches: nothing was written." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (RestoreShippedFiles::reportFor (c.part, c.write), c.text) << c.what;
}

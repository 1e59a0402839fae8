// "Similar" off the message thread: the search job hands its answer back once, on the message
// thread, and never after it was deleted; the cabinet editor disables "Random" and "Similar" while
// it searches, installs what the search found only while the slot still holds the cabinet the
// search began from, and stops the search when it is deleted or the slot's module changes. Run
// under ThreadSanitizer as well.

#include "ui/editors/ImpulseEditorComponent.h"

#include "rack/settings/SettingsKeys.h"
#include "support/ImpulseEditorFixtures.h"
#include "ui/bridge/CabinetSearchJob.h"
#include "ui/bridge/CabinetSlot.h"
#include "ui/editors/CabinetComponent.h"
#include "ui/toolkit/CorvButton.h"

#include <gtest/gtest.h>

namespace
{
/** Long enough for any machine, sanitised and loaded: a search ends within one batch of its time. */
constexpr int searchTimeoutMs = 120000;

class CabinetSearchTest : public fixtures::CabinetEditorFixture
{
};
} // namespace

TEST_F (CabinetSearchTest, AJobAnswersOnceOnTheMessageThread)
{
    std::vector<int64_t> answers;
    CabinetSearchJob job (juce::String (firstCabinet), 0.0, [&] (int64_t id) {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        answers.push_back (id);
    });

    ASSERT_TRUE (job.waitUntilFinished (searchTimeoutMs));
    EXPECT_TRUE (job.isFinished());
    job.deliverNow();
    job.deliverNow();
    fixtures::deliverQueuedMessages();
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_GT (answers[0], 0) << "one batch at least";
}

TEST_F (CabinetSearchTest, ADeletedJobNeverAnswers)
{
    int answers = 0;
    {
        CabinetSearchJob job (juce::String (firstCabinet), 30.0, [&] (int64_t) { ++answers; });
    }
    fixtures::deliverQueuedMessages();
    EXPECT_EQ (answers, 0);
}

TEST_F (CabinetSearchTest, SimilarSearchesOffTheMessageThreadAndInstallsWhatItFound)
{
    auto& loaded = putCabinet (firstCabinet);
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    editor.setSize (150, 300);

    click (editor.getSimilarButton());
    ASSERT_TRUE (editor.isSearching()) << "the click returned while the search runs";
    EXPECT_FALSE (editor.getRandomButton()->isEnabled());
    EXPECT_FALSE (editor.getSimilarButton()->isEnabled());
    EXPECT_TRUE (editor.getSetReferenceButton()->isEnabled());
    EXPECT_EQ (slotCabinet(), &loaded);
    fixtures::snapshotOn (editor, juce::Colours::black, "cabinet-editor-searching");

    ASSERT_TRUE (editor.getSearch()->waitUntilFinished (searchTimeoutMs));
    editor.getSearch()->deliverNow();

    EXPECT_FALSE (editor.isSearching());
    EXPECT_TRUE (editor.getRandomButton()->isEnabled());
    EXPECT_TRUE (editor.getSimilarButton()->isEnabled());
    auto* found = slotCabinet();
    ASSERT_NE (found, &loaded);
    EXPECT_GT (found->getCabinetId(), 0);
    EXPECT_EQ (found->getName(), "Custom Cabinet");
    EXPECT_EQ (editor.getName(), "Custom Cabinet");
    EXPECT_EQ (editor.getProcessor(), found);
    EXPECT_EQ (editor.getReferenceIdentity(), juce::String (firstCabinet)) << "mining goes on around the reference";
    EXPECT_EQ (main.refreshes, 1);
}

TEST_F (CabinetSearchTest, DeletingTheEditorMidSearchStopsItAndChangesNothing)
{
    auto& loaded = putCabinet (firstCabinet);
    fakes.settings.setValue (SettingsKeys::cabinetSearchTime, 30);
    {
        ImpulseEditorComponent editor (context, main, cabinetSlot);
        click (editor.getSimilarButton());
        ASSERT_TRUE (editor.isSearching());
    } // a thirty-second search: the deletion stops it within a batch
    fixtures::deliverQueuedMessages();

    EXPECT_EQ (slotCabinet(), &loaded);
    EXPECT_EQ (fakes.rack.replacements, 0);
    EXPECT_EQ (main.refreshes, 0);
}

TEST_F (CabinetSearchTest, ASlotChangedMidSearchEndsTheSearchAndKeepsTheNewModule)
{
    putCabinet (firstCabinet);
    fakes.settings.setValue (SettingsKeys::cabinetSearchTime, 30);
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    click (editor.getSimilarButton());
    ASSERT_TRUE (editor.isSearching());

    auto& other = putCabinet (ConvolverEffect::builtInCabinets[1].id);
    editor.update(); // the main window's tick
    fixtures::deliverQueuedMessages();

    EXPECT_FALSE (editor.isSearching());
    EXPECT_TRUE (editor.getRandomButton()->isEnabled());
    EXPECT_TRUE (editor.getSimilarButton()->isEnabled());
    EXPECT_EQ (slotCabinet(), &other);
    EXPECT_EQ (fakes.rack.replacements, 0);
}

TEST_F (CabinetSearchTest, AFoundCabinetIsInstalledOnlyWhileTheSlotHoldsTheOneTheSearchBeganFrom)
{
    auto& started = putCabinet (firstCabinet);
    const VSTHostProcessor::Ptr startedFrom (&started);

    putCabinet (ConvolverEffect::builtInCabinets[1].id);
    EXPECT_EQ (CabinetSlot::installFound (fakes.rack, cabinetSlot, startedFrom.get(), 42), nullptr);
    EXPECT_EQ (fakes.rack.replacements, 0);

    fakes.rack.put (cabinetSlot, startedFrom);
    EXPECT_EQ (CabinetSlot::installFound (fakes.rack, cabinetSlot, startedFrom.get(), 0), nullptr) << "found nothing";

    const auto installed = CabinetSlot::installFound (fakes.rack, cabinetSlot, startedFrom.get(), 42);
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (slotCabinet()->getCabinetId(), 42);
}

TEST_F (CabinetSearchTest, TheSearchTimeIsWholeSecondsFromOneToThirty)
{
    struct Case
    {
        juce::var stored;
        int seconds;
    };

    for (const auto& c : { Case { juce::var(), 1 }, Case { 5, 5 }, Case { 30, 30 }, Case { 0, 1 }, Case { -3, 1 },
                           Case { 31, 1 }, Case { 2.5, 1 }, Case { "abc", 1 } })
    {
        juce::PropertySet settings;
        if (! c.stored.isVoid())
            settings.setValue (SettingsKeys::cabinetSearchTime, c.stored);

        EXPECT_EQ (CabinetSlot::searchSeconds (settings), c.seconds) << c.stored.toString();
    }
}

// "Similar" off the message thread: the search job hands its answer back once, on the message
// thread, and never after it was deleted; the cabinet editor disables "Random" and "Similar" while
// it searches, stops the search when it is deleted or the slot's module changes, and installs what
// the search found. Run under ThreadSanitizer as well; kept small, since it must pass 200 repeats
// there.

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

/** The job alone needs only the message thread. */
class CabinetSearchJobTest : public GuiTest
{
};

class CabinetSearchTest : public fixtures::CabinetEditorFixture
{
};
} // namespace

TEST_F (CabinetSearchJobTest, AnswersOnceOnTheMessageThread)
{
    std::vector<int64_t> answers;
    CabinetSearchJob job (juce::String (fixtures::CabinetEditorFixture::firstCabinetId), 0.0, [&] (int64_t id) {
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

TEST_F (CabinetSearchJobTest, NeverAnswersOnceDeleted)
{
    int answers = 0;
    {
        CabinetSearchJob job (juce::String (fixtures::CabinetEditorFixture::firstCabinetId), 30.0,
                              [&] (int64_t) { ++answers; });
    }
    fixtures::deliverQueuedMessages();
    EXPECT_EQ (answers, 0);
}

// One editor through the three ends a search can have: its editor deleted, its slot changed, its
// time up.
TEST_F (CabinetSearchTest, SimilarSearchesOffTheMessageThreadAndEndsWithoutARace)
{
    fakes.settings.setValue (SettingsKeys::cabinetSearchTime, 30);

    {
        SCOPED_TRACE ("the editor deleted mid-search");
        auto& loaded = putCabinet (firstCabinet);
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

    ImpulseEditorComponent editor (context, main, cabinetSlot);
    editor.setSize (150, 300);

    {
        SCOPED_TRACE ("the slot changed mid-search");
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

    // The rack rebuilds its editors after such a change: a new editor takes the new cabinet.
    fakes.settings.setValue (SettingsKeys::cabinetSearchTime, 1);
    auto& loaded = putCabinet (firstCabinet);
    ImpulseEditorComponent fresh (context, main, cabinetSlot);
    fresh.setSize (150, 300);

    {
        SCOPED_TRACE ("the search's time up");
        click (fresh.getSimilarButton());
        ASSERT_TRUE (fresh.isSearching()) << "the click returned while the search runs";
        EXPECT_FALSE (fresh.getRandomButton()->isEnabled());
        EXPECT_FALSE (fresh.getSimilarButton()->isEnabled());
        EXPECT_TRUE (fresh.getSetReferenceButton()->isEnabled());
        EXPECT_EQ (slotCabinet(), &loaded);
        fixtures::snapshotOn (fresh, juce::Colours::black, "cabinet-editor-searching");

        ASSERT_TRUE (fresh.getSearch()->waitUntilFinished (searchTimeoutMs));
        fresh.getSearch()->deliverNow();

        EXPECT_FALSE (fresh.isSearching());
        EXPECT_TRUE (fresh.getRandomButton()->isEnabled());
        EXPECT_TRUE (fresh.getSimilarButton()->isEnabled());
        auto* found = slotCabinet();
        ASSERT_NE (found, &loaded);
        EXPECT_GT (found->getCabinetId(), 0);
        EXPECT_EQ (found->getName(), "Custom Cabinet");
        EXPECT_EQ (fresh.getName(), "Custom Cabinet");
        EXPECT_EQ (fresh.getProcessor(), found);
        EXPECT_EQ (fresh.getReferenceIdentity(), juce::String (firstCabinet)) << "mining goes on around the reference";
        EXPECT_EQ (main.refreshes, 1);
    }
}

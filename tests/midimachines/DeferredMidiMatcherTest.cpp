// The player's MIDI matcher: its initial state and its lifetime through the abstract base.

#include "midimachines/DeferredMidiMatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

static_assert (std::is_abstract_v<MidiMatcher>, "only its kinds are made");
static_assert (std::has_virtual_destructor_v<MidiMatcher>, "the owner deletes it through the base");

TEST (DeferredMidiMatcher, StartsEmptyWithItsLimitOf50)
{
    const DeferredMidiMatcher matcher;
    EXPECT_TRUE (matcher.deferredKeys.empty());
    EXPECT_EQ (matcher.limit, 50);
    for (auto entry : matcher.pitchTable)
        EXPECT_EQ (entry, 0);
}

TEST (DeferredMidiMatcher, IsDestroyedWithItsOwnerThroughTheBase)
{
    // The leak and type-mismatch checks of the sanitized build watch this.
    std::unique_ptr<MidiMatcher> owner = std::make_unique<DeferredMidiMatcher>();
    static_cast<DeferredMidiMatcher&> (*owner).deferredKeys.assign (100, NoteKey { 1, 40 });
    owner.reset();
    EXPECT_EQ (owner, nullptr);
}

// Behaviour of the frame record: note lookup and removal, key collection, copying.

#include "model/TarvexFrame.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

using fixtures::note;

TEST (TarvexFrame, StartsEmptyWithDefaultLimits)
{
    TarvexFrame frame;
    EXPECT_TRUE (frame.notes.empty());
    EXPECT_GE (frame.notes.capacity(), (size_t) TarvexFrame::maxNotes);
    EXPECT_EQ (frame.lowestPitch, 20);
    EXPECT_EQ (frame.highestPitch, 127);
    EXPECT_EQ (frame.pitchBendRange, 0);
    EXPECT_FALSE (frame.legato);
    EXPECT_EQ (frame.analysis.pitchSet, 0u);
    EXPECT_TRUE (frame.midi.isEmpty());
}

TEST (TarvexFrame, RemoveNoteMatchesKeys)
{
    const std::vector<TrackedNote> list { note (2, 40), note (1, 40), note (1, 45) };

    struct Case
    {
        const char* what;
        int channel, pitch;
        bool found;
        std::vector<int> remainingChannels;
    };
    const Case cases[] = {
        { "channel 0 takes the first of that pitch", 0, 40, true, { 1, 1 } },
        { "a channel takes only its own note", 1, 40, true, { 2, 1 } },
        { "a channel that holds no such note", 3, 40, false, { 2, 1, 1 } },
        { "a pitch nobody holds", 0, 47, false, { 2, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        auto notes = list;
        std::vector<TrackedNote> removed;
        EXPECT_EQ (TarvexFrame::removeNote (notes, c.channel, c.pitch, &removed), c.found) << c.what;
        ASSERT_EQ (notes.size(), c.remainingChannels.size()) << c.what;
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_EQ (notes[i].channel, c.remainingChannels[i]) << c.what;
        EXPECT_EQ (removed.size(), c.found ? 1u : 0u) << c.what;
        if (c.found)
            EXPECT_EQ (removed[0].pitch, c.pitch);
    }

    std::vector<TrackedNote> empty;
    EXPECT_FALSE (TarvexFrame::removeNote (empty, 0, 40));
}

TEST (TarvexFrame, RemovedNoteTakesItsRendererAlong)
{
    std::vector<TrackedNote> notes { note (1, 40), note (1, 43) };
    TarvexFrame::VoiceRenderer::Ptr renderer (new fixtures::CountingRenderer());
    notes[0].voiceRenderer = renderer;
    EXPECT_EQ (renderer->getReferenceCount(), 2);

    std::vector<TrackedNote> removed;
    ASSERT_TRUE (TarvexFrame::removeNote (notes, 1, 40, &removed));
    EXPECT_EQ (removed[0].voiceRenderer, renderer);
    EXPECT_EQ (renderer->getReferenceCount(), 2);

    removed.clear();
    EXPECT_EQ (renderer->getReferenceCount(), 1);
}

TEST (TarvexFrame, CollectNoteKeysReplacesTheList)
{
    TarvexFrame frame;
    std::vector<NoteKey> keys { { 5, 99 } };

    TarvexFrame::collectNoteKeys (frame, keys);
    EXPECT_TRUE (keys.empty());

    frame.notes = { note (1, 40), note (2, 52) };
    TarvexFrame::collectNoteKeys (frame, keys);
    EXPECT_EQ (keys, (std::vector<NoteKey> { { 1, 40 }, { 2, 52 } }));
}

TEST (TarvexFrame, CopyTakesEveryFieldAndSharesRenderers)
{
    auto source = fixtures::frameWithEveryField();
    source.notes = { note (1, 40, 3), note (2, 47, 1) };
    TarvexFrame::VoiceRenderer::Ptr renderer (new fixtures::CountingRenderer());
    source.notes[1].voiceRenderer = renderer;

    TarvexFrame copy;
    copy.notes = { note (1, 70) };
    copy.copyFrom (source);

    ASSERT_EQ (copy.notes.size(), 2u);
    EXPECT_EQ (copy.notes[0].frames, 3);
    EXPECT_EQ (copy.notes[1].voiceRenderer, renderer);
    EXPECT_EQ (renderer->getReferenceCount(), 3);
    EXPECT_EQ (copy.analysis.pitchSet, 0x5u);
    EXPECT_EQ (copy.analysis.hopDuration, 5.8);
    EXPECT_EQ (copy.analysis.pitchSalience[63], 2.5f);
    EXPECT_EQ (fixtures::bytesOf (copy.midi), fixtures::bytesOf (source.midi));
    EXPECT_EQ ((*copy.midi.begin()).samplePosition, 12);
    EXPECT_TRUE (copy.legato);
    EXPECT_TRUE (copy.afterTouch);
    EXPECT_EQ (copy.pitchBendRange, 7);
    EXPECT_EQ (copy.lowestPitch, 28);
    EXPECT_EQ (copy.highestPitch, 60);
    EXPECT_EQ (copy.frameDuration, 11.6f);
    EXPECT_EQ (copy.inputEnvelope, 0.25f);
    EXPECT_EQ (copy.midiDropped, 3);
    EXPECT_EQ (copy.endedNotes, (std::vector<NoteKey> { { 1, 33 } }));
}

TEST (TarvexFrame, CopyToItselfChangesNothing)
{
    TarvexFrame frame;
    frame.notes = { note (1, 40), note (1, 45) };
    TarvexFrame::VoiceRenderer::Ptr renderer (new fixtures::CountingRenderer());
    frame.notes[0].voiceRenderer = renderer;
    frame.midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);

    auto& alias = frame;
    frame = alias;
    frame.copyFrom (frame);

    ASSERT_EQ (frame.notes.size(), 2u);
    EXPECT_EQ (frame.notes[0].voiceRenderer, renderer);
    EXPECT_EQ (renderer->getReferenceCount(), 2);
    EXPECT_EQ (frame.midi.getNumEvents(), 1);
}

TEST (TarvexFrame, SteadyStateCopiesDoNotAllocate)
{
    TarvexFrame source;
    for (int p = 0; p < TarvexFrame::maxNotes; ++p)
        source.notes.push_back (note (1, 30 + p));
    TarvexFrame::VoiceRenderer::Ptr renderer (new fixtures::CountingRenderer());
    source.notes[0].voiceRenderer = renderer;
    for (int i = 0; i < 20; ++i)
        source.midi.addEvent (juce::MidiMessage::controllerEvent (1, i, 1), i);
    source.endedNotes = { { 1, 30 }, { 1, 31 } };

    TarvexFrame destination;
    EXPECT_NO_HEAP_TRAFFIC (destination.copyFrom (source));
    EXPECT_NO_HEAP_TRAFFIC (destination.copyFrom (source));

    TarvexFrame smaller;
    smaller.notes = { note (1, 40) };
    EXPECT_NO_HEAP_TRAFFIC (destination.copyFrom (smaller));
    EXPECT_NO_HEAP_TRAFFIC (destination.copyFrom (source));
}

/*
 * Reduces the notes of neighbouring events that share a grip number to twelve pitch-class flags
 * and a lowest pitch, then turns these into one chord. chooseChord() lets score() rate each
 * flagged class as a root and keeps the strongest, falling back on the lowest pitch when nothing
 * scores. annotate() writes the outcome back into the events, while findChord() returns it for a
 * loose set of notes. Both gather through GatheredNotes, so octave and note order do not affect
 * the scoring.
 */
#include "instruments/song/annotators/RootAnnotator.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int pitchClasses = 12;

// Intervals above a root, in semitones.
constexpr int majorSecond = 2, minorThird = 3, majorThird = 4, fourth = 5, flatFifth = 6, fifth = 7, minorSixth = 8,
              majorSixth = 9, minorSeventh = 10, majorSeventh = 11;

// A score of 0 means that the root makes no known chord; chooseChord() relies on this default.
struct Candidate
{
    int score = 0;
    ChordKind kind = ChordKind::major;
};

using PitchClassSet = std::array<bool, pitchClasses>;

/** The chord a root makes with the pitch classes present, with its score. */
Candidate score (const PitchClassSet& present, int root)
{
    // The sum wraps within the octave: for root 9 the fifth is (9 + 7) % 12 = 4.
    const auto has = [&] (int interval) { return present[(size_t) ((root + interval) % pitchClasses)]; };
    using K = ChordKind;

    // Every path in this branch returns, so the kinds tested after it are for roots without a
    // perfect fifth. The order of the tests decides between kinds: with both thirds present the
    // major one wins, and a major seventh hides a minor one.
    if (has (fifth))
    {
        if (has (majorThird))
        {
            if (has (majorSeventh))
                return { 4, K::majorSeventh };
            // Classes 0, 4, 7, 10 and 2 on root 0 score 5, the highest score there is; without the
            // 2 they score 4.
            if (has (minorSeventh))
                return has (majorSecond) ? Candidate { 5, K::ninth } : Candidate { 4, K::dominantSeventh };
            if (has (majorSixth))
                return has (majorSecond) ? Candidate { 4, K::sixNine } : Candidate { 3, K::sixth };
            if (has (majorSecond))
                return { 4, K::addNine };
            return { 2, K::major };
        }

        if (has (minorThird))
        {
            if (has (majorSixth))
                return { 4, K::minorSixth };
            if (has (majorSecond))
                return { 4, K::minorNinthOrDiminished };
            if (has (minorSeventh))
                return { 4, K::minorSeventh };
            return { 3, K::minor };
        }

        if (has (majorSecond))
            return { 3, K::suspendedSecond };
        if (has (fourth))
            return { 3, K::suspendedFourth };
        return { 2, K::major };
    }

    // The tests below overwrite one another, so the last match wins. Classes 0, 3, 6 and 10 first
    // match the two-of-three test with score 3 and are then raised to seventhFlatFive with 4.
    Candidate result;
    if ((int) has (minorThird) + (int) has (flatFifth) + (int) has (majorSixth) >= 2)
        result = { 3, K::minorNinthOrDiminished };
    if (has (minorThird) && has (flatFifth) && has (minorSeventh))
        result = { 4, K::seventhFlatFive };
    if (has (majorThird) && has (minorSixth))
        result = { 4, K::augmented };
    return result;
}
/** The pitch classes and the lowest sounding pitch of a run's notes. */
struct GatheredNotes
{
    PitchClassSet present {};
    // -1 stands for no pitch yet; add() drops negative pitches, so a real one cannot be mistaken
    // for it.
    int lowest = -1;

    void add (const Tuning& tuning, const TabNote& note)
    {
        const int pitch = TrackAnnotator::soundingPitch (tuning, note);
        if (pitch < 0)
            return;
        present[(size_t) (pitch % pitchClasses)] = true;
        lowest = lowest < 0 ? pitch : std::min (lowest, pitch);
    }
};

std::pair<int, ChordKind> chooseChord (const GatheredNotes& notes)
{
    const auto& present = notes.present;
    int bestRoot = 0;
    Candidate best;

    for (int root = 0; root < pitchClasses; ++root)
    {
        if (! present[(size_t) root])
            continue;

        const auto candidate = score (present, root);
        // The strict comparison keeps the lower class on a tie: 0, 4 and 8 score 4 as augmented on
        // each of the three roots, and 0 stays. A higher score still wins later: with 0, 4, 7 and
        // 9, root 0 scores 3 as a sixth, then root 9 takes over with 4 as a minor seventh.
        if (candidate.score > best.score)
        {
            best = candidate;
            bestRoot = root;
        }
    }

    if (best.score > 0)
        return { bestRoot, best.kind };

    // No chord: the lowest note is the root, minor only when its minor third and not its major
    // third is present.
    const int root = notes.lowest < 0 ? 0 : notes.lowest % pitchClasses;
    const auto has = [&] (int interval) { return present[(size_t) ((root + interval) % pitchClasses)]; };
    return { root, ! has (majorThird) && has (minorThird) ? ChordKind::minor : ChordKind::major };
}
} // namespace

std::pair<int, ChordKind> RootAnnotator::findChord (const std::vector<TabNote>& notes, const Tuning& tuning)
{
    GatheredNotes gathered;
    for (const auto& note : notes)
        gathered.add (tuning, note);
    return chooseChord (gathered);
}

bool RootAnnotator::annotate (Track& track, bool)
{
    const int count = track.events.size();

    // Each pass handles one run of adjacent events and then jumps past it. The same grip number
    // coming back after a different one starts a new run with its own chord.
    for (int first = 0; first < count;)
    {
        auto* head = track.events.getUnchecked (first);
        int last = first;
        while (last + 1 < count && track.events.getUnchecked (last + 1)->grip == head->grip)
            ++last;

        // The head's tuning serves the whole run, and the notes of markers count towards the chord
        // too.
        GatheredNotes gathered;
        for (int i = first; i <= last; ++i)
            for (const auto& note : track.events.getUnchecked (i)->notes)
                gathered.add (head->tuning, note);

        if (! head->notes.empty())
            if (const int pitch = soundingPitch (head->tuning, head->notes.front()); pitch >= 0)
                head->root = (uint16_t) (pitch % pitchClasses);

        const auto [root, kind] = chooseChord (gathered);

        for (int i = first; i <= last; ++i)
        {
            auto* event = track.events.getUnchecked (i);
            // Markers are passed over so that a chord kind does not replace their chordOrMarker
            // value.
            if (event->kind != EventKind::marker)
            {
                event->root = (uint16_t) root;
                event->chordOrMarker = (uint8_t) kind;
            }
        }

        first = last + 1;
    }

    return true;
}

// Cost of annotating a track of 2,000 events (chord progressions and single-note lines, rests
// now and then; tests/support/TabTrackFixtures.h) on the message thread.
//
// BM_AnnotatorsBaseline: Track::rebuildGrips() on the annotated track, the one pass over every
// event and note that each search annotator ends with (run first; keep it when filtering).
// BM_GripAnnotator, BM_FingerAnnotator, BM_RootAnnotator: one annotator on a track that has its
// input (the finger annotator a gripped track), with onlyIfNeeded off so that it always runs.
// BM_SetTrack: TarvexPlayer::setTrack on a fresh track: all three, in order, only where needed.
// BM_GripAnnotatorWorstCase: 2,000 events of one chord, so that every run of up to 31 events is
// a grip and the search meets every state it can (about 31 per event).
// Counters: "ms_per_track" and "vsBaseline" (ratio to the baseline's time); the search
// annotators also give "reserved_mb", the memory one search reserves whatever the track
// (node pool, open heap, state table and successor cache; pages are touched only as nodes are
// made, at most BestFirstSearch::poolSize of them).
// Target: the three annotators together (BM_SetTrack) in at most 1 s per track.

#include "engine/TarvexPlayer.h"
#include "instruments/song/annotators/FingerAnnotator.h"
#include "instruments/song/annotators/GlobalGripAnnotator.h"
#include "instruments/song/annotators/RootAnnotator.h"
#include "support/TabTrackFixtures.h"

#include "WallTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
constexpr int trackEvents = 2000;

double& annotatorsBaselineNs()
{
    static double value = 0.0;
    return value;
}

void reportAnnotators (benchmark::State& state, double elapsedNs, bool isBaseline)
{
    const double perIteration = elapsedNs / (double) state.iterations();
    if (isBaseline)
        annotatorsBaselineNs() = perIteration;
    if (annotatorsBaselineNs() > 0.0)
        state.counters["vsBaseline"] = perIteration / annotatorsBaselineNs();
    state.counters["ms_per_track"] = perIteration / 1.0e6;
}

Track::Ptr grippedTrack()
{
    auto track = tabfixtures::songLikeTrack (trackEvents);
    GlobalGripAnnotator().annotate (*track, false);
    return track;
}

void BM_AnnotatorsBaseline (benchmark::State& state)
{
    const auto track = grippedTrack();
    reportAnnotators (state, bench::wallNanoseconds (state, [&] { track->rebuildGrips(); }), true);
}

void BM_GripAnnotator (benchmark::State& state)
{
    const auto track = tabfixtures::songLikeTrack (trackEvents);
    reportAnnotators (state,
                      bench::wallNanoseconds (
                          state, [&] { benchmark::DoNotOptimize (GlobalGripAnnotator().annotate (*track, false)); }),
                      false);
    state.counters["reserved_mb"] = (double) GlobalGripAnnotator::searchBytes() / (1024.0 * 1024.0);
}

void BM_GripAnnotatorWorstCase (benchmark::State& state)
{
    const auto track =
        tabfixtures::trackOf (std::vector<tabfixtures::Event> ((size_t) trackEvents, tabfixtures::fMajor));
    reportAnnotators (state,
                      bench::wallNanoseconds (
                          state, [&] { benchmark::DoNotOptimize (GlobalGripAnnotator().annotate (*track, false)); }),
                      false);
    state.counters["reserved_mb"] = (double) GlobalGripAnnotator::searchBytes() / (1024.0 * 1024.0);
}

void BM_FingerAnnotator (benchmark::State& state)
{
    const auto track = grippedTrack();
    reportAnnotators (
        state,
        bench::wallNanoseconds (state, [&] { benchmark::DoNotOptimize (FingerAnnotator().annotate (*track, false)); }),
        false);
    state.counters["reserved_mb"] = (double) FingerAnnotator::searchBytes() / (1024.0 * 1024.0);
}

void BM_RootAnnotator (benchmark::State& state)
{
    const auto track = grippedTrack();
    reportAnnotators (
        state,
        bench::wallNanoseconds (state, [&] { benchmark::DoNotOptimize (RootAnnotator().annotate (*track, false)); }),
        false);
}

void BM_SetTrack (benchmark::State& state)
{
    TarvexPlayer::Ptr player { new TarvexPlayer() };
    double elapsed = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto track = tabfixtures::songLikeTrack (trackEvents);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        player->setTrack (track);
        elapsed += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        player->setTrack (nullptr);
        track = nullptr;
        state.ResumeTiming();
    }

    reportAnnotators (state, elapsed, false);
    state.counters["reserved_mb"] =
        (double) std::max (GlobalGripAnnotator::searchBytes(), FingerAnnotator::searchBytes()) / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (BM_AnnotatorsBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GripAnnotator)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GripAnnotatorWorstCase)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FingerAnnotator)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RootAnnotator)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SetTrack)->Unit (benchmark::kMillisecond);

/*
 * Two clocks serve one bound: isPast() compares the cheap one first and reads the thread's own
 * only once the moment has passed.
 */
#include "midimachines/lua/ScriptDeadline.h"

#include <chrono>
#include <ctime>

std::int64_t ScriptDeadline::clockNow() noexcept
{
    return (std::int64_t) std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t ScriptDeadline::threadProcessorNow() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (std::int64_t) now.tv_sec * 1000000000 + (std::int64_t) now.tv_nsec;
}

void ScriptDeadline::set (std::int64_t momentNs, std::int64_t processorNs) noexcept
{
    moment = momentNs;
    processorMoment = momentNs != 0 && processorNs > 0 ? threadProcessorNow() + processorNs : 0;
}

bool ScriptDeadline::isPast() noexcept
{
    if (moment == 0)
        return false;

    const auto now = clockNow();

    if (now < moment || processorMoment == 0)
        return now >= moment;

    // Processor time: the time the thread waited (a busy machine) is given back.
    const auto used = threadProcessorNow();

    if (used >= processorMoment)
        return true;

    // With 5 ms allowed and 2 ms used, the next processor reading comes 3 ms from now; one thread
    // cannot spend those 3 ms any sooner, so the bound is not overlooked.
    moment = now + (processorMoment - used);
    return false;
}

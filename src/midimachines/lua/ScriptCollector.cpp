/*
 * Runs one thread that polls the joined clients under clientsMutex and sleeps for the shortest
 * wait they answer.
 */
#include "midimachines/lua/ScriptCollector.h"

#include <algorithm>

ScriptCollector::ScriptCollector()
    : juce::Thread ("Script collector")
{
    startThread (juce::Thread::Priority::normal);
}

ScriptCollector::~ScriptCollector()
{
    signalThreadShouldExit();
    notify();
    // With -1 this waits without a time limit for run() to end.
    stopThread (-1);
}

void ScriptCollector::join (Client& client)
{
    {
        const std::lock_guard<std::mutex> lock (clientsMutex);
        clients.push_back (&client);
    }

    notify();
}

void ScriptCollector::leave (Client& client)
{
    const std::lock_guard<std::mutex> lock (clientsMutex);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

void ScriptCollector::run()
{
    while (! threadShouldExit())
    {
        int waitMs = idleWaitMs;

        {
            const std::lock_guard<std::mutex> lock (clientsMutex);

            // An answer of 0 or less becomes 1 ms, since a negative wait would never time out.
            for (auto* client : clients)
                waitMs = std::min (waitMs, std::max (1, client->workBetweenBlocks()));
        }

        wait (waitMs);
    }
}

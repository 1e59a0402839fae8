#pragma once

// The thread that does the scripts' work between audio blocks in live play: each binding
// (LuaAPI) that joins it is asked, a few times a block, to step its script's collector for what
// the script's callbacks allocated and to ready the memory its next block may allocate. The
// binding does that work under its script lock, soon after a block has ended, so that the next
// block, which only tries the lock, finds it free. One thread serves every script of the process;
// it runs while at least one binding has joined (juce::SharedResourcePointer), at an ordinary
// priority, and asks less often while no client has work.
//
// Threads: join() and leave() on any thread but the render thread; leave() waits until the
// thread is done with the client. Clients are asked on the collector's own thread.

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

class ScriptCollector : private juce::Thread
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;

        /** Does what waits (or nothing); answers how many milliseconds may pass before the client
            is asked again. [the collector's thread] */
        virtual int workBetweenBlocks() = 0;
    };

    /** How long the thread waits when no client asks for less. */
    static constexpr int idleWaitMs = 50;

    ScriptCollector();
    ~ScriptCollector() override;

    void join (Client& client);

    /** The client is never asked again once this returns. */
    void leave (Client& client);

private:
    void run() override;

    std::mutex clientsMutex; // held while a client works
    std::vector<Client*> clients;

    JUCE_DECLARE_NON_COPYABLE (ScriptCollector)
};

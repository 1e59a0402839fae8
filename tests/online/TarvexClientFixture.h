#pragma once

// A download client against the loopback server, with a listener that records what the client
// reports and a pump that runs the client's reply timer until its request has been dispatched.

#include "online/TarvexClient.h"
#include "support/LoopbackServer.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace fixtures
{
/** Records every call as text: "hello 1", "renew 0", "data <command> <status> <bytes>", "none";
    progress fractions apart. A hook may act inside a call. */
class RecordingListener : public TarvexClient::Listener
{
public:
    void helloResult (bool ok) override { record ("hello " + juce::String ((int) ok)); }
    void renewResult (bool ok) override { record ("renew " + juce::String ((int) ok)); }

    void dataReceived (const juce::String& command, int status, juce::MemoryBlock& data) override
    {
        lastData = data;
        record ("data " + command + " " + juce::String (status) + " " + juce::String ((int) data.getSize()));
    }

    void noResponse() override { record ("none"); }
    void progress (float fraction) override { fractions.push_back (fraction); }

    juce::StringArray calls;
    std::vector<float> fractions;
    juce::MemoryBlock lastData;
    std::function<void (const juce::String& call)> hook;

private:
    void record (const juce::String& call)
    {
        calls.add (call);
        if (hook)
            hook (call);
    }
};

class TarvexClientTest : public ::testing::Test
{
protected:
    static constexpr const char* machineIdentifier = "M00-1b-0a-ff-5c-07";
    static constexpr int replyWaitMs = 15000;

    juce::ScopedJuceInitialiser_GUI juceEnvironment;
    LoopbackServer server;
    std::unique_ptr<TarvexClient> client;
    RecordingListener listener;
    juce::StringArray logLines;

    void SetUp() override { client = makeClient (server.getBaseUrl()); }

    void TearDown() override
    {
        client.reset();
        server.stop();
    }

    std::unique_ptr<TarvexClient> makeClient (const juce::String& baseUrl, const juce::String& id = machineIdentifier)
    {
        auto made = std::make_unique<TarvexClient> (baseUrl, id);
        made->addListener (&listener);
        made->setLogger ([this] (const juce::String& line) { logLines.add (line); });
        return made;
    }

    /** Pumps messages until the client is idle and a listener call beyond `before` arrived. */
    bool waitForReply (int before = -1, int timeoutMs = replyWaitMs)
    {
        const auto start = before < 0 ? listener.calls.size() : before;
        return pumpMessagesUntil ([&] { return client->isIdle() && listener.calls.size() > start; }, timeoutMs);
    }

    /** Sends hello and waits for its result. */
    bool fetchServerKey()
    {
        const auto before = listener.calls.size();
        client->sendHello();
        return waitForReply (before) && listener.calls[before] == "hello 1";
    }

    juce::MemoryBlock serverKeyBytes() const
    {
        juce::MemoryBlock key;
        key.fromBase64Encoding (client->getServerKey());
        return key;
    }
};
} // namespace fixtures

#include "midimachines/lua/ScriptRenewal.h"

#include "midimachines/lua/LuaAPI.h"

LuaAPI::Renewal ScriptRenewal::renew (LuaAPI& api, juce::String& description, juce::String& link, juce::String* said)
{
    if (! api.interpreter.wasCutOff())
        return LuaAPI::Renewal::notNeeded;

    // The render thread goes on skipping the script until all is done (also when a failure
    // escapes here).
    struct Renewing
    {
        std::atomic<bool>& flag;
        explicit Renewing (std::atomic<bool>& f)
            : flag (f)
        {
            flag.store (true);
        }
        ~Renewing() { flag.store (false); }
    } renewal (api.renewing);

    auto result = LuaAPI::Renewal::loaded;
    const juce::ScopedLock sl (api.scriptLock);

    {
        api.references.reset();
        api.definedCallbacks.store (0);

        juce::String error;
        const bool opened = api.interpreter.renew();

        if (opened)
            api.registerFunctions();

        juce::String line;

        if (! opened || ! api.runScript (api.scriptText, error))
        {
            result = LuaAPI::Renewal::failed;
            line = juce::String (LuaAPI::cutOffNotice) + " " + LuaAPI::failedRenewalNotice
                   + (error.isNotEmpty() ? ": " + error : juce::String());
        }
        else
        {
            // OnStart runs again as the script expects; the widgets it made the first time stay,
            // and their values go back into the fresh globals (Listener::scriptLoadedAgain()).
            auto keptListeners = std::move (api.listeners);
            api.listeners.clear();
            api.callStart (description, link, 0.0);
            api.listeners = std::move (keptListeners);

            for (auto* listener : api.listeners)
                listener->scriptLoadedAgain();

            line = juce::String (LuaAPI::cutOffNotice) + " " + LuaAPI::renewalNotice;
        }

        api.report (line);

        if (said != nullptr)
            *said = line;
    }

    return result;
}

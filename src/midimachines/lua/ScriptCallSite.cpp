/*
 * Switches the running call's site and sets up that site's budget for the scope's lifetime.
 */
#include "midimachines/lua/ScriptCallSite.h"

ScriptCallSite::Scope::Scope (ScriptCallSite& callSite, Site site, LuaInterpreter& interpreter, bool offline)
    : owner (callSite),
      previous (callSite.site)
{
    // The initializer list has already saved the old site, so nested scopes restore theirs in
    // turn.
    owner.site = site;

    if (site == Site::messageThread)
    {
        budget.emplace (interpreter);
    }
    else if (site == Site::renderThread)
    {
        charged.emplace (interpreter, offline);
        stack.emplace (interpreter.getStackFloor());
    }
}

/*
 * Removes an observer from its engine, if set, after derived destructors have run.
 */
#include "engine/TarvexEngineObserver.h"

#include "engine/TarvexEngine.h"

TarvexEngineObserver::~TarvexEngineObserver()
{
    if (engine != nullptr)
        engine->removeObserver (this);
}

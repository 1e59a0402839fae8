/*
 * Throws the current exception again to sort it by type, so it needs one being handled: a bare
 * throw without one terminates the process.
 */
#include "platform/ThreadCancellation.h"

#include <cxxabi.h>

void ThreadCancellation::letPass()
{
    try
    {
        throw;
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
    }
}

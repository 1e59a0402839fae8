#pragma once

// Running a text in a script's interpreter as the binding runs the script's main chunk and the
// files Include names: the text up to its first zero byte, named by the text itself (so that Lua
// names its places "[string \"...\"]:12:"), text only (a precompiled chunk is refused), in a
// protected call that keeps the stack as it was. A failure's text loses the position prefix, so
// that it begins with the line number.
//
// Threads: where the binding runs it, under the script lock.

#include <string>

class LuaInterpreter;

namespace ScriptTextChunk
{
/** Loads and runs text; false, with the error's text, when it does not load or run. */
bool run (LuaInterpreter& interpreter, const std::string& text, std::string& error);
} // namespace ScriptTextChunk

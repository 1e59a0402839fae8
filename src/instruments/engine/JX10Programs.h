#pragma once

// The JX10 synthesizer's 45 factory programs: each a name and the 24 parameter values of
// JX10Engine in its parameter order.
//
// Threads: built once, on first use (message thread), and only read afterwards.

#include "instruments/engine/EngineProgramTable.h"

#include <vector>

namespace JX10Programs
{
constexpr int numPrograms = 45;

const std::vector<EngineProgramTable::Definition>& getFactoryPrograms();
} // namespace JX10Programs

#pragma once

// Writing bytes whole to an open file descriptor: write(2) again after a partial write or a call a
// signal interrupted, until every byte is written or the descriptor refuses more. It calls nothing
// but write(2), so a signal handler may use it as well.
//
// Threads: any; signal context too.

#include <cstddef>

/** True when every byte was written; false at the first write that failed or wrote nothing. */
bool writeEveryByte (int descriptor, const void* bytes, std::size_t size) noexcept;

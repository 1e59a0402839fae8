#pragma once

// A script's reads and writes of files, charged to the running call's budget as the library's
// other work is (ScriptLibraryCosts::charge()), at what they cost: every byte a read takes from a
// file costs the budget as it is taken, so that a read the budget cannot pay for stops within the call's bound,
// with the budget's error, wherever the bytes come from (a line of a sparse file of many gigabytes,
// which Lua's own reader takes without a step its count sees, a file of /proc that never ends). A
// write costs its bytes before it is made.
//  - the reads: io.read, a file's read, and the line iterators io.lines and a file's lines give;
//    the formats are Lua's ("*l", "*L", "*a", "*n", a count of bytes; none reads a line) with
//    Lua's results: nil at the end of the file (an empty string for "*a"), nil with the system's
//    message and number when the file fails, a line iterator that raises a read's failure and
//    closes the file io.lines opened at its end. A line keeps every byte it holds, a zero byte
//    too. "*n" takes the whitespace before the number as any read does, then a number of at most
//    maxNumberCharacters characters as the C library scans one ("%lf": decimal or hexadecimal, an
//    exponent, "inf", "nan");
//  - the writes: io.write and a file's write, each string or number's bytes.
// Everything else of a file is Lua's (open, close, seek, setvbuf, flush). Where files may not be
// reached at all (an audio callback, ScriptFileAccess) the stand-ins here are refused first.
//
// Threads: set up inside a protected call of the interpreter being built (message thread); the
// functions run where the script calls them, under the script lock.

#include <cstddef>

struct lua_State;

namespace ScriptFileReads
{
// What the reads and writes cost, in instructions of a script's that take about as long
// (bench/midimachines/ScriptFileReadsBench.cpp).

/** Each format a read reads, and each write call, beyond its bytes. */
inline constexpr double callInstructions = 60.0;

/** The bytes a line (or the whitespace before a number) takes one by one, for an instruction. */
inline constexpr double lineBytesPerInstruction = 2.0;

/** The bytes "*a", a count of bytes or a write moves in blocks, for an instruction. */
inline constexpr double blockBytesPerInstruction = 4.0;

/** A number "*n" scans, beyond the whitespace before it. */
inline constexpr double numberInstructions = 160.0;

/** The longest number "*n" reads, as the C library's scan with that width. */
inline constexpr int maxNumberCharacters = 200;

/** Puts the charged reads and writes over Lua's (the io library open, its files' methods in their
    own table, LuaSandbox). */
void chargeFileWork (lua_State* L);
} // namespace ScriptFileReads

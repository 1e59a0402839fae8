#pragma once

// Which recogniser listens to the instrument: none, the guitar's (monophonic or polyphonic, as the
// player's polyphony says) or the bass's. The player's factory builds the recogniser of its mode,
// and the salience front end chooses its bass or guitar rules by it. A plain value, safe on any
// thread.
//
// The numbers are the program's mode numbers; a value of the type that names none of the modes
// below is treated as none.

enum class RecognitionMode : int
{
    none = 0,
    guitar = 10,
    bass = 20
};

#pragma once

// The two editions one code base builds: the bass edition "Dunmerro" (one note at a time) and the
// guitar edition "Corvella" (up to six pitches). The build chooses one; modules whose defaults
// differ by edition take the edition as a constructor argument, so that tests can build either.

enum class Edition
{
    bass,
    guitar
};

/** The edition of this build. */
inline constexpr Edition buildEdition = PELVANORE_GUITAR_EDITION ? Edition::guitar : Edition::bass;

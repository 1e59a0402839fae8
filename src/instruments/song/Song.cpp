/*
 * Lets go of a song's tracks one by one from the back, an order the vector's own destructor does
 * not promise.
 */
#include "instruments/song/Song.h"

Song::~Song()
{
    while (! tracks.empty())
        tracks.pop_back();
}

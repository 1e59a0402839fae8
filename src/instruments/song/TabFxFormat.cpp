/*
 * Connects the ScoreFormat interface to TabFxReader and TabFxWriter; the stereoSounds option
 * affects reading only, and writing ignores it.
 */
#include "instruments/song/TabFxFormat.h"

#include "instruments/song/TabFxReader.h"
#include "instruments/song/TabFxWriter.h"

Song::Ptr TabFxFormat::read (juce::InputStream& input, bool headersOnly, juce::String& error)
{
    return TabFxReader::read (input, stereoSounds, headersOnly, error);
}

bool TabFxFormat::write (juce::OutputStream& output, const Song& song)
{
    return TabFxWriter::write (output, song);
}

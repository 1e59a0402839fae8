#pragma once

// The chunks of a WAV file, checked before JUCE's WAV reader opens it. The reader trusts what
// each chunk says of itself: it allocates the declared size of a cue, sampler, instrument or
// broadcast chunk before reading it and lists as many cue points or loops as that size has room
// for (a file of 129 bytes announcing a cue chunk of 8 MB gave three quarters of a million
// metadata entries and a minute's work), it goes round in place for ever in a list of labels that
// runs past the end of the file, it reads the rest of the file again for each label or text
// shorter than its own header, and it hands the text of "axml" and "iXML" chunks to JUCE's XML
// parser (which a deeply nested document takes down). So a WAV file is refused when
//  - a chunk other than the sample data runs past the end of the file;
//  - a label, note or text in a list of labels is shorter than its own header;
//  - an "axml" or "iXML" chunk holds text the XML checks refuse (model/SafeXml.h).
// The sample data may run past the end (a file cut short, a stream's placeholder size):
// RecordingLength measures what it holds.
//
// Message thread (plain file reading).

#include <juce_core/juce_core.h>

class WavChunkCheck
{
public:
    /** Walks the chunks of a RIFF or RF64 WAV file from the stream's position as JUCE's reader
        walks them; fails with what is wrong ("its \"cue \" chunk announces 8454160 bytes where
        the file holds 100 more"). Succeeds for a stream that is no WAV file (the readers decide). */
    static juce::Result check (juce::InputStream& in);
};

#pragma once

// The chunks of a WAV file, checked before JUCE's WAV reader opens it. The reader trusts what
// each chunk says of itself: it allocates the declared size of a cue, sampler, instrument or
// broadcast chunk before reading it and lists as many cue points or loops as that size has room
// for (a file of 129 bytes announcing a cue chunk of 8 MB gave three quarters of a million
// metadata entries and a minute's work), it goes round in place for ever in a list of labels that
// runs past the end of the file, it reads the rest of the file again for each label or text
// shorter than its own header, and it hands the text of "axml" and "iXML" chunks to JUCE's XML
// parser (which a deeply nested document takes down, and which reads some texts that are no XML
// as deep nesting). So a WAV file is refused when
//  - a chunk other than the sample data runs past the end of the file;
//  - a label, note or text in a list of labels is shorter than its own header;
//  - an "axml" or "iXML" chunk holds a document the XML checks refuse (model/SafeXml.h);
// and the reader is given the stream with those chunks hidden (prepare()): nothing in the program
// reads them, and JUCE's parser never sees them. The sample data may run past the end (a file cut
// short, a stream's placeholder size): RecordingLength measures what it holds.
//
// Message thread (plain file reading).

#include <juce_core/juce_core.h>

#include <memory>

class WavChunkCheck
{
public:
    /** Checks the chunks of a RIFF or RF64 WAV file from the stream's position, which JUCE's reader
        believes: result fails with what is wrong ("its \"cue \" chunk announces 8454160 bytes
        where the file holds 100 more") and succeeds for a stream that is no WAV file (the readers
        decide). Hands the stream back at that position, with the type of each "axml" and "iXML"
        chunk read as "JUNK", so that JUCE's reader skips it. */
    static std::unique_ptr<juce::InputStream> prepare (std::unique_ptr<juce::InputStream> stream, juce::Result& result);

private:
    static juce::Result check (juce::InputStream& in, juce::Array<juce::int64>& xmlChunks);
};

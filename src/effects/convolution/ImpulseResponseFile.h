#pragma once

// Reading an impulse response from an audio file (WAV, AIFF, FLAC or Ogg Vorbis). Each format
// that claims the file by its name extension, in that order, is asked for a reader; the first
// reader decides. Its first channels (at most maxResponseChannels) are read whole, and the rate is
// rounded to whole hertz. A response outside the limits of ImpulseResponseLimits.h, a file that
// ends before its audio data does, or samples that are not finite numbers are refused with a
// message that says why; a refused or unreadable file changes nothing.
//
// Threads: message thread (reading allocates and does file I/O).

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>

/** Reads `file` into buffer and sampleRate. Returns the empty string on success, else a message
    naming the file and the reason; buffer and sampleRate are then left as they were. */
juce::String readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& buffer, int& sampleRate);

/** The same for a file's bytes already in memory; fileName (its extension) chooses the formats
    that may read them. */
juce::String readImpulseResponseData (const void* data, std::size_t numBytes, const juce::String& fileName,
                                      juce::AudioBuffer<float>& buffer, int& sampleRate);

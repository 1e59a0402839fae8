#pragma once

// One downloadable sample bank as the maker's update file announces it: the download server's
// host, the bank's name, format and version, the address of its zip archive and its copyright
// line. The update checker makes one per entry of the file and carries it in its sample-bank
// message; the main window keeps the records it has seen, and the sampler editor and the
// sound-bank download row read them there. Nothing in a record is checked: it is the update
// file's text, so whoever opens the download address checks it first.
//
// Threads: a plain value, made on the update checker's thread and read on the message thread
// once the message that carries it has been handed over.

#include <juce_core/juce_core.h>

struct SampleBankRecord
{
    juce::String server;    // the download server's host, as the file's "server" gives it
    juce::String name;      // the bank's name, as the sampler editor looks it up
    juce::String format;    // the bank's format ("SFZ", ...)
    juce::String version;   // the bank's version text
    juce::String download;  // the absolute address of the bank's zip archive
    juce::String copyright; // the copyright line to show beside the download

    bool operator== (const SampleBankRecord& other) const
    {
        return server == other.server && name == other.name && format == other.format && version == other.version
               && download == other.download && copyright == other.copyright;
    }
};

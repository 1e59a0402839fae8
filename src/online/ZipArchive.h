#pragma once

// A zip archive from outside (a downloaded sample bank or update package), read through libzip.
// libzip finds the end record, reads the central directory (zip64 records included) and checks
// the archive whole as it opens it: the end record's count must be the directory's, and every
// entry's local header must agree with its directory record, so an archive whose parts disagree
// (an end record that counts 2 entries of 3, two archives one after the other) is refused as a
// whole rather than read in part. An entry's bytes are unpacked as they are read, and libzip
// checks them against the entry's CRC-32 once the last byte has been read.
//
// Entry names are the bytes the archive holds, not converted from any code page, so that a name
// that is not UTF-8 stays one; sizes and CRC-32s are what the directory says. Only stored and
// deflated entries are unpacked (canUnpack): every archive the program has written or taken is
// one of those, and another method's decoder is code an archive from outside need not reach.
//
// Threads: one object is used by one thread at a time; objects on different threads are
// independent.

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

struct zip;
struct zip_file;

class ZipArchive
{
public:
    /** Why an archive or an entry could not be read. */
    enum class Fault
    {
        none,
        notAnArchive, // no end record (a page, a file cut short), or none that fits the file
        inconsistent, // the end record, the directory and the local headers disagree
        unsupported,  // a packing method, encryption or a multi-part archive it does not read
        checksum,     // the unpacked bytes do not match the entry's CRC-32
        damaged,      // the packed bytes cannot be unpacked
        unreadable,   // the file could not be opened or read
    };

    struct Entry
    {
        juce::String name;                // the stored bytes, "/" separated as the archive has them
        juce::int64 uncompressedSize = 0; // as the directory says
        juce::uint32 crc = 0;
        int method = 0; // the packing method's number in the zip format (0 stored, 8 deflate)
        bool isEncrypted = false;
        bool isSymbolicLink = false; // a Unix mode of a link
    };

    /** An entry's bytes as they unpack. */
    class EntryStream
    {
    public:
        ~EntryStream();

        /** Up to maxBytes unpacked bytes; 0 at the end; -1 on a fault (getFault() says which). The
            read that meets the end checks the CRC-32 of every byte before it. */
        int read (void* buffer, int maxBytes);

        Fault getFault() const noexcept { return fault; }
        const juce::String& getError() const noexcept { return error; } // libzip's words

    private:
        friend class ZipArchive;
        explicit EntryStream (zip_file*);

        zip_file* file;
        Fault fault = Fault::none;
        juce::String error;

        JUCE_DECLARE_NON_COPYABLE (EntryStream)
    };

    /** Opens the archive in the file. */
    explicit ZipArchive (const juce::File& file);

    /** Opens the archive in memory; the bytes must outlive the object. */
    ZipArchive (const void* data, size_t size);

    ~ZipArchive();

    bool isOpen() const noexcept { return archive != nullptr; }
    Fault getFault() const noexcept { return fault; }               // why it did not open
    const juce::String& getError() const noexcept { return error; } // libzip's words

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The entry's bytes, or nullptr (with the reason in fault and error) when it cannot be read. */
    std::unique_ptr<EntryStream> openEntry (size_t index, Fault& fault, juce::String& error);

    /** True for the packing methods read here: stored and deflate. */
    static bool canUnpack (int method) noexcept;

    /** A packing method's usual name ("bzip2"), or "method N". */
    static juce::String methodName (int method);

private:
    void readEntries();

    zip* archive = nullptr;
    Fault fault = Fault::none;
    juce::String error;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (ZipArchive)
};

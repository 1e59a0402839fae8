#include "online/ZipArchive.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <zip.h>

namespace
{
constexpr int openFlags = ZIP_RDONLY | ZIP_CHECKCONS;
constexpr int unixModeShift = 16; // a Unix mode sits in the upper half of the external attributes

ZipArchive::Fault faultOf (int code)
{
    switch (code)
    {
        case ZIP_ER_OK:
            return ZipArchive::Fault::none;
        case ZIP_ER_NOZIP:
            return ZipArchive::Fault::notAnArchive;
        case ZIP_ER_INCONS:
            return ZipArchive::Fault::inconsistent;
        case ZIP_ER_MULTIDISK:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_OPNOTSUPP:
            return ZipArchive::Fault::unsupported;
        case ZIP_ER_CRC:
            return ZipArchive::Fault::checksum;
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_EOF:
            return ZipArchive::Fault::damaged;
        default:
            return ZipArchive::Fault::unreadable;
    }
}

juce::String textOf (zip_error_t* error)
{
    return juce::String::fromUTF8 (zip_error_strerror (error));
}

/** libzip's error as a fault and its words; a failure that names no error counts as otherwise. */
void takeError (zip_error_t* error, ZipArchive::Fault otherwise, ZipArchive::Fault& fault, juce::String& text)
{
    fault = faultOf (zip_error_code_zip (error));
    text = textOf (error);

    if (fault == ZipArchive::Fault::none)
        fault = otherwise;
}

juce::String textOf (int code)
{
    zip_error_t error;
    zip_error_init_with_code (&error, code);
    auto text = textOf (&error);
    zip_error_fini (&error);
    return text;
}
} // namespace

//==============================================================================
ZipArchive::EntryStream::EntryStream (zip_file* fileToRead)
    : file (fileToRead)
{
}

ZipArchive::EntryStream::~EntryStream()
{
    zip_fclose (file);
}

int ZipArchive::EntryStream::read (void* buffer, int maxBytes)
{
    if (fault != Fault::none)
        return -1;

    const auto got = zip_fread (file, buffer, (zip_uint64_t) juce::jmax (0, maxBytes));

    if (got < 0)
    {
        takeError (zip_file_get_error (file), Fault::unreadable, fault, error);
        return -1;
    }

    return (int) got;
}

//==============================================================================
ZipArchive::ZipArchive (const juce::File& file)
{
    int code = ZIP_ER_OK;
    archive = zip_open (file.getFullPathName().toRawUTF8(), openFlags, &code);

    if (archive == nullptr)
    {
        zip_error_t reason;
        zip_error_init_with_code (&reason, code);
        takeError (&reason, Fault::unreadable, fault, error);
        zip_error_fini (&reason);
        return;
    }

    readEntries();
}

ZipArchive::ZipArchive (const void* data, size_t size)
{
    zip_error_t reason;
    zip_error_init (&reason);

    // No bytes are read from a place of their own: libzip is never handed a null pointer.
    static const char none = 0;
    auto* source = zip_source_buffer_create (size > 0 ? data : &none, size, 0, &reason);

    if (source != nullptr)
    {
        archive = zip_open_from_source (source, openFlags, &reason);

        if (archive == nullptr)
            zip_source_free (source);
    }

    if (archive == nullptr)
        takeError (&reason, Fault::unreadable, fault, error);

    zip_error_fini (&reason);

    if (archive != nullptr)
        readEntries();
}

ZipArchive::~ZipArchive()
{
    if (archive != nullptr)
        zip_discard (archive);
}

void ZipArchive::readEntries()
{
    const auto count = zip_get_num_entries (archive, 0);
    entries.reserve ((size_t) juce::jmax ((zip_int64_t) 0, count));

    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t stat;
        zip_stat_init (&stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;

        if (zip_stat_index (archive, (zip_uint64_t) i, ZIP_FL_ENC_RAW, &stat) != 0
            || zip_file_get_external_attributes (archive, (zip_uint64_t) i, 0, &system, &attributes) != 0)
        {
            takeError (zip_get_error (archive), Fault::inconsistent, fault, error);
            entries.clear();
            zip_discard (archive);
            archive = nullptr;
            return;
        }

        Entry entry;
        entry.name = juce::String::fromUTF8 (stat.name != nullptr ? stat.name : "");
        entry.uncompressedSize =
            (stat.valid & ZIP_STAT_SIZE) != 0
                ? (juce::int64) std::min (stat.size, (zip_uint64_t) std::numeric_limits<juce::int64>::max())
                : 0;
        entry.crc = (stat.valid & ZIP_STAT_CRC) != 0 ? stat.crc : 0;
        entry.method = (stat.valid & ZIP_STAT_COMP_METHOD) != 0 ? (int) stat.comp_method : 0;
        entry.isEncrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        entry.isSymbolicLink = ((attributes >> unixModeShift) & S_IFMT) == S_IFLNK;
        entries.push_back (entry);
    }
}

std::unique_ptr<ZipArchive::EntryStream> ZipArchive::openEntry (size_t index, Fault& why, juce::String& text)
{
    why = Fault::none;
    text = {};

    if (archive == nullptr || index >= entries.size())
    {
        why = Fault::unreadable;
        return nullptr;
    }

    if (! canUnpack (entries[index].method) || entries[index].isEncrypted)
    {
        why = Fault::unsupported;
        text = textOf (entries[index].isEncrypted ? ZIP_ER_ENCRNOTSUPP : ZIP_ER_COMPNOTSUPP);
        return nullptr;
    }

    auto* file = zip_fopen_index (archive, (zip_uint64_t) index, 0);

    if (file == nullptr)
    {
        takeError (zip_get_error (archive), Fault::unreadable, why, text);
        return nullptr;
    }

    return std::unique_ptr<EntryStream> (new EntryStream (file));
}

bool ZipArchive::canUnpack (int method) noexcept
{
    return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE;
}

juce::String ZipArchive::methodName (int method)
{
    switch (method)
    {
        case ZIP_CM_STORE:
            return "stored";
        case ZIP_CM_DEFLATE:
            return "deflate";
        case ZIP_CM_DEFLATE64:
            return "deflate64";
        case ZIP_CM_BZIP2:
            return "bzip2";
        case ZIP_CM_LZMA:
            return "LZMA";
        case ZIP_CM_XZ:
            return "XZ";
        default:
            return "method " + juce::String (method);
    }
}

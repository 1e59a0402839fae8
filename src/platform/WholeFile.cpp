#include "platform/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace WholeFile
{
namespace
{
static_assert (std::char_traits<char>::length (partialExtension) + 1 + 1 + 16 == partialNameExtraBytes);

/** A name beside the file that no other writer picks: hidden, with a random part. */
juce::File partialFileFor (const juce::File& file)
{
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return file.getSiblingFile ("." + file.getFileName() + "-" + suffix + partialExtension);
}

juce::Result writeAndCheck (const juce::File& partial, const void* data, size_t size)
{
    {
        juce::FileOutputStream out (partial);

        if (! out.openedOk() || (size > 0 && ! out.write (data, size)))
            return juce::Result::fail (out.getStatus().failed() ? out.getStatus().getErrorMessage()
                                                                : juce::String ("the write failed"));

        out.flush(); // on Linux this also syncs the file to the disk

        if (out.getStatus().failed())
            return out.getStatus();
    }

    // A write cut short (a full disk, a file size limit) is not always reported as an error: the
    // file's length tells.
    return partial.getSize() == (juce::int64) size ? juce::Result::ok()
                                                   : juce::Result::fail ("the disk took only part of it");
}
} // namespace

juce::Result replace (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File() || file.isDirectory())
        return juce::Result::fail ("it is no file");

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made;

    const auto partial = partialFileFor (file);
    auto result = writeAndCheck (partial, data, size);

    // rename() replaces the old file in one step; juce::File::moveFileTo() would delete it first.
    if (result.wasOk() && std::rename (partial.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        result = juce::Result::fail ("it cannot take the new file's place: " + juce::String (std::strerror (errno)));

    if (result.failed())
        partial.deleteFile();

    return result;
}

bool write (const juce::File& file, const void* data, size_t size)
{
    return replace (file, data, size).wasOk();
}

bool writeText (const juce::File& file, const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return write (file, bytes, text.getNumBytesAsUTF8());
}
} // namespace WholeFile

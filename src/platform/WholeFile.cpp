#include "platform/WholeFile.h"

#include <cstdio>

namespace WholeFile
{
namespace
{
/** A name beside the file that no other writer picks: hidden, with a random part. */
juce::File partialFileFor (const juce::File& file)
{
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return file.getSiblingFile ("." + file.getFileName() + "-" + suffix + partialExtension);
}

bool writeAndCheck (const juce::File& partial, const void* data, size_t size)
{
    {
        juce::FileOutputStream out (partial);

        if (! out.openedOk() || (size > 0 && ! out.write (data, size)))
            return false;

        out.flush(); // on Linux this also syncs the file to the disk

        if (out.getStatus().failed())
            return false;
    }

    // A write cut short (a full disk, a file size limit) is not always reported as an error: the
    // file's length tells.
    return partial.getSize() == (juce::int64) size;
}
} // namespace

bool write (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    const auto partial = partialFileFor (file);

    // rename() replaces the old file in one step; juce::File::moveFileTo() would delete it first.
    if (writeAndCheck (partial, data, size)
        && std::rename (partial.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        return true;

    partial.deleteFile();
    return false;
}

bool writeText (const juce::File& file, const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return write (file, bytes, text.getNumBytesAsUTF8());
}
} // namespace WholeFile

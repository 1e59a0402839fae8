#include "engine/ShippedFolder.h"

#include "platform/WholeFile.h"

namespace
{
const juce::File& made (const juce::File& folder)
{
    folder.createDirectory();
    return folder;
}

bool take (FileLock& lock, int timeoutMs)
{
    return lock.lock (timeoutMs) || ! lock.isHeldElsewhere();
}
} // namespace

ShippedFolder::ShippedFolder (const juce::File& folder, int timeoutMs)
    : lock (made (folder), false),
      writable (take (lock, timeoutMs)),
      record (folder)
{
}

bool ShippedFolder::save()
{
    if (! writable)
        return false;

    return ! record.hasChanged()
           || WholeFile::writeText (record.getFolder().getChildFile (ShippedFiles::shippedListName), record.toText());
}

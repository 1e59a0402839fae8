/*
 * Asks stat() for the file's type; a path it cannot examine, such as a missing one, answers false.
 */
#include "platform/RegularFile.h"

#include <sys/stat.h>

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

#include "ui/main/UpdatePackage.h"

#include "online/LinuxDownloadNames.h"
#include "online/ZipArchive.h"
#include "platform/WholeFile.h"

#include <regex>

namespace UpdatePackage
{
bool isValidVersion (const juce::String& version)
{
    static const std::regex pattern (R"(^\d{1,3}\.\d{1,3}\.\d{1,3}( ?beta\d{0,3})?$)");
    return std::regex_match (version.toStdString(), pattern);
}

juce::String fileNameFor (const juce::String& productName, const juce::String& version)
{
    static const juce::String productCharacters { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_" };

    if (productName.trim().isEmpty() || ! productName.containsOnly (productCharacters) || ! isValidVersion (version))
        return {};

    return (productName + "-" + version + linuxDownloads::packageSuffix).replaceCharacter (' ', '-');
}

bool isArchive (const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return false;

    const ZipArchive archive (data.getData(), data.getSize());
    return archive.isOpen() && ! archive.getEntries().empty();
}

juce::Result save (const juce::File& folder, const juce::String& fileName, const juce::MemoryBlock& data)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return juce::Result::fail ("there is no folder " + folder.getFullPathName());

    const auto file = folder.getChildFile (fileName);

    if (fileName.isEmpty() || file.getParentDirectory() != folder)
        return juce::Result::fail ("the name " + fileName + " leaves the folder");

    return WholeFile::replace (file, data.getData(), data.getSize());
}
} // namespace UpdatePackage

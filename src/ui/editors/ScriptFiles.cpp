/*
 * Loads and stores script texts and translates between script files and their names below a
 * scripts folder. read() and save() return false with a message in error, and leave error
 * untouched when they succeed. fileNamed() answers a name it refuses with an empty File, which
 * save() in turn rejects.
 */
#include "ui/editors/ScriptFiles.h"

#include <algorithm>

namespace
{
constexpr const char* scriptExtension = ".lua";
} // namespace

bool ScriptFiles::read (const juce::File& script, juce::String& text, juce::String& error)
{
    text = {};

    // A script that does not exist yet reads as empty text and counts as success.
    if (! script.exists())
        return true;

    // The size is tested before loading, so an oversized file is not pulled into memory, and again
    // on the loaded bytes, since the file may grow in between.
    if (script.isDirectory() || script.getSize() > maxBytes)
    {
        error = script.getFileName() + " is not a script of at most " + juce::String (maxBytes / 1024) + " kB";
        return false;
    }

    juce::MemoryBlock bytes;

    if (! script.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxBytes)
    {
        error = script.getFileName() + " could not be read";
        return false;
    }

    const auto* data = static_cast<const char*> (bytes.getData());
    // The text ends at the first zero byte; without one std::find returns the end and all the
    // bytes are taken.
    const auto length = std::find (data, data + bytes.getSize(), '\0') - data;
    text = juce::String::fromUTF8 (data, (int) length);
    return true;
}

bool ScriptFiles::save (const juce::File& script, const juce::String& text, juce::String& error)
{
    if (script == juce::File() || script.isDirectory())
    {
        error = "there is no script to save into";
        return false;
    }

    if (const auto made = script.getParentDirectory().createDirectory(); made.failed())
    {
        error = made.getErrorMessage();
        return false;
    }

    // The new text goes into a temporary file beside the script, so a failure while writing leaves
    // the old script as it was. The temporary file is deleted when this object goes out of scope.
    juce::TemporaryFile temporary (script);

    {
        // The inner block closes the stream before the replacement below; Windows does not let a
        // file still open for writing be moved over the target.
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.writeString (text))
        {
            error = "the folder " + script.getParentDirectory().getFullPathName() + " cannot be written";
            return false;
        }

        // The stream buffers its output, so a full disk may show only once the rest is flushed;
        // the status is therefore read after it.
        out.flush();

        if (out.getStatus().failed())
        {
            error = out.getStatus().getErrorMessage();
            return false;
        }
    }

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = script.getFullPathName() + " cannot be replaced";
        return false;
    }

    return true;
}

juce::String ScriptFiles::nameOf (const juce::File& scriptsFolder, const juce::File& script)
{
    // "drums/fill.lua" below the folder becomes "drums/fill"; a file with another extension keeps
    // it in its name.
    const auto path = script.getRelativePathFrom (scriptsFolder);
    return path.endsWithIgnoreCase (scriptExtension) ? path.dropLastCharacters (juce::String (scriptExtension).length())
                                                     : path;
}

juce::File ScriptFiles::fileNamed (const juce::File& scriptsFolder, const juce::String& name)
{
    const auto trimmed = name.trim();

    // getChildFile() returns an absolute path as it stands, ignoring the folder, so such names are
    // refused beforehand. Backslashes are refused because the check of the parts below splits at
    // "/" alone, while Windows separates folders with them too.
    if (trimmed.isEmpty() || juce::File::isAbsolutePath (trimmed) || trimmed.startsWithChar ('~')
        || trimmed.containsChar ('\\') || trimmed.containsChar ('\0'))
        return {};

    // Refuses "a//b" for its empty part and "../a" for climbing out of the folder.
    for (const auto& part : juce::StringArray::fromTokens (trimmed, "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    // An extension in the name is replaced, not added to: "fill" and "fill.txt" both give
    // "fill.lua". The finished path must still lie below the folder.
    const auto target = scriptsFolder.getChildFile (trimmed).withFileExtension (scriptExtension);
    return target.isAChildOf (scriptsFolder) ? target : juce::File();
}

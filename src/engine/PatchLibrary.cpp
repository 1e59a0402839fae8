/*
 * Turns patch names into files of the patches folder and back, and lists, loads, saves, renames
 * and deletes those files. Two sets of rules apply: a strict one for names a user makes up, and a
 * looser one for names of files already in the folder; only a name that passes the looser one gets
 * a file path. The folder is asked for afresh on each operation, while the list of names is kept
 * until a rescan, which a successful save, rename or delete triggers. The search for a MIDI
 * program reads that kept list, so the list must have been built first.
 */
#include "engine/PatchLibrary.h"

#include "model/EmptiedFolders.h"
#include "model/FolderWalk.h"
#include "model/SafeXml.h"
#include "model/Utf8Text.h"
#include "platform/WholeFile.h"
#include "rack/PatchKeys.h"

#include <cstring>
#include <unordered_set>

namespace
{
// Used both for a new name and for the file name of a patch already listed, so the user reads the
// same sentence for either.
const juce::String tooLongText { "A patch name cannot be that long." };
const juce::String backslashText { "A patch name cannot contain \"\\\"; \"/\" ends the name of its sub-folder." };
const juce::String emptyPartText { "A sub-folder's name before a \"/\", and the name after it, cannot be empty or "
                                   "blank." };
const juce::String blankEndText { "A patch name, and each sub-folder's name in it, cannot begin or end with a blank." };
} // namespace

PatchLibrary::PatchLibrary (std::function<juce::File()> findFolderToUse, const juce::String& defaultName)
    : findFolder (std::move (findFolderToUse)),
      defaultPatchName (defaultName)
{
}

// The reason text is itself the test, here and in the two other checks built this way, so a rule
// and its sentence cannot drift apart.
bool PatchLibrary::isValidName (const juce::String& name)
{
    return describeNameProblem (name).isEmpty();
}

juce::String PatchLibrary::describeNameProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "Type a name for the patch.";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '/' || c == '\\')
            return "A patch name cannot contain \"/\" or \"\\\".";

        // Covers the control characters below the space, DEL (0x7f) and the range 0x80 to 0x9f.
        // The no-break space, 0xa0, is the first character allowed again.
        if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            return "A patch name cannot contain control characters.";
    }

    if (name.startsWithChar ('.'))
        return "A patch name cannot start with \".\".";

    // The limit counts bytes, not characters: an "é" uses two of them.
    if (name.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        return tooLongText;

    return {};
}

bool PatchLibrary::isValidPath (const juce::String& name)
{
    return describePathProblem (name).isEmpty();
}

juce::String PatchLibrary::describePathProblem (const juce::String& name)
{
    if (name.isEmpty())
        return describeNameProblem (name);

    if (name.containsChar ('\\'))
        return backslashText;

    if (name.startsWithChar ('/') || name.endsWithChar ('/') || name.contains ("//"))
        return emptyPartText;

    const auto parts = juce::StringArray::fromTokens (name, "/", {});

    // A part of blanks only would pass describeNameProblem(), so it is caught here, before the
    // blank-end check could answer with a less fitting sentence.
    for (const auto& part : parts)
        if (part.trim().isEmpty())
            return emptyPartText;

    // The byte limit holds for each part on its own, since each becomes one folder or file name;
    // the whole path may be longer.
    for (const auto& part : parts)
        if (const auto problem = describeNameProblem (part); problem.isNotEmpty())
            return problem;

    // Text that went through tidyPath() first cannot fail this check.
    for (const auto& part : parts)
        if (part.trim() != part)
            return blankEndText;

    return {};
}

juce::String PatchLibrary::tidyPath (const juce::String& typed)
{
    auto parts = juce::StringArray::fromTokens (typed, "/", {});

    for (auto& part : parts)
        part = part.trim();

    return parts.joinIntoString ("/");
}

bool PatchLibrary::isFactoryName (const juce::String& name)
{
    for (const auto* factoryName : factoryPatchNames)
        if (name.equalsIgnoreCase (factoryName))
            return true;

    return false;
}

bool PatchLibrary::isProtectedName (const juce::String& name)
{
    // A built-in name always loads the built-in patch: a file saved under it could never be loaded.
    const juce::String prefix (protectedPrefix);
    // The whole path is compared, not its last part: "test tone" and "Test Set/Lead" are
    // protected, "Testing" and "Live/Default" are not.
    return name.equalsIgnoreCase (factoryPatchNames[0]) || name.startsWithIgnoreCase (prefix)
           || BuiltInPatches::findText (name) != nullptr;
}

bool PatchLibrary::isListableName (const juce::String& name)
{
    return describeListingProblem (name).isEmpty();
}

juce::String PatchLibrary::describeListingProblem (const juce::String& name)
{
    if (name.isEmpty())
        return "no patch has the empty name";

    // Text that is not UTF-8 cannot be stored (the settings, a host's state) and read back the
    // same: no listed file has such a name.
    const auto* bytes = name.toRawUTF8();

    if (! Utf8Text::isWellFormed (bytes, std::strlen (bytes)))
        return "the name is not UTF-8 text";

    if (name.startsWithChar ('/'))
        return "a patch name is a path inside the patches folder, not from the root";

    if (name.endsWithChar ('/') || name.contains ("//"))
        return "a part of the name between \"/\" is empty";

    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        if (part == "." || part == "..")
            return "\"" + part + "\" cannot be a part of a patch name: a patch name stays inside the patches folder";

    return {};
}

juce::File PatchLibrary::getFile (const juce::String& name) const
{
    return getFileIn (findFolder(), name);
}

juce::File PatchLibrary::getFileIn (const juce::File& folder, const juce::String& name)
{
    // Joined as text: juce::File::getChildFile would read a leading "~" as the home folder.
    if (folder == juce::File() || ! isListableName (name))
        return {};

    // The extension is appended, not swapped in, so a name with dots keeps them: "v1.2" gives
    // "v1.2.opatch".
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name + PatchKeys::fileExtension);
}

bool PatchLibrary::exists (const juce::String& name) const
{
    // Answered without looking at the disk, so a name that merely begins with the protected prefix
    // counts as taken too.
    if (isProtectedName (name))
        return true;

    return getFile (name).existsAsFile();
}

juce::String PatchLibrary::describeSaveProblem (const juce::String& name) const
{
    const auto problem = describePathProblem (name);

    if (problem.isEmpty() || ! isListableName (name))
        return problem;

    // A listed patch: the list holds no hidden file, nor one in a hidden folder.
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        if (part.startsWithChar ('.'))
            return problem;

    if (! getFile (name).existsAsFile())
        return problem;

    // Only the file name is measured, because the folders above it already exist. Without a "/"
    // the whole name is the file name.
    if (name.fromLastOccurrenceOf ("/", false, false).getNumBytesAsUTF8() > (size_t) maxNameBytes)
        return tooLongText;

    return {};
}

const juce::StringArray& PatchLibrary::getNames (bool rescan)
{
    // An empty list means it was not built yet. The reference returned is to the member itself, so
    // its contents change with the next rescan.
    if (! rescan && ! names.isEmpty())
        return names;

    names.clear();

    const juce::String extension (PatchKeys::fileExtension);
    const auto folder = findFolder();
    juce::Array<juce::File> candidates;
    // Added without asking whether the file exists, as this patch needs none.
    candidates.add (folder.getChildFile (factoryPatchNames[0] + extension));

    if (! folder.getChildFile (defaultPatchName).existsAsFile())
        candidates.add (folder.getChildFile (defaultPatchName + extension));

    // Hidden files are no patches: a save in progress writes its new file under a hidden name.
    FolderWalk::Request request;
    request.wildcard = "*" + extension;
    candidates.addArray (FolderWalk::find (folder, request).files);

    // Each name once, found in a set: the list is read whenever it is shown, and a folder may hold
    // thousands of patches.
    std::unordered_set<juce::String> listed;

    for (const auto& file : candidates)
    {
        auto name = file.getRelativePathFrom (folder);

        // Only the last dot goes, which is the extension's own: "Groove....opatch" becomes
        // "Groove...".
        if (name.endsWith (extension))
            name = name.upToLastOccurrenceOf (".", false, false);

        // A user's own file for "Default" or the default patch is the one patch of that name.
        if (listed.insert (name).second)
            names.add (name);
    }

    // findNameForProgram() takes the first match, so this order decides between two patches that
    // carry the same number.
    names.sort (true);
    return names;
}

juce::String PatchLibrary::findNameForProgram (int program) const
{
    if (program < 0 || program > maxProgramNumber)
        return {};

    for (const auto& name : names)
    {
        auto numberPart = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

        // "Live/007 _Lead" has become "007 _Lead" above and becomes "007" here.
        if (numberPart.contains (" _"))
            numberPart = numberPart.upToFirstOccurrenceOf (" _", false, false);

        if (! numberPart.containsOnly ("0123456789"))
            continue;

        // "007" becomes "7". A number of zeros only becomes empty and is passed over below, so
        // program 0 finds no patch.
        const auto digits = numberPart.trimCharactersAtStart ("0");

        if (digits.isNotEmpty() && digits.getIntValue() == program)
            return name;
    }

    return {};
}

std::unique_ptr<juce::XmlElement> PatchLibrary::read (const juce::String& name, juce::String& problem) const
{
    problem.clear();

    // The built-in patches never come from a file, even when one of their name exists.
    if (auto builtIn = BuiltInPatches::parse (name.isEmpty() ? juce::String (factoryPatchNames[0]) : name))
        return builtIn;

    if (const auto listing = describeListingProblem (name); listing.isNotEmpty())
    {
        problem = listing;
        return nullptr;
    }

    const auto file = getFile (name);

    // A link whose target is gone does not count as existing, yet it is not reported as a missing
    // file: it goes on to the parser.
    if (! file.exists() && ! file.isSymbolicLink())
    {
        problem = "there is no file " + file.getFullPathName();
        return nullptr;
    }

    auto document = SafeXml::parse (file, problem);

    if (document == nullptr)
        return nullptr;

    if (! document->hasTagName (PatchKeys::documentTag))
    {
        problem = "it holds no patch";
        return nullptr;
    }

    return document;
}

bool PatchLibrary::write (const juce::String& name, const juce::XmlElement& document)
{
    if (describeSaveProblem (name).isNotEmpty())
        return false;

    const auto file = getFile (name);
    // The document is written only when its folder exists or could be made. The rescan follows a
    // failed write as well.
    const bool written = file.getParentDirectory().createDirectory().wasOk() && writeDocument (document, file);
    getNames (true);
    return written;
}

bool PatchLibrary::rename (const juce::String& oldName, const juce::String& newName)
{
    // Only the new name must meet the strict rules; the old one may be any listable name, so a
    // file with an awkward name can be renamed to a proper one.
    if (! isValidPath (newName))
        return false;

    const auto source = getFile (oldName);
    const auto destination = getFile (newName);

    // Whatever holds the new name (a patch, or a folder the move would remove) stays.
    if (! source.existsAsFile() || destination.exists() || isProtectedName (newName))
        return false;

    // Sub-folders are made only after every refusal above, so a refused rename leaves no new
    // folder behind.
    const bool moved = destination.getParentDirectory().createDirectory().wasOk() && source.moveFileTo (destination);

    // Must follow the move: until then the old folder still holds the file and is not empty.
    if (moved)
        EmptiedFolders::remove (findFolder(), source);

    getNames (true);
    return moved;
}

bool PatchLibrary::remove (const juce::String& name)
{
    const auto file = getFile (name);

    // deleteFile() also answers true when there is nothing to delete, so the first test is what
    // makes a missing patch answer false.
    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    EmptiedFolders::remove (findFolder(), file);
    getNames (true);
    return true;
}

juce::MemoryBlock PatchLibrary::makeFileBytes (const juce::XmlElement& document)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, juce::XmlElement::TextFormat());
    return text.getMemoryBlock();
}

bool PatchLibrary::writeDocument (const juce::XmlElement& document, const juce::File& file)
{
    // The whole document is turned into bytes in memory before the disk is touched.
    const auto bytes = makeFileBytes (document);
    return replaceFile (file, bytes.getData(), bytes.getSize());
}

bool PatchLibrary::writePatchFile (const juce::String& name, const juce::MemoryBlock& bytes, const juce::File& folder)
{
    // Checks a plain name, not a path: unlike write(), this refuses "Sub/Lead", so the file lands
    // directly in the given folder.
    if (! isValidName (name))
        return false;

    return replaceFile (getFileIn (folder, name), bytes.getData(), bytes.getSize());
}

bool PatchLibrary::replaceFile (const juce::File& file, const void* data, size_t size)
{
    // The new document replaces the old one only once it is complete: a failed write leaves the
    // old patch as it was.
    return WholeFile::write (file, data, size);
}

#pragma once

// The patch files of the patches folder: one "<name>.opatch" per patch, the patch document as
// XML. The library names them (valid names, the factory patches that exist without files, the
// protected names no file may take), lists them, finds the patch a MIDI program selects, and
// reads and writes them; a write never leaves a half-written patch behind.
//
// Message thread.

#include "platform/WholeFile.h"
#include "rack/BuiltInPatches.h"
#include "rack/PatchKeys.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

class PatchLibrary
{
public:
    /** The patches the program ships: they exist without files (BuiltInPatches). The first one,
        "Default", is the empty patch. */
    static constexpr auto factoryPatchNames = BuiltInPatches::names;

    /** Names beginning with this (in any case) are kept for factory patches: no file takes them. */
    static constexpr const char* protectedPrefix = "Test ";

    /** The highest program number a patch name can carry. */
    static constexpr int maxProgramNumber = 999;

    /** findFolder answers the patches folder (it may change while the library lives);
        defaultPatchName is always part of the list. */
    PatchLibrary (std::function<juce::File()> findFolder, const juce::String& defaultPatchName);

    /** The names a patch may be given (saved, created, renamed to): each becomes a file of the
        patches folder that can be written. False for the empty name, for names holding "/", "\",
        a leading "." (so "." and "..") or control characters, and for names longer than
        maxNameBytes in UTF-8. Dots elsewhere are a file name's own ("Groove...", "x..y"): with
        no separator a name cannot leave the folder. */
    static bool isValidName (const juce::String& name);

    /** Why isValidName is false for the name, as a sentence for the user; empty when it is true. */
    static juce::String describeNameProblem (const juce::String& name);

    /** The names a patch may be given by the user (created, saved, renamed to): a name, or a path
        that says the patch's sub-folder of the patches folder ("Live Set/Gig Tone", sub-folders
        made as needed), each part between "/" valid as isValidName says. False for an empty part
        (a leading, doubled or trailing "/") or one of blanks only, for a part that begins or ends
        with a blank (a folder "Live Set " would stand beside "Live Set", looking the same) and
        for "\". */
    static bool isValidPath (const juce::String& name);

    /** Why isValidPath is false for the name, as a sentence for the user; empty when it is true. */
    static juce::String describePathProblem (const juce::String& name);

    /** A name as the user typed it, as the name they mean: each part between "/" without the
        blanks at its ends ("Live Set / Gig Tone D" is "Live Set/Gig Tone D"). A part of blanks
        becomes empty, which isValidPath refuses. */
    static juce::String tidyPath (const juce::String& typed);

    /** The longest name, in UTF-8 bytes, whose file (the name and the file extension) a whole-file
        write can make: its hidden file beside it needs a longer name still. */
    static constexpr int maxNameBytes =
        WholeFile::maxFileNameBytes - (int) std::char_traits<char>::length (PatchKeys::fileExtension);

    /** True for the factory patches' names, in any case. */
    static bool isFactoryName (const juce::String& name);

    /** True for "Default" and the names beginning with protectedPrefix, in any case, and for the
        built-in patches' exact names: no file takes them. */
    static bool isProtectedName (const juce::String& name);

    /** The file of a name in the patches folder: the name taken literally (a leading "~" is no
        home folder), followed by ".opatch"; a null File for a name that is not listable
        (isListableName), so that no name reaches outside the folder. */
    juce::File getFile (const juce::String& name) const;

    /** True for the protected names and when the patch file exists as a file; false for names
        that are not listable. */
    bool exists (const juce::String& name) const;

    /** Why a save may not write the named patch, as a sentence for the user; empty when it may.
        A save takes any valid path (isValidPath), and a listed patch's own name (its file exists, and neither
        it nor a folder above it is hidden) whatever the name holds: the patch is written back
        where it lies, in its sub-folder ("Sub Folder/Sub Pick") and under the file name it has.
        Its file name must leave room for the hidden file the save writes first (maxNameBytes). */
    juce::String describeSaveProblem (const juce::String& name) const;

    /** The patch names of the folder and its sub-folders ("Sub/name"), "Default" and the default
        patch always among them and each name once, sorted ignoring case; rebuilt when rescan is
        set or the list is empty. Hidden files (a save in progress) are no patches. */
    const juce::StringArray& getNames (bool rescan);

    /** The first listed name whose number part (the file name up to " _", digits only, leading
        zeros allowed) equals program; empty when none does or program > maxProgramNumber. */
    juce::String findNameForProgram (int program) const;

    /** The document of a name: the built-in document for a built-in patch's exact name
        ("Default" also for the empty name), which never reads a file; else the parsed file; null
        when there is no file or it holds no patch, with the reason in problem (the file's path
        and what is wrong with it, or why the name names no file). A file the XML
        checks refuse (SafeXml: nested too deeply, ...) never reaches the parser; text after a
        zero byte (the preset files of earlier versions end in one) is not read. */
    std::unique_ptr<juce::XmlElement> read (const juce::String& name, juce::String& problem) const;

    /** Writes the document as the named patch, replacing its file (and making the sub-folders its
        name says). The new file is written beside the old one and then takes its place, so a
        failed write keeps the old patch. Refuses the names describeSaveProblem() refuses. The list
        is rescanned. */
    bool write (const juce::String& name, const juce::XmlElement& document);

    /** Moves a patch file (any listable name) to a new name, which says its sub-folder as a saved
        patch's does ("Sub/Old" to "Sub/New", "Old" to "Other/Old", "Sub/Old" to "Old"): the new
        name is a valid path, nothing holds it yet and it is not protected; its sub-folders are
        made as needed. The sub-folders the move leaves empty go (EmptiedFolders). The list
        is rescanned. */
    bool rename (const juce::String& oldName, const juce::String& newName);

    /** Deletes a patch file (any listable name); the sub-folders this leaves empty go
        (EmptiedFolders). The list is rescanned. */
    bool remove (const juce::String& name);

    /** The bytes of a patch file holding the document, the one form every patch file is written
        in: the XML declaration, an empty line, the document with one element a line indented by
        two spaces, CR LF line ends, and nothing after the last line. */
    static juce::MemoryBlock makeFileBytes (const juce::XmlElement& document);

    /** Writes the document to the file (makeFileBytes()) through a hidden file beside it that
        replaces it once complete. */
    static bool writeDocument (const juce::XmlElement& document, const juce::File& file);

    /** Writes a patch file's bytes (makeFileBytes()) as folder/name.opatch. Like writeDocument(),
        the file is replaced only by a complete new one. Refuses invalid names. The list is not
        rescanned. */
    static bool writePatchFile (const juce::String& name, const juce::MemoryBlock& bytes, const juce::File& folder);

    /** The names the list may hold: UTF-8 text (the list leaves out files whose names are not),
        a file's path below the folder without its extension, parts joined by "/" (a patch in a
        sub-folder), none of them empty, "." or "..". Any such name names a file inside the
        patches folder; a file the user put there may have a name that isValidName refuses and is
        still listed, loaded, renamed and deleted. */
    static bool isListableName (const juce::String& name);

    /** Why isListableName is false for the name, as a reason that follows the name in a message
        ("it leads out of the patches folder"); empty when it is true. */
    static juce::String describeListingProblem (const juce::String& name);

private:
    /** getFile() in the given folder. */
    static juce::File getFileIn (const juce::File& folder, const juce::String& name);

    /** Replaces the file with the bytes through a hidden file beside it. */
    static bool replaceFile (const juce::File& file, const void* data, size_t size);

    std::function<juce::File()> findFolder;
    const juce::String defaultPatchName;
    juce::StringArray names;
};

#pragma once

// A settings file in memory: the names and values of a file in JUCE's properties-file form, read
// without JUCE's XML parser and written whole.
//
// Reading takes every form JUCE's properties file writes: its XML form (a "PROPERTIES" element
// holding one "VALUE" per name, the value in "val", or, for a value JUCE stored as XML, the element
// it holds, read as that element written on one line), through the reader of outside XML
// (model/XmlReader.h, with SafeXml's limits), and its two binary forms (a magic number, then,
// compressed by zlib or not, the count of values and each name and value as text ending in a zero
// byte). A file is read exactly or refused whole, so that a save never writes back less than it
// held: refused are XML that breaks the rules or has anything after its document element, XML
// that is not exactly UTF-8 (a byte no UTF-8 has, a zero byte; or UTF-16 after its byte-order mark)
// or that declares another encoding (ISO-8859-1, say), compressed data that is no whole zlib
// stream or has bytes after it, a binary form that ends before its last value or has bytes after
// it, more than maxValues values, and a name or value that is no UTF-8 text or holds a document
// the XML rules refuse; what it held stays on disk for the caller to keep. Writing puts every
// value into "val" as the text it is, in the XML form JUCE's properties file reads as well.
//
// Message thread.

#include <juce_events/juce_events.h>

#include <memory>

class SettingsFile : public juce::PropertySet
{
public:
    /** Far more values than the program keeps. */
    static constexpr int maxValues = 2000;

    enum class Reading
    {
        readTheFile,
        startEmpty // the file is not read (it may not be), and holds no values in memory
    };

    /** Reads the file unless told not to; a missing file holds no values. Names compare with
        case. */
    SettingsFile (const juce::File& file, Reading reading);
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** Why the file could not be read; empty when it read, was missing or was not read. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    /** Whether a value changed since the file was read or last saved. */
    bool needsToBeSaved() const noexcept { return changed; }
    void setNeedsToBeSaved (bool needsSaving) noexcept { changed = needsSaving; }

    /** Writes every value into the file, replacing it whole (writeSettingsFile()); false when it
        could not be written. */
    bool save();

    /** Saves when a value changed since the last save. */
    bool saveIfNeeded();

    /** Saves a change this long after it is made, with the changes made meanwhile; a negative
        time (the default) leaves every save to the caller. */
    void saveChangesAfter (int milliseconds);

    /** From now on nothing is written over the file (it could not be read, and could not be set
        aside either): a save writes nothing and answers false. */
    void refuseSaves() noexcept { savesRefused = true; }

protected:
    void propertyChanged() override;

private:
    class SaveTimer;

    const juce::File file;
    juce::String readProblem;
    bool changed = false;
    bool savesRefused = false;
    std::unique_ptr<SaveTimer> saveTimer;
};

/** Reads the names and values of a settings file into values (emptied first; it keeps its own
    rule for the case of names). True for a file that is missing (no values) or read; false, with
    the reason in problem, for one that is no settings file or is refused (see above). */
bool readSettingsFile (const juce::File& file, juce::StringPairArray& values, juce::String& problem);

/** Moves a settings file that could not be read aside, so that no save writes over it: to
    "<name>.unreadable", or "<name> 2.unreadable" and so on up to 100 when that is taken. Where it
    went, or a null File when it could not be moved. */
juce::File setUnreadableFileAside (const juce::File& file);

/** Why writeSettingsFile() fails when a folder is where the file should be. */
inline constexpr const char* folderInPlaceReason = "it is a folder, not a file";

/** Writes the values as the settings file, in JUCE's XML form with every value as the text it
    is: JUCE's own save stores a value that parses as XML ("<in", say) as an element, which reads
    back as another text. A value without a name is left out, as JUCE's XML form has no room for
    it. The file is replaced whole or not at all (a link in its place keeps pointing at it); false
    with the reason when it could not be written (folderInPlaceReason, ...). */
juce::Result writeSettingsFile (const juce::File& file, const juce::StringPairArray& values);

#include "rack/settings/SettingsFile.h"

#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "model/Utf8Text.h"
#include "model/XmlReader.h"
#include "platform/WholeFile.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
// The names JUCE's properties file writes and reads.
constexpr const char* documentTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

constexpr const char* unreadableSuffix = ".unreadable";
constexpr int mostUnreadableCopies = 100;

const auto binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
const auto compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

/** The names and values of a file, gathered in its order and checked as they come: a name or value
    that is no UTF-8 text (a binary form holds any bytes, and a name would be saved as another) or
    that holds a document the XML rules refuse makes the file refused. A later value of a name
    replaces the earlier one. They are kept in a map and handed over at once: a set() of each
    value into the settings would look through all the values before it. */
class ValueCollector
{
public:
    /** False, with the reason in problem, for a name or value that may not be kept. */
    bool add (const juce::String& name, const juce::String& value, juce::String& problem)
    {
        ++count;

        if (problem = SafeXml::findProblemInValue (name); problem.isNotEmpty())
            problem = "the name of its value " + juce::String (count) + ": " + problem;
        else if (problem = SafeXml::findProblemInValue (value); problem.isNotEmpty())
            problem = "its value \"" + name + "\": " + problem;
        else
            values[name] = value;

        return problem.isEmpty();
    }

    void handTo (juce::StringPairArray& settings) const { settings.addMap (values); }

private:
    std::map<juce::String, juce::String> values;
    int count = 0;
};

juce::String tooMany (int count)
{
    return "it holds more than " + juce::String (count) + " values";
}

/** The UTF-8 text of a file in UTF-16 (its byte-order mark first), converted unit for unit; false
    when the units are no UTF-16 text (an odd byte at the end, a surrogate without its pair, a zero
    unit): such a file would not read as what it holds. */
bool convertUtf16 (const juce::MemoryBlock& data, std::string& text, juce::String& problem)
{
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    const auto size = data.getSize();
    const bool bigEndian = juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);

    if (size % 2 != 0)
    {
        problem = "its UTF-16 text ends in half a character";
        return false;
    }

    std::u16string units;
    units.reserve (size / 2);

    for (size_t i = 2; i < size; i += 2)
        units.push_back (bigEndian ? (char16_t) ((bytes[i] << 8) | bytes[i + 1])
                                   : (char16_t) ((bytes[i + 1] << 8) | bytes[i]));

    for (size_t i = 0; i < units.size(); ++i)
    {
        const auto unit = units[i];
        const bool high = unit >= 0xd800 && unit < 0xdc00;
        const bool low = unit >= 0xdc00 && unit < 0xe000;

        if (unit == 0 || low || (high && (i + 1 == units.size() || units[i + 1] < 0xdc00 || units[i + 1] >= 0xe000)))
        {
            problem = "it is not UTF-16 text";
            return false;
        }

        i += high ? 1 : 0;
    }

    units.push_back (0);
    text = juce::String (
               juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (units.data())))
               .toStdString();
    return true;
}

/** True for the encodings a settings file may declare: it is read as UTF-8 (or UTF-16 after its
    byte-order mark), and a file that names another holds other characters than it would read. */
bool isDeclarable (const juce::String& encoding, bool utf16)
{
    return encoding.isEmpty() || encoding.equalsIgnoreCase ("UTF-8") || (utf16 && encoding.equalsIgnoreCase ("UTF-16"));
}

bool readXmlForm (const juce::MemoryBlock& data, juce::StringPairArray& values, juce::String& problem)
{
    // Read exactly or not at all: a byte no UTF-8 has would be read as U+FFFD, and a zero byte
    // would end the text, and the next save would keep neither.
    std::string converted;
    auto text = UserFile::findUtf8Bytes (data);
    const bool utf16 = ! text.has_value();

    if (utf16)
    {
        if (! convertUtf16 (data, converted, problem))
            return false;

        text = converted;
    }
    else if (text->find ('\0') != std::string_view::npos)
    {
        problem = "it holds a zero byte";
        return false;
    }
    else if (! Utf8Text::isWellFormed (text->data(), text->size()))
    {
        problem = "it is not UTF-8 text";
        return false;
    }

    auto result =
        XmlReader::read (text->data(), text->size(), SafeXml::getLimits(), XmlReader::TextAfterDocument::refused);

    if (result.document == nullptr)
    {
        problem = result.problem;
        return false;
    }

    if (! isDeclarable (result.declaredEncoding, utf16))
    {
        problem =
            "it declares the encoding " + result.declaredEncoding + " and is read as " + (utf16 ? "UTF-16" : "UTF-8");
        return false;
    }

    const auto& document = *result.document;

    if (problem = SafeXml::findProblemInTree (document); problem.isNotEmpty())
        return false;

    // JUCE's properties file compares the tags ignoring case.
    if (! document.hasTagName (documentTag))
    {
        problem = "it holds no settings (its document element is <" + document.getTagName() + ">)";
        return false;
    }

    if (document.getNumChildElements() > SettingsFile::maxValues)
    {
        problem = tooMany (SettingsFile::maxValues);
        return false;
    }

    ValueCollector collector;

    for (const auto* value : document.getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* element = value->getFirstChildElement();
        const auto text = element != nullptr
                              ? element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute (valueAttribute);

        if (! collector.add (name, text, problem))
            return false;
    }

    collector.handTo (values);
    return true;
}

/** The compressed form's body, unpacked by zlib: a whole zlib (or gzip) stream and nothing after
    it, unpacked no further than the longest document the XML form may be. */
bool unpack (const char* packed, size_t size, juce::MemoryBlock& body, juce::String& problem)
{
    z_stream stream {};

    if (inflateInit2 (&stream, MAX_WBITS + 32) != Z_OK) // + 32: a zlib or a gzip header
    {
        problem = "it could not be unpacked (no memory)";
        return false;
    }

    stream.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (packed));
    stream.avail_in = (uInt) size;

    constexpr size_t pieceBytes = 64 * 1024;
    int status = Z_OK;

    while ((juce::int64) body.getSize() <= SafeXml::maxDocumentBytes)
    {
        const auto before = body.getSize();
        body.setSize (before + pieceBytes);
        stream.next_out = static_cast<Bytef*> (body.getData()) + before;
        stream.avail_out = (uInt) pieceBytes;
        status = inflate (&stream, Z_NO_FLUSH);
        body.setSize (before + pieceBytes - stream.avail_out);

        if (status != Z_OK)
            break;

        // Every byte read, room left, and no end: the stream was cut short.
        if (stream.avail_in == 0 && stream.avail_out != 0)
        {
            status = Z_BUF_ERROR;
            break;
        }
    }

    const juce::String message (stream.msg != nullptr ? stream.msg : "");
    const auto left = stream.avail_in;
    inflateEnd (&stream);

    if ((juce::int64) body.getSize() > SafeXml::maxDocumentBytes)
        problem = "it unpacks to more than " + juce::File::descriptionOfSizeInBytes (SafeXml::maxDocumentBytes);
    else if (status == Z_BUF_ERROR)
        problem = "its compressed data ends before its end";
    else if (status != Z_STREAM_END)
        problem = "its compressed data is damaged ("
                  + (message.isNotEmpty() ? message : "zlib error " + juce::String (status)) + ")";
    else if (left != 0)
        problem = "it holds " + juce::String ((juce::uint64) left) + " bytes after its compressed data";

    return problem.isEmpty();
}

/** The text of the binary form from position up to its zero byte, which position moves past;
    false when no zero byte ends it. (Whether it is UTF-8 text is asked of every name and value
    as they are gathered, ValueCollector.) */
bool readZeroEnded (const juce::MemoryBlock& data, size_t& position, juce::String& text)
{
    const auto* bytes = static_cast<const char*> (data.getData()) + position;
    const auto left = data.getSize() - position;
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, left));

    if (zero == nullptr)
        return false;

    text = juce::String::fromUTF8 (bytes, (int) (zero - bytes));
    position += (size_t) (zero - bytes) + 1;
    return true;
}

bool readBinaryForm (const juce::MemoryBlock& data, bool compressed, juce::StringPairArray& values,
                     juce::String& problem)
{
    juce::MemoryBlock body;
    const auto* afterMagic = static_cast<const char*> (data.getData()) + 4;

    if (! compressed)
        body.append (afterMagic, data.getSize() - 4);
    else if (! unpack (afterMagic, data.getSize() - 4, body, problem))
        return false;

    if (body.getSize() < 4)
    {
        problem = "it ends before the number of its values";
        return false;
    }

    const auto count = (int) juce::ByteOrder::littleEndianInt (body.getData());

    if (count < 0 || count > SettingsFile::maxValues)
    {
        problem = "it announces " + juce::String (count) + " values";
        return false;
    }

    size_t position = 4;
    ValueCollector collector;

    for (int i = 0; i < count; ++i)
    {
        juce::String name, value;

        if (! readZeroEnded (body, position, name) || ! readZeroEnded (body, position, value))
        {
            problem = "it ends inside its value " + juce::String (i + 1) + " of " + juce::String (count);
            return false;
        }

        if (name.isNotEmpty() && ! collector.add (name, value, problem))
            return false;
    }

    if (position != body.getSize())
    {
        problem = "it holds " + juce::String ((juce::uint64) (body.getSize() - position)) + " bytes after its "
                  + juce::String (count) + " values";
        return false;
    }

    collector.handTo (values);
    return true;
}
} // namespace

//==============================================================================
bool readSettingsFile (const juce::File& file, juce::StringPairArray& values, juce::String& problem)
{
    values.clear();
    problem.clear();

    if (! file.exists() && ! file.isSymbolicLink())
        return true;

    juce::MemoryBlock data;

    if (! UserFile::read (file, SafeXml::maxDocumentBytes, data, problem))
        return false;

    const auto magic = data.getSize() >= 4 ? (int) juce::ByteOrder::littleEndianInt (data.getData()) : 0;
    const bool read = magic == binaryMagic || magic == compressedMagic
                          ? readBinaryForm (data, magic == compressedMagic, values, problem)
                          : readXmlForm (data, values, problem);

    if (read)
        return true;

    values.clear();
    return false;
}

juce::File setUnreadableFileAside (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    auto aside = folder.getChildFile (file.getFileName() + unreadableSuffix);

    for (int n = 2; aside.exists() && n <= mostUnreadableCopies; ++n)
        aside = folder.getChildFile (file.getFileName() + " " + juce::String (n) + unreadableSuffix);

    return ! aside.exists() && file.moveFileTo (aside) ? aside : juce::File();
}

juce::Result writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    // A settings file that is a link keeps it: the new file replaces the link's target.
    const auto target = UserFile::resolveLinks (file);

    if (target == juce::File())
        return juce::Result::fail ("no file is named");

    // (A move of the finished file would put it into a folder in the file's place.)
    if (target.isDirectory())
        return juce::Result::fail (folderInPlaceReason);

    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail ("its folder could not be made: " + made.getErrorMessage());

    juce::XmlElement document (documentTag);

    for (int i = 0; i < values.size(); ++i)
    {
        const auto& key = values.getAllKeys()[i];

        if (key.isEmpty())
            continue;

        auto* value = document.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, key);
        value->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    const auto text = document.toString();
    return WholeFile::replace (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

//==============================================================================
class SettingsFile::SaveTimer : public juce::Timer
{
public:
    SaveTimer (SettingsFile& ownerToSave, int millisecondsToWait)
        : owner (ownerToSave),
          wait (millisecondsToWait)
    {
    }

    void changed() { startTimer (wait); }

    void timerCallback() override
    {
        stopTimer();
        owner.saveIfNeeded();
    }

private:
    SettingsFile& owner;
    const int wait;
};

SettingsFile::SettingsFile (const juce::File& fileToUse, Reading reading)
    : juce::PropertySet (false),
      file (fileToUse)
{
    if (reading == Reading::startEmpty)
        return;

    juce::StringPairArray values (false);
    readSettingsFile (file, values, readProblem);
    getAllProperties() = values;
}

SettingsFile::~SettingsFile() = default;

bool SettingsFile::save()
{
    if (savesRefused || ! writeSettingsFile (file, getAllProperties()))
        return false;

    changed = false;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    return ! changed || save();
}

void SettingsFile::saveChangesAfter (int milliseconds)
{
    saveTimer = milliseconds >= 0 ? std::make_unique<SaveTimer> (*this, milliseconds) : nullptr;
}

void SettingsFile::propertyChanged()
{
    changed = true;

    if (saveTimer != nullptr)
        saveTimer->changed();
}

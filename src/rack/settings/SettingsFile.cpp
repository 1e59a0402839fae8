#include "rack/settings/SettingsFile.h"

#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "platform/WholeFile.h"

namespace
{
// The names JUCE's properties file writes and reads.
constexpr const char* documentTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

const auto binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
const auto compressedMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

/** Why a name or value may not be kept, or empty: text that is no UTF-8 (a binary form holds any
    bytes, and a name would be saved as another) or a document the XML rules refuse. */
juce::String findProblemInValues (const juce::StringPairArray& values)
{
    for (int i = 0; i < values.size(); ++i)
    {
        if (const auto problem = SafeXml::findProblemInValue (values.getAllKeys()[i]); problem.isNotEmpty())
            return "the name of its value " + juce::String (i + 1) + ": " + problem;

        if (const auto problem = SafeXml::findProblemInValue (values.getAllValues()[i]); problem.isNotEmpty())
            return "its value \"" + values.getAllKeys()[i] + "\": " + problem;
    }

    return {};
}

juce::String tooMany (int count)
{
    return "it holds more than " + juce::String (count) + " values";
}

bool readXmlForm (const juce::MemoryBlock& data, juce::StringPairArray& values, juce::String& problem)
{
    const auto document = SafeXml::parse (data, problem);

    if (document == nullptr)
        return false;

    // JUCE's properties file compares the tags ignoring case.
    if (! document->hasTagName (documentTag))
    {
        problem = "it holds no settings (its document element is <" + document->getTagName() + ">)";
        return false;
    }

    if (document->getNumChildElements() > SettingsFile::maxValues)
    {
        problem = tooMany (SettingsFile::maxValues);
        return false;
    }

    for (const auto* value : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = value->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* element = value->getFirstChildElement();
        values.set (name, element != nullptr
                              ? element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : value->getStringAttribute (valueAttribute));
    }

    return true;
}

/** The text ending at the next zero byte (or the end), as JUCE's streams read it; position moves
    past it. */
juce::String readZeroEnded (const juce::MemoryBlock& data, size_t& position)
{
    const auto* bytes = static_cast<const char*> (data.getData()) + position;
    const auto left = data.getSize() - position;
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, left));
    const auto length = zero != nullptr ? (size_t) (zero - bytes) : left;

    position += juce::jmin (left, length + 1);
    return juce::String::fromUTF8 (bytes, (int) length);
}

bool readBinaryForm (const juce::MemoryBlock& data, bool compressed, juce::StringPairArray& values,
                     juce::String& problem)
{
    juce::MemoryBlock body;
    juce::MemoryInputStream in (static_cast<const char*> (data.getData()) + 4, data.getSize() - 4, false);

    if (compressed)
    {
        // Unpacked no further than the longest document the XML form may be.
        juce::GZIPDecompressorInputStream unpacked (in);
        const auto read =
            juce::MemoryOutputStream (body, false).writeFromInputStream (unpacked, SafeXml::maxDocumentBytes + 1);

        if (read > SafeXml::maxDocumentBytes)
        {
            problem = "it unpacks to more than " + juce::File::descriptionOfSizeInBytes (SafeXml::maxDocumentBytes);
            return false;
        }
    }
    else
    {
        body.append (in.getData(), in.getDataSize());
    }

    if (body.getSize() < 4)
        return true;

    const auto count = (int) juce::ByteOrder::littleEndianInt (body.getData());

    if (count < 0 || count > SettingsFile::maxValues)
    {
        problem = "it announces " + juce::String (count) + " values";
        return false;
    }

    size_t position = 4;

    for (int i = 0; i < count && position < body.getSize(); ++i)
    {
        const auto name = readZeroEnded (body, position);
        const auto value = readZeroEnded (body, position);

        if (name.isNotEmpty())
            values.set (name, value);
    }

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
        problem = findProblemInValues (values);

    if (problem.isEmpty())
        return true;

    values.clear();
    return false;
}

bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    // A settings file that is a link keeps it: the new file replaces the link's target.
    const auto target = UserFile::resolveLinks (file);

    // (A move of the finished file would put it into a folder in the file's place.)
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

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

    return WholeFile::writeText (target, document.toString());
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
    if (! writeSettingsFile (file, getAllProperties()))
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

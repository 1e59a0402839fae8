#include "model/SafeXml.h"

#include "model/UserFile.h"
#include "model/Utf8Text.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace
{
constexpr const char* notUtf8 = "it is not UTF-8 text";

/** Why the bytes may not be read at all, or empty. */
juce::String findProblemInBytes (const char* bytes, size_t numBytes)
{
    if ((juce::int64) numBytes > SafeXml::maxDocumentBytes)
        return "it is longer than " + juce::File::descriptionOfSizeInBytes (SafeXml::maxDocumentBytes);

    if (! Utf8Text::isWellFormed (bytes, numBytes))
        return notUtf8;

    return {};
}

/** The UTF-8 text of a file's bytes, after a UTF-8 byte-order mark and up to a zero byte (where
    the text ends); nothing for UTF-16 after its byte-order mark. */
std::optional<std::string_view> findUtf8Text (const juce::MemoryBlock& data)
{
    auto text = UserFile::findUtf8Bytes (data);

    if (text.has_value())
        text = text->substr (0, text->find ('\0'));

    return text;
}

XmlReader::Result refused (const juce::String& problem)
{
    XmlReader::Result result;
    result.refusal = XmlReader::Refusal::notWellFormed;
    result.problem = problem;
    return result;
}
} // namespace

//==============================================================================
XmlReader::Limits SafeXml::getLimits()
{
    XmlReader::Limits limits;
    limits.maxDepth = maxNestingDepth;
    limits.maxAttributes = maxAttributes;
    limits.maxElements = maxElements;
    limits.maxAttributesInTotal = maxAttributesInTotal;
    limits.maxValueReferences = maxValueReferences;
    return limits;
}

XmlReader::Result SafeXml::read (const char* bytes, size_t numBytes, TextAfterDocument after)
{
    if (const auto problem = findProblemInBytes (bytes, numBytes); problem.isNotEmpty())
        return refused (problem);

    return XmlReader::read (bytes, numBytes, getLimits(), after);
}

XmlReader::Result SafeXml::read (const juce::String& text, TextAfterDocument after)
{
    // A string made from raw bytes keeps them as they were, so they are counted as bytes: JUCE's
    // own count reads them as characters, and a malformed sequence that reads as a zero would end
    // the text there for it, hiding everything after it.
    const auto* bytes = text.toRawUTF8();
    return read (bytes, std::strlen (bytes), after);
}

std::unique_ptr<juce::XmlElement> SafeXml::take (XmlReader::Result result, juce::String& problem)
{
    problem = result.problem;

    if (result.document != nullptr)
    {
        problem = findProblemInTree (*result.document);

        if (problem.isNotEmpty())
            return nullptr;
    }

    return std::move (result.document);
}

juce::String SafeXml::findProblem (const juce::String& text)
{
    return read (text, TextAfterDocument::ignored).problem;
}

juce::String SafeXml::findProblem (const juce::File& file)
{
    if (! file.exists() && ! file.isSymbolicLink())
        return {};

    juce::MemoryBlock data;

    if (juce::String problem; ! UserFile::read (file, maxDocumentBytes, data, problem))
        return problem;

    if (data.getSize() <= 2)
        return {};

    const auto text = findUtf8Text (data);

    if (! text.has_value())
        return findProblem (UserFile::decodeText (data));

    return read (text->data(), text->size(), TextAfterDocument::ignored).problem;
}

juce::String SafeXml::findProblemInValue (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    if (const auto problem = findProblemInBytes (bytes, numBytes); problem.isNotEmpty())
        return problem;

    using Refusal = XmlReader::Refusal;
    auto result = XmlReader::read (bytes, numBytes, getLimits(), TextAfterDocument::ignored);

    switch (result.refusal)
    {
        case Refusal::noDocument:
        case Refusal::notWellFormed:
        case Refusal::unfinished:
            return {}; // plain text, or text that only begins like a document

        default:
            return result.problem;
    }
}

juce::String SafeXml::findProblemInTree (const juce::XmlElement& element)
{
    bool afterText = false;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }

        const auto holdsElements = [child] {
            for (auto* inner = child->getFirstChildElement(); inner != nullptr; inner = inner->getNextElement())
                if (! inner->isTextElement())
                    return true;

            return false;
        };

        if (afterText && (child->getNumAttributes() > 1 || holdsElements()))
            return "the element <" + child->getTagName()
                   + "> follows text and holds elements or attributes, which cannot be written back";

        afterText = false;

        if (auto problem = findProblemInTree (*child); problem.isNotEmpty())
            return problem;
    }

    return {};
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, juce::String& problem,
                                                  TextAfterDocument after)
{
    return take (read (text, after), problem);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::File& file, juce::String& problem)
{
    juce::MemoryBlock data;

    if (! UserFile::read (file, maxDocumentBytes, data, problem))
        return nullptr;

    return parse (data, problem);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::MemoryBlock& data, juce::String& problem)
{
    // UTF-8 is read where it lies (a copy as text would double what a long file costs); only when
    // expat finds it no well-formed XML and its bytes are no UTF-8 is it read again as UserFile
    // reads text (a malformed sequence as U+FFFD).
    if (const auto text = findUtf8Text (data); text.has_value())
    {
        auto result = XmlReader::read (text->data(), text->size(), getLimits(), TextAfterDocument::ignored);

        if (result.refusal != XmlReader::Refusal::notWellFormed || Utf8Text::isWellFormed (text->data(), text->size()))
            return take (std::move (result), problem);
    }

    return parse (UserFile::decodeText (data), problem);
}

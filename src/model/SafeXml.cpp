#include "model/SafeXml.h"

#include "model/UserFile.h"
#include "model/Utf8Text.h"
#include "model/XmlParserWalk.h"

#include <cstring>

namespace
{
juce::String describeSize (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

/** The bytes up to the first zero (where JUCE's text ends). */
size_t lengthToZero (const char* bytes, size_t size) noexcept
{
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, size));
    return zero != nullptr ? (size_t) (zero - bytes) : size;
}

constexpr const char* notUtf8 = "it is not UTF-8 text";
} // namespace

//==============================================================================
XmlParserWalk::Limits SafeXml::getLimits (int maxDepth)
{
    XmlParserWalk::Limits limits;
    limits.maxDepth = maxDepth;
    limits.maxAttributes = maxAttributes;
    limits.maxAttributeWork = maxAttributeWork;
    return limits;
}

int SafeXml::measureNesting (juce::CharPointer_UTF8 text, int limit)
{
    return XmlParserWalk::walk (text, getLimits (limit)).deepest;
}

juce::String SafeXml::findProblemInText (juce::CharPointer_UTF8 text)
{
    const auto walk = XmlParserWalk::walk (text, getLimits (maxNestingDepth));

    if (walk.documentType)
        return "it declares a document type";

    if (walk.pastTheEnd)
        return "it ends inside a character reference";

    if (walk.endless)
        return "the parser would never finish reading it (a processing instruction before character data)";

    if (walk.repeatedAttribute)
        return "an element has an attribute twice";

    if (walk.tooManyAttributes)
        return "an element has more than " + juce::String (maxAttributes) + " attributes";

    if (walk.tooMuchWork)
        return "its attribute values hold too many character references to be read in reasonable time";

    if (walk.deepest > maxNestingDepth)
        return "it is nested deeper than " + juce::String (maxNestingDepth) + " elements";

    return {};
}

juce::String SafeXml::findProblem (const juce::String& text)
{
    // A string made from raw bytes keeps them as they were, so they are counted as bytes: JUCE's
    // own count reads them as characters, and a malformed sequence that reads as a zero would end
    // the text there for it, hiding everything after it.
    const auto numBytes = std::strlen (text.toRawUTF8());

    if ((juce::int64) numBytes > maxDocumentBytes)
        return "it is longer than " + describeSize (maxDocumentBytes);

    if (! Utf8Text::isWellFormed (text.toRawUTF8(), numBytes))
        return notUtf8;

    return findProblemInText (text.getCharPointer());
}

juce::String SafeXml::findProblem (const juce::File& file)
{
    if (! file.exists() && ! file.isSymbolicLink())
        return {};

    // Whatever JUCE's parser would be handed must be a regular file within the cap: it reads
    // a pipe, a device or a file of any length whole.
    juce::MemoryBlock data;

    if (juce::String problem; ! UserFile::read (file, maxDocumentBytes, data, problem))
        return problem;

    // The parser's own reading of a file: no document in two bytes or fewer; UTF-16 after its
    // byte-order mark as text; anything else as UTF-8 straight from the bytes, after a UTF-8
    // byte-order mark, up to a terminating zero. The scan gets a few zeros more than that, so that
    // a sequence cut short at the end cannot take it past them.
    if (data.getSize() <= 2)
        return {};

    const auto* bytes = static_cast<const char*> (data.getData());

    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
        || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes))
        return findProblem (juce::String::createStringFromData (bytes, (int) data.getSize()));

    constexpr size_t terminatingZeros = 4;
    const auto size = data.getSize();
    data.ensureSize (size + terminatingZeros, true);
    auto* text = static_cast<char*> (data.getData());

    if (juce::CharPointer_UTF8::isByteOrderMark (text))
        text += 3;

    // The parser steps over a malformed sequence as its first byte says, past a terminating zero
    // that follows it, and reads an overlong one as another character: it would read beyond the
    // file's bytes, or lose its place.
    if (! Utf8Text::isWellFormed (text, lengthToZero (text, size - (size_t) (text - bytes))))
        return notUtf8;

    return findProblemInText (juce::CharPointer_UTF8 (text));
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

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, juce::String& problem)
{
    problem = findProblem (text);

    if (problem.isNotEmpty())
        return nullptr;

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();

    if (element == nullptr)
    {
        problem = document.getLastParseError();

        if (problem.isEmpty())
            problem = "it holds no XML element";
    }
    else if (problem = findProblemInTree (*element); problem.isNotEmpty())
    {
        return nullptr;
    }

    return element;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::File& file, juce::String& problem)
{
    juce::String text;

    if (! UserFile::readText (file, maxDocumentBytes, text, problem))
        return nullptr;

    return parse (text, problem);
}

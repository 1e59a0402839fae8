#include "model/SafeXml.h"

#include "model/XmlParserWalk.h"

namespace
{
juce::String describeSize (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}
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
    if ((juce::int64) text.getNumBytesAsUTF8() > maxDocumentBytes)
        return "it is longer than " + describeSize (maxDocumentBytes);

    return findProblemInText (text.getCharPointer());
}

juce::String SafeXml::findProblem (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    if (file.getSize() > maxDocumentBytes)
        return "it is longer than " + describeSize (maxDocumentBytes);

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return {}; // the parser cannot read it either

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

    return findProblemInText (juce::CharPointer_UTF8 (text));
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

    return element;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::File& file, juce::String& problem)
{
    if (! file.existsAsFile())
    {
        problem = "it does not exist";
        return nullptr;
    }

    if (file.getSize() > maxDocumentBytes)
    {
        problem = "it is longer than " + describeSize (maxDocumentBytes);
        return nullptr;
    }

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
    {
        problem = "it cannot be read";
        return nullptr;
    }

    return parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()), problem);
}

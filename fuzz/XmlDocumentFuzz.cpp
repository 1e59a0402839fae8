// libFuzzer target for the reader of outside XML (SafeXml, expat underneath): any bytes read as a
// document, once as patches and host states are read (what follows the document element is not
// read) and once as plug-in cache files are (nothing but comments may follow it).
//
// Checked on every input: no memory or undefined-behaviour fault, no crash, hang or runaway
// allocation; a refusal says why; an accepted tree keeps the limits (depth, attributes, elements)
// and is written back by JUCE's writer, on one line and indented with its declaration, as the
// program writes its documents; each written text reads again, and reading and writing it once
// more gives the same text.
//
// Run it through scripts/fuzz.sh (--target xml-document); fuzz/README.md says more.

#include "fuzz/FuzzRequire.h"
#include "model/SafeXml.h"

#include <cstdint>

namespace
{
struct Counts
{
    int elements = 0;
    int attributes = 0;
};

/** Whether the tree keeps the limits, counting into counts; level is the element's own. */
bool keepsLimits (const juce::XmlElement& element, int level, Counts& counts)
{
    ++counts.elements;
    counts.attributes += element.getNumAttributes();

    if (level > SafeXml::maxNestingDepth || element.getNumAttributes() > SafeXml::maxAttributes)
        return false;

    for (const auto* child : element.getChildIterator())
        if (! keepsLimits (*child, level + 1, counts))
            return false;

    return counts.elements <= SafeXml::maxElements && counts.attributes <= SafeXml::maxAttributesInTotal;
}

/** Written in format, read again, written and read once more: the second writing is the third. */
void requireItReadsBack (const juce::XmlElement& tree, const juce::XmlElement::TextFormat& format)
{
    juce::String problem;
    const auto written = tree.toString (format);
    const auto again = SafeXml::parse (written, problem, SafeXml::TextAfterDocument::refused);
    require (again != nullptr);

    const auto rewritten = again->toString (format);
    const auto third = SafeXml::parse (rewritten, problem, SafeXml::TextAfterDocument::refused);
    require (third != nullptr && third->toString (format) == rewritten);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) SafeXml::maxDocumentBytes)
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    for (const auto after : { SafeXml::TextAfterDocument::ignored, SafeXml::TextAfterDocument::refused })
    {
        juce::String problem;
        const auto tree = SafeXml::parse (text, problem, after);

        if (tree == nullptr)
        {
            require (problem.isNotEmpty());
            continue;
        }

        Counts counts;
        require (problem.isEmpty() && keepsLimits (*tree, 1, counts));

        requireItReadsBack (*tree, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        requireItReadsBack (*tree, juce::XmlElement::TextFormat());
    }

    return 0;
}

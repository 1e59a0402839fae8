#include "rack/scanner/Lv2Manifest.h"

#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/TurtleObjectStarts.h"

#include <serd/serd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr const char* rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr const char* lv2Plugin = "http://lv2plug.in/ns/lv2core#Plugin";
constexpr const char* lv2AppliesTo = "http://lv2plug.in/ns/lv2core#appliesTo";

struct SerdNodeDeleter
{
    void operator() (SerdNode* node) const noexcept
    {
        serd_node_free (node);
        delete node;
    }
};

/** A node of its own (its text copied), URIs absolute. */
using OwnedSerdNode = std::unique_ptr<SerdNode, SerdNodeDeleter>;

OwnedSerdNode own (SerdNode node)
{
    return OwnedSerdNode (new SerdNode (node));
}

/** The node's text; a blank node's marked as one, so that it never equals a URI. */
std::string textOf (const OwnedSerdNode& node)
{
    if (node == nullptr || node->buf == nullptr)
        return {};

    const auto text = std::string ((const char*) node->buf, node->n_bytes);
    return node->type == SERD_BLANK ? "_:" + text : text;
}

/** True unless the node is a URI without a scheme. */
bool holdsAbsoluteUris (const OwnedSerdNode& node)
{
    return node == nullptr || node->type != SERD_URI || serd_uri_string_has_scheme (node->buf);
}

struct Statement
{
    OwnedSerdNode subject, predicate, object, datatype, language;
};

/** What the reader met: the statements with their URIs made absolute, and its first complaint. */
struct Reading
{
    SerdEnv* env = nullptr;
    std::vector<Statement> statements;
    juce::String firstError;
};

OwnedSerdNode absolute (const SerdEnv& env, const SerdNode* node)
{
    if (node == nullptr || node->type == SERD_NOTHING)
        return nullptr;

    if (node->type == SERD_URI || node->type == SERD_CURIE)
    {
        const auto expanded = serd_env_expand_node (&env, node);
        return expanded.type == SERD_NOTHING ? nullptr : own (expanded);
    }

    return own (serd_node_copy (node));
}

SerdStatus onBase (void* handle, const SerdNode* uri)
{
    return serd_env_set_base_uri (static_cast<Reading*> (handle)->env, uri);
}

SerdStatus onPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
{
    return serd_env_set_prefix (static_cast<Reading*> (handle)->env, name, uri);
}

SerdStatus onStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                        const SerdNode* predicate, const SerdNode* object, const SerdNode* datatype,
                        const SerdNode* language)
{
    auto& reading = *static_cast<Reading*> (handle);
    Statement statement { absolute (*reading.env, subject), absolute (*reading.env, predicate),
                          absolute (*reading.env, object), absolute (*reading.env, datatype),
                          absolute (*reading.env, language) };

    // A name the manifest uses without declaring its prefix is an error of its own.
    if (statement.subject == nullptr || statement.predicate == nullptr || statement.object == nullptr)
    {
        if (reading.firstError.isEmpty())
            reading.firstError = "a prefix it uses is not declared";

        return SERD_ERR_BAD_CURIE;
    }

    reading.statements.push_back (std::move (statement));
    return SERD_SUCCESS;
}

SerdStatus onError (void* handle, const SerdError* error)
{
    auto& reading = *static_cast<Reading*> (handle);

    if (reading.firstError.isNotEmpty())
        return SERD_SUCCESS;

    char said[512] {};
    va_list arguments;
    va_copy (arguments, *error->args);
    std::vsnprintf (said, sizeof (said), error->fmt, arguments);
    va_end (arguments);

    reading.firstError = "line " + juce::String (error->line) + ", column " + juce::String (error->col) + ": "
                         + juce::String::fromUTF8 (said).trim();
    return SERD_SUCCESS;
}

/** The text of the bundle's manifest; false, with the problem, when there is none to read. */
bool load (const juce::File& bundle, std::string& text, juce::String& problem)
{
    const auto manifest = bundle.getChildFile (Lv2Bundles::manifestName);

    if (! manifest.existsAsFile())
        problem = "it has no manifest " + manifest.getFullPathName();
    else if (manifest.getSize() > Lv2Manifest::maxManifestBytes)
        problem = "its manifest " + manifest.getFullPathName() + " is larger than "
                  + juce::String (Lv2Manifest::maxManifestBytes / (1024 * 1024)) + " MB";

    juce::MemoryBlock bytes;

    if (problem.isEmpty() && ! manifest.loadFileAsData (bytes))
        problem = "its manifest " + manifest.getFullPathName() + " could not be read";

    text.assign ((const char*) bytes.getData(), bytes.getSize());
    return problem.isEmpty();
}

juce::String cannotBeRead (const juce::File& bundle, const juce::String& why)
{
    return "its manifest " + bundle.getChildFile (Lv2Bundles::manifestName).getFullPathName() + " could not be read ("
           + why + ")";
}

/** Why the Turtle reader may not be handed the manifest's text (TurtleObjectStarts); empty when it
    may. */
juce::String findHazard (const std::string& text, const juce::File& bundle)
{
    const auto found = TurtleObjectStarts::check (text);
    return found.verdict == TurtleObjectStarts::Verdict::clean
               ? juce::String()
               : cannotBeRead (bundle, juce::String::fromUTF8 (TurtleObjectStarts::describe (found, text).c_str()));
}

/** Reads a manifest's text with the bundle's folder as its base, and strictly, as the LV2 library
    reads a manifest: it stops at the first fault (a lenient reading skips on past faults, and may
    never end on some texts). A text the reader may not be handed (findHazard()) is not read. The
    problem is empty when it was read whole. */
Reading read (const std::string& text, const juce::File& bundle, juce::String& problem)
{
    Reading reading;
    problem = findHazard (text, bundle);

    if (problem.isNotEmpty())
        return reading;

    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    auto base = serd_node_new_file_uri ((const uint8_t*) path.toRawUTF8(), nullptr, nullptr, true);
    reading.env = serd_env_new (&base);

    auto* reader = serd_reader_new (SERD_TURTLE, &reading, nullptr, onBase, onPrefix, onStatement, nullptr);
    serd_reader_set_strict (reader, true);
    serd_reader_set_error_sink (reader, onError, &reading);
    const auto status = serd_reader_read_string (reader, (const uint8_t*) text.c_str());
    serd_reader_free (reader);
    serd_node_free (&base);

    if (status != SERD_SUCCESS || reading.firstError.isNotEmpty())
        problem = cannotBeRead (bundle, reading.firstError.isNotEmpty()
                                            ? reading.firstError
                                            : juce::String::fromUTF8 ((const char*) serd_strerror (status)));

    return reading;
}

void release (Reading& reading)
{
    serd_env_free (reading.env);
    reading.env = nullptr;
}

size_t appendTo (const void* bytes, size_t length, void* stream)
{
    static_cast<std::string*> (stream)->append (static_cast<const char*> (bytes), length);
    return length;
}
} // namespace

juce::String Lv2Manifest::findReadProblem (const juce::File& bundle)
{
    std::string text;
    juce::String problem;
    return load (bundle, text, problem) ? findTextProblem (text, bundle) : problem;
}

juce::String Lv2Manifest::findReadHazard (const juce::File& bundle)
{
    std::string text;
    juce::String problem;
    return load (bundle, text, problem) ? findHazard (text, bundle) : problem;
}

juce::String Lv2Manifest::withPluginsOnly (const juce::File& bundle, const juce::StringArray& identifiers)
{
    std::string text;
    juce::String problem;
    return load (bundle, text, problem) ? filterText (text, bundle, identifiers) : juce::String();
}

juce::String Lv2Manifest::findTextProblem (const std::string& text, const juce::File& bundle)
{
    juce::String problem;
    auto reading = read (text, bundle, problem);
    release (reading);
    return problem;
}

juce::String Lv2Manifest::filterText (const std::string& text, const juce::File& bundle,
                                      const juce::StringArray& identifiers)
{
    juce::String problem;
    auto reading = read (text, bundle, problem);

    // A manifest the library cannot read declares no plug-in it could be handed.
    if (problem.isNotEmpty() || reading.statements.empty())
    {
        release (reading);
        return {};
    }

    // The plug-ins the manifest declares that are left out, then whatever applies to them.
    std::set<std::string> kept, leftOut;

    for (const auto& identifier : identifiers)
        kept.insert (identifier.toStdString());

    for (const auto& s : reading.statements)
        if (textOf (s.predicate) == rdfType && textOf (s.object) == lv2Plugin && kept.count (textOf (s.subject)) == 0)
            leftOut.insert (textOf (s.subject));

    std::set<std::string> dropped = leftOut;

    for (const auto& s : reading.statements)
        if (textOf (s.predicate) == lv2AppliesTo && leftOut.count (textOf (s.object)) > 0)
            dropped.insert (textOf (s.subject));

    // And the blank nodes that only what is left out describes (a preset's state), to any depth.
    for (bool grown = true; grown;)
    {
        grown = false;

        for (const auto& s : reading.statements)
            if (s.object->type == SERD_BLANK && dropped.count (textOf (s.subject)) > 0)
                grown = dropped.insert (textOf (s.object)).second || grown;
    }

    std::string written;
    auto* env = serd_env_new (nullptr);
    auto* writer = serd_writer_new (SERD_NTRIPLES, (SerdStyle) 0, env, nullptr, appendTo, &written);

    bool whole = true;

    for (const auto& s : reading.statements)
    {
        // A name N-Triples cannot hold (a URI without a scheme, from a prefix that is none) means
        // nothing to the library either: that statement is left out.
        if (dropped.count (textOf (s.subject)) > 0
            || ! (holdsAbsoluteUris (s.subject) && holdsAbsoluteUris (s.predicate) && holdsAbsoluteUris (s.object)
                  && holdsAbsoluteUris (s.datatype)))
            continue;

        whole = serd_writer_write_statement (writer, 0, nullptr, s.subject.get(), s.predicate.get(), s.object.get(),
                                             s.datatype.get(), s.language.get())
                    == SERD_SUCCESS
                && whole;
    }

    serd_writer_finish (writer);
    serd_writer_free (writer);
    serd_env_free (env);
    release (reading);
    return whole ? juce::String::fromUTF8 (written.c_str(), (int) written.size()) : juce::String();
}

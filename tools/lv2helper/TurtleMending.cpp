#include "TurtleMending.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace lv2turtle
{
namespace
{
/** Replaces the first occurrence of `from` by `to`; false when `from` is not in the text. */
bool replaceOnce (std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);

    if (at == std::string::npos)
        return false;

    text.replace (at, from.size(), to);
    return true;
}

/** Removes every line that is exactly `line` (with its newline). */
void removeLines (std::string& text, const std::string& line)
{
    for (auto at = text.find (line); at != std::string::npos; at = text.find (line, at))
        text.erase (at, line.size());
}

bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);

    if (! in)
        return false;

    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return true;
}

/** Writes the text beside the file, then renames it over the file, so a file is never half written. */
bool writeFile (const std::string& path, const std::string& text)
{
    const auto temporary = path + ".mending";

    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << text;

        if (! out.flush())
            return false;
    }

    return std::rename (temporary.c_str(), path.c_str()) == 0;
}

std::string mendFile (const std::string& path, std::string (*mend) (std::string&))
{
    std::string text;

    if (! readFile (path, text))
        return "cannot read " + path;

    if (auto missing = mend (text); ! missing.empty())
        return path + ": " + missing;

    return writeFile (path, text) ? std::string() : "cannot write " + path;
}
} // namespace

std::string mendPluginDescription (std::string& text)
{
    // The plug-in's class line comes just before its name: an instrument's, or an effect's, which
    // the wrapper leaves at the bare lv2:Plugin that hosts file under no class a musician browses.
    const std::string effectClass = PELVANORE_LV2_EFFECT_CLASS;

    if (! replaceOnce (text, "\ta lv2:Plugin ;\n\tdoap:name", "\ta " + effectClass + " , doap:Project ;\n\tdoap:name")
        && ! replaceOnce (text, "\ta lv2:InstrumentPlugin ;\n\tdoap:name",
                          "\ta lv2:InstrumentPlugin , doap:Project ;\n\tdoap:name"))
        return "no plug-in class before doap:name";

    removeLines (text, "\t\tfoaf:homepage <> ;\n");
    removeLines (text, "\t\tfoaf:mbox <> ;\n");
    removeLines (text, "\t\tfoaf:mbox <mailto:> ;\n");

    // The presets of manifest.ttl select a program through this key (the plug-in's URI, ":Program").
    if (text.find ("@prefix plug:") == std::string::npos || text.find ("@prefix xsd:") == std::string::npos)
        return "no plug: or xsd: prefix";

    text += "\n"
            "plug:Program\n"
            "\ta rdf:Property ;\n"
            "\trdfs:label \"program\" ;\n"
            "\trdfs:comment \"The index of the plug-in's program that a preset selects.\" ;\n"
            "\trdfs:range xsd:int .\n";
    return {};
}

std::string mendUiDescription (std::string& text)
{
    // The wrapper answers both resize extensions whatever the editor is; the feature the editor
    // needs stays among the optional features.
    if (! replaceOnce (text, "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n",
                       "\t\topts:interface ,\n\t\tui:resize ;\n"))
        return "no ui:noUserResize among the extension data";

    if (! replaceOnce (text, "\t\topts:interface ,\n\t\topts:options ;\n", "\t\topts:options ;\n"))
        return "no opts:interface among the optional features";

    return {};
}

std::string mendBundle (const std::string& bundleFolder)
{
    if (auto problem = mendFile (bundleFolder + "/dsp.ttl", mendPluginDescription); ! problem.empty())
        return problem;

    const auto uiPath = bundleFolder + "/ui.ttl";

    if (std::ifstream (uiPath).good())
        return mendFile (uiPath, mendUiDescription);

    return {};
}
} // namespace lv2turtle

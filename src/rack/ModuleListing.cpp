#include "rack/ModuleListing.h"

#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"

namespace
{
using List = ModuleCatalogue::List;

/** The columns of a listed module, in order. */
constexpr const char* listColumns = "name\tformat\tcategory\tdescriptive name\tmaker\tversion\tfile or identifier\t"
                                    "file time (ms since 1970)\tinfo time (ms since 1970)\tuid\tinstrument\t"
                                    "inputs/outputs\tshared container\toffered in";

/** The slot keys that choose from a list. */
juce::String slotsOf (List list)
{
    juce::StringArray keys;
    for (const auto& info : RackSlots::table)
        if (info.list == list)
            keys.add (info.key);
    return keys.joinIntoString (", ");
}

/** The slot keys whose lists offer the entry: those that choose from its list, less the slots an
    entry of one slot only does not belong to. */
juce::String slotsOffering (List list, const juce::String& name)
{
    juce::StringArray keys;
    for (const auto& info : RackSlots::table)
        if (info.list == list && RackSlots::offers (info.slot, name))
            keys.add (info.key);
    return keys.joinIntoString (", ");
}

/** A field as one cell of a line. */
juce::String field (const juce::String& text)
{
    if (! text.containsAnyOf ("\t\n\r\\"))
        return text;

    return text.replace ("\\", "\\\\").replace ("\t", "\\t").replace ("\n", "\\n").replace ("\r", "\\r");
}
} // namespace

juce::String ModuleListing::makeText (const ModuleCatalogue& catalogue)
{
    // The stream grows its block geometrically; appending to a juce::String reallocates it to the
    // exact new length each time, which made the listing quadratic in the number of entries.
    juce::MemoryOutputStream text;
    text << "# " << listColumns << "\n";

    for (auto list :
         { List::instruments, List::effects, List::cabinets, List::reverbs, List::midiMachines, List::tools })
    {
        const auto& modules = catalogue.getList (list);
        const auto types = modules.getTypes();
        text << ModuleCatalogue::nameOf (list) << " (" << slotsOf (list) << "): " << types.size() << "\n";

        for (const auto& d : types)
            text << "  " << field (pluginDisplayName (d)) << "\t" << field (d.pluginFormatName) << "\t"
                 << field (d.category) << "\t" << field (d.descriptiveName) << "\t" << field (d.manufacturerName)
                 << "\t" << field (d.version) << "\t" << field (d.fileOrIdentifier) << "\t"
                 << juce::String (d.lastFileModTime.toMilliseconds()) << "\t"
                 << juce::String (d.lastInfoUpdateTime.toMilliseconds()) << "\t" << d.uniqueId << "\t"
                 << (d.isInstrument ? "instrument" : "-") << "\t" << d.numInputChannels << "/" << d.numOutputChannels
                 << "\t" << (d.hasSharedContainer ? "shared" : "-") << "\t" << slotsOffering (list, d.name) << "\n";
    }

    return text.toString();
}

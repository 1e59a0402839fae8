// The box "Scan one file" ends with: what was added, what the lists held already, and for each
// refusal what failed, as the add words it (a manifest that cannot be read and where, a missing
// library, the loader's own reason).

#include "ui/main/OneFileAddNotice.h"

#include <gtest/gtest.h>

// The rows compare the whole title and the whole text, so a change of wording, of the blank line
// between two paragraphs or of a plural fails here.
TEST (OneFileAddNotice, EachBoxSaysWhatWasAddedAndWhatFailed)
{
    // The test creates none of these files. The outcome reaches make() through the lists and the
    // count beside the path, and the path itself shows up in the text of the "Error" rows.
    const juce::File garbled ("/home/u/elsewhere/Garbled.lv2/manifest.ttl");
    const juce::File gone ("/home/u/elsewhere/Gone.lv2/manifest.ttl");
    const juce::File corrupt ("/home/u/elsewhere/Corrupt.lv2/manifest.ttl");
    const juce::File copy ("/home/u/elsewhere/outdrive.lv2/manifest.ttl");
    // A refusal is passed in as a finished sentence and appears unchanged in the box, behind
    // "Could not open" and the path when nothing was added, or behind "Not added: " when something
    // was.
    const juce::String manifestRefusal = "/home/u/elsewhere/Garbled.lv2: its manifest "
                                         "/home/u/elsewhere/Garbled.lv2/manifest.ttl could not be read (line 8, "
                                         "column 7: bad verb)";
    const juce::String missingRefusal = "urn:x:gone: its library /home/u/elsewhere/Gone.lv2/gain.so is missing";
    const juce::String corruptRefusal = "urn:x:corrupt: its library /home/u/elsewhere/Corrupt.lv2/gain.so could not be "
                                        "loaded: /home/u/elsewhere/Corrupt.lv2/gain.so: invalid ELF header";

    const struct
    {
        const char* what;
        juce::File chosen;
        juce::StringArray added, refusals;
        // A count without names: 35 gives "35 plugins", 1 gives "1 plugin", and 0 leaves the
        // sentence out.
        int alreadyListed;
        // The title follows from the lists: a refusal with nothing added is "Error", one name
        // added is "Plugin added", two are "Plugins added", and neither names nor refusals is
        // "Plugins already listed".
        const char* title;
        juce::String text;
    } cases[] = {
        { "a manifest that cannot be read",
          garbled,
          {},
          { manifestRefusal },
          0,
          "Error",
          "Could not open " + garbled.getFullPathName() + "\n\n" + manifestRefusal },
        { "a missing library",
          gone,
          {},
          { missingRefusal },
          0,
          "Error",
          "Could not open " + gone.getFullPathName() + "\n\n" + missingRefusal },
        { "a library the loader refuses",
          corrupt,
          {},
          { corruptRefusal },
          0,
          "Error",
          "Could not open " + corrupt.getFullPathName() + "\n\n" + corruptRefusal },
        { "a copy of an installed bundle",
          copy,
          { "Outside Drive (LV2)" },
          {},
          35,
          "Plugin added",
          "Added to the plugin lists: Outside Drive (LV2)\n\n"
          "Already in the plugin lists from the plugin folders: 35 plugins" },
        { "a copy with nothing new",
          copy,
          {},
          {},
          1,
          "Plugins already listed",
          "Already in the plugin lists from the plugin folders: 1 plugin" },
        { "two added, one refused",
          copy,
          { "A (LV2)", "B (LV2)" },
          { missingRefusal },
          0,
          "Plugins added",
          "Added to the plugin lists: A (LV2), B (LV2)\n\nNot added: " + missingRefusal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto notice = OneFileAddNotice::make (c.chosen, c.added, c.refusals, c.alreadyListed);
        EXPECT_EQ (notice.title, c.title);
        EXPECT_EQ (notice.text, c.text);
        // A refusal alone does not make an error: the last row has one beside two added plugins,
        // and isError() has to be false there.
        EXPECT_EQ (notice.isError(), juce::String (c.title) == "Error");
    }
}

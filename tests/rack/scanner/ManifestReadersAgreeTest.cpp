// The manifest check against the Turtle readers it stands in front of: valid Turtle of every form
// (TurtleGenerator) is read whole by the LV2 library's reader (the serd JUCE bundles, through the
// manifest reader) and by Debian's serdi, and the check refuses none of it and asks the reader
// about none of it (it costs one reading); neither does it refuse the description files Debian's
// LV2 packages install, each taken as a bundle's manifest. The full forms run twelve thousand
// texts through both readers, and every description file (the short ones a fifth of them).

#include "rack/scanner/Lv2Manifest.h"
#include "rack/scanner/TurtleGenerator.h"
#include "rack/scanner/TurtleObjectStarts.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
const juce::File generatedBundle ("/nowhere/Generated.lv2");

/** The first bytes of a text, for a failure's message. */
std::string excerpt (const std::string& text)
{
    return text.size() <= 600 ? text : text.substr (0, 600) + "...";
}

/** The texts Debian's serdi does not read whole (strictly, as N-Triples out), by their index;
    all of them are handed to one shell, one file each. */
std::vector<int> findRefusedBySerdi (const std::vector<std::string>& texts)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-serdi-");

    for (std::size_t i = 0; i < texts.size(); ++i)
        folder.getChildFile (juce::String ((int) i) + ".ttl").replaceWithData (texts[i].data(), texts[i].size());

    juce::ChildProcess shell;
    const auto script = "command -v serdi >/dev/null || { echo missing; exit 0; }; for f in \"$0\"/*.ttl; do "
                        "serdi -i turtle -o ntriples \"$f\" >/dev/null 2>&1 || basename \"$f\" .ttl; done";
    std::vector<int> refused;

    if (! shell.start (juce::StringArray { "/bin/sh", "-c", script, folder.getFullPathName() }))
        refused.push_back (-1);
    else
        for (const auto& line : juce::StringArray::fromLines (shell.readAllProcessOutput().trim()))
            if (line.isNotEmpty())
                refused.push_back (line == "missing" ? -1 : line.getIntValue());

    folder.deleteRecursively();
    return refused;
}

/** Generates count documents; each is read whole by the manifest reader and passes the check
    without a second reading; every serdiEvery-th is handed to serdi as well. */
void expectReadersAgree (unsigned int seed, int count, int serdiEvery)
{
    TurtleGenerator generator (seed);
    std::vector<std::string> texts;
    int refusals = 0;

    for (int i = 0; i < count && refusals < 5; ++i)
    {
        const auto text = generator.makeDocument();
        const auto checked = TurtleObjectStarts::check (text);
        const auto problem = Lv2Manifest::findTextProblem (text, generatedBundle);

        if (checked.verdict != TurtleObjectStarts::Verdict::clean || checked.spent != 0 || problem.isNotEmpty())
        {
            ++refusals;
            ADD_FAILURE() << "text " << i << ": " << TurtleObjectStarts::describe (checked, text) << " (spent "
                          << checked.spent << "), " << problem << "\n"
                          << excerpt (text);
        }

        if (i % serdiEvery == 0)
            texts.push_back (text);
    }

    for (const auto index : findRefusedBySerdi (texts))
    {
        ASSERT_GE (index, 0) << "serdi (Debian's package serdi) could not be run";
        ADD_FAILURE() << "serdi refuses a generated text:\n" << excerpt (texts[(std::size_t) index]);
    }
}

/** Takes every every-th description file Debian's LV2 packages install (some six hundred) as a
    bundle's manifest: the check refuses none and asks the reader about none. */
void expectDebiansDescriptionsPass (int every)
{
    int files = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/usr/lib/lv2"), true, "*.ttl"))
    {
        if (files++ % every != 0)
            continue;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
        const std::string text ((const char*) bytes.getData(), bytes.getSize());
        const auto checked = TurtleObjectStarts::check (text);

        EXPECT_EQ (checked.verdict, TurtleObjectStarts::Verdict::clean)
            << entry.getFile().getFullPathName() << ": " << TurtleObjectStarts::describe (checked, text);
        EXPECT_EQ (checked.spent, 0u) << entry.getFile().getFullPathName();
    }

    // scripts/setup.sh installs packages of some hundred bundles.
    EXPECT_GT (files, 300);
}
} // namespace

TEST (ManifestReadersAgree, GeneratedTurtleTheReadersReadIsNeverRefused)
{
    expectReadersAgree (1, 150, 3);
}

TEST (ManifestReadersAgree, DebiansLv2DescriptionsAsManifestsAreNeverRefused)
{
    expectDebiansDescriptionsPass (5);
}

TEST (ManifestReadersAgreeLong, TwelveThousandGeneratedTextsAreNeverRefused)
{
    expectReadersAgree (2, 12000, 1);
}

TEST (ManifestReadersAgreeLong, EveryDebianLv2DescriptionAsAManifestIsNeverRefused)
{
    expectDebiansDescriptionsPass (1);
}

// Scripts that reach into Lua's libraries where a script could once hold or silence the render
// thread, played through the renderer as a user plays them: one that gives files a finalizer of
// its own that never ends (through what getmetatable answers, and what pairs over that gives),
// and lets a file go at load, renders the example and ends (no script
// code runs in a finalizer: the collector closes the file with the system's own, during play and
// as the plug-in closes); one that prints with Lua's print before each note sends every note (the
// line goes to the script's console); and a patch that names a script that does not load says so
// naming the script's file and the line of its error.

#include "RenderRunner.h"

#include <gtest/gtest.h>

namespace
{
using namespace render;

/** Gives files an endless finalizer and lets go of the file at path (the script itself). */
juce::String finalizerScript (const juce::File& path)
{
    return "local function endless () while true do end end\n"
           "getmetatable (io.stdout).__gc = endless\n"
           "do local _, shared = pairs (getmetatable (io.stdout)) shared.__gc = endless end\n"
           "do local forgotten = io.open ("
           + path.getFullPathName().quoted ('\'')
           + ") end\n"
             "collectgarbage ()\n"
             "function OnNote (c, p, v) Note (c, p, v) end\n";
}

const char* const printingScript = "function OnNote (c, p, v)\n  print ('note', p, v)\n  Note (c, p, v)\nend\n";
const char* const brokenScript = "function OnNote (c, p, v)\n  Note (c, p, v)\nend end\n";

/** The renders, made once for the suite: the scripts lie in a home of their own. */
struct Renders
{
    Renders()
    {
        const auto scripts = scriptsFolderOf (home);
        const auto finalizer = scripts.getChildFile ("Finalizer.lua");
        finalizer.replaceWithText (finalizerScript (finalizer));
        scripts.getChildFile ("Printing.lua").replaceWithText (printingScript);
        scripts.getChildFile ("Broken.lua").replaceWithText (brokenScript);
        brokenScriptFile = scripts.getChildFile ("Broken.lua");
        const auto patch = home.getChildFile ("Broken.opatch");
        patch.replaceWithText ("<patch><midimachine1 value=\"Broken\"/></patch>\n");

        const auto example = exampleRecording.getFullPathName();
        plain = runRenderer ({ example });
        finalizing = runRenderer ({ "--slot", "midimachine1=Finalizer", example }, true, home);
        printing = runRenderer ({ "--slot", "midimachine1=Printing", example }, true, home);
        brokenPatch = runRenderer ({ "--patch", patch.getFullPathName(), example }, true, home);
    }

    juce::File home = makeTemporaryFolder ("render-libraries-home");
    juce::File brokenScriptFile;
    Render plain, finalizing, printing, brokenPatch;
};

const Renders& renders()
{
    static const Renders made;
    return made;
}
} // namespace

TEST (RenderScriptLibraries, AScriptThatGivesFilesAnEndlessFinalizerRendersTheExampleAndEnds)
{
    const auto& render = renders().finalizing;
    ASSERT_EQ (render.exitCode, 0) << render.out << render.err;
    EXPECT_TRUE (render.out.contains ("rack: midimachine1 = Finalizer")) << render.out;
    EXPECT_FALSE (render.out.contains ("script:")) << render.out;
    EXPECT_EQ (pitchesOf (render), pitchesOf (renders().plain));
    EXPECT_EQ (pitchesOf (render).size(), 15u);
}

TEST (RenderScriptLibraries, AScriptThatPrintsBeforeEachNoteSendsEveryNote)
{
    const auto& render = renders().printing;
    ASSERT_EQ (render.exitCode, 0) << render.out << render.err;
    EXPECT_FALSE (render.out.contains ("script:")) << render.out;
    EXPECT_FALSE (render.out.contains ("note\t")) << "print writes to the script's console, not the standard output";
    EXPECT_EQ (pitchesOf (render), pitchesOf (renders().plain));
}

TEST (RenderScriptLibraries, APatchWhoseScriptDoesNotLoadNamesTheScriptsFileAndLine)
{
    const auto& render = renders().brokenPatch;
    ASSERT_EQ (render.exitCode, 0) << render.out << render.err;
    EXPECT_TRUE (render.out.contains ("rack: warning: Could not load Broken into midimachine1: Script \"Broken\" ("
                                      + renders().brokenScriptFile.getFullPathName()
                                      + "), line 3: <eof> expected near 'end'"))
        << render.out;
}

// Writes the TTL files of the LV2 bundle at build time, in the place of JUCE's own helper: it
// loads the plug-in's library (through the LV2 header's descriptor) and asks the library's
// turtle-writing extension to describe the plug-in beside it. The description comes from a
// processor made by the plug-in's factory, whose controller opens its settings and log in the
// user's configuration folder; this helper runs the factory in a temporary home, removed
// afterwards, so a build leaves the builder's home alone. The files are then mended where the
// wrapper's text does not hold to the LV2 vocabularies (TurtleMending.h).
//
//     juce_lv2_helper <path of the plug-in's .so>

#include "TurtleMending.h"

#include <dlfcn.h>
#include <ftw.h>
#include <lv2/core/lv2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* turtleExtensionUri = "https://lv2-extensions.juce.com/turtle_recall";

struct TurtleExtension
{
    int (*writeTurtle) (const char* libraryPath);
};

int writeTurtleFiles (const char* libraryPath)
{
    void* library = dlopen (libraryPath, RTLD_LAZY);

    if (library == nullptr)
    {
        std::fprintf (stderr, "juce_lv2_helper: %s\n", dlerror());
        return 1;
    }

    const auto getDescriptor = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    const auto* descriptor = getDescriptor != nullptr ? getDescriptor (0) : nullptr;

    if (descriptor == nullptr || descriptor->extension_data == nullptr)
    {
        std::fprintf (stderr, "juce_lv2_helper: %s has no LV2 descriptor\n", libraryPath);
        return 1;
    }

    const auto* extension = static_cast<const TurtleExtension*> (descriptor->extension_data (turtleExtensionUri));

    if (extension == nullptr || extension->writeTurtle == nullptr)
    {
        std::fprintf (stderr, "juce_lv2_helper: %s cannot describe itself\n", libraryPath);
        return 1;
    }

    if (const int result = extension->writeTurtle (libraryPath); result != 0)
        return result;

    std::string folder (libraryPath);
    const auto slash = folder.find_last_of ('/');
    folder = slash == std::string::npos ? std::string (".") : folder.substr (0, slash);

    if (const auto problem = lv2turtle::mendBundle (folder); ! problem.empty())
    {
        std::fprintf (stderr, "juce_lv2_helper: %s\n", problem.c_str());
        return 1;
    }

    return 0;
}

int removeEntry (const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove (path);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: juce_lv2_helper <plug-in library>\n");
        return 1;
    }

    const char* temporary = std::getenv ("TMPDIR");
    std::string home =
        std::string (temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/pelvanore-lv2-home-XXXXXX";

    if (mkdtemp (home.data()) == nullptr)
    {
        std::perror ("juce_lv2_helper: temporary home");
        return 1;
    }

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    const int result = writeTurtleFiles (argv[1]);

    nftw (home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return result;
}

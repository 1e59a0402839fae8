// Runs a fuzz target's entry point once for every file of its corpus, for the test build, which
// has no libFuzzer: the corpus (and every mended finding kept in it as a seed) stays checked by
// CTest with the test build's sanitizers. Arguments are files or folders (their files, in name
// order). Exit status 0 when every input ran; a failed check of the target aborts.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;

    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);

        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else
        {
            inputs.push_back (path);
        }
    }

    std::sort (inputs.begin(), inputs.end());

    if (inputs.empty())
    {
        std::fprintf (stderr, "replay: no inputs in the arguments given\n");
        return 1;
    }

    for (const auto& input : inputs)
    {
        std::ifstream stream (input, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        if (! stream.good() && ! stream.eof())
        {
            std::fprintf (stderr, "replay: cannot read %s\n", input.c_str());
            return 1;
        }

        std::printf ("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }

    std::printf ("replay: %zu inputs ran clean\n", inputs.size());
    return 0;
}

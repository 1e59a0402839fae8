// A module of a host's own whose constructor takes its time, as a library's constructor that waits
// for something does: the dynamic loader holds its lock meanwhile, and every dladdr() of another
// thread waits for it. The constructor writes a byte to the descriptor PELVANORE_WAITING_MODULE_FD
// names once it runs; when the process is still there after 20 s it says so and ends it with
// status 3 (a crash of another thread that waited for the loader's lock).

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
__attribute__ ((constructor)) void waitInTheLoader()
{
    const char* descriptor = std::getenv ("PELVANORE_WAITING_MODULE_FD");

    if (descriptor == nullptr)
        return;

    const char byte = 1;
    auto written = write (std::atoi (descriptor), &byte, 1);
    sleep (20);
    const char* said = "the crash waited for the loader's lock\n";
    written = write (STDOUT_FILENO, said, std::strlen (said));
    (void) written;
    _exit (3);
}
} // namespace

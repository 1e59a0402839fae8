#include "platform/ResidentLibrary.h"

#if defined(__linux__)
 #include <dlfcn.h>
#endif

void keepLibraryLoadedForGood (const void* code)
{
#if defined(__linux__)
    Dl_info info {};

    if (dladdr (code, &info) == 0 || info.dli_fname == nullptr)
        return;

    // Opening the loaded library again marks it never to be unloaded; the handle is not needed.
    dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#else
    (void) code;
#endif
}

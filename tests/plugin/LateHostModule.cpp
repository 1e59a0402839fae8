// A module of a host's own that the host loads only after the plug-in's first instance: its URID
// map reads through a null pointer, as a host's faulty callback does. It prints "crashing" first.

#include <lv2/urid/urid.h>

#include <cstdio>

extern "C" __attribute__ ((visibility ("default"), noinline)) LV2_URID pelvanoreLateHostMap (LV2_URID_Map_Handle,
                                                                                             const char*)
{
    std::puts ("crashing");
    std::fflush (stdout);
    const LV2_URID* volatile nothing = nullptr;
    return *nothing;
}

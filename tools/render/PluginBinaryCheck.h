#pragma once

// A plug-in bundle's shared library, checked before anything loads it. The dynamic loader maps
// the library's segments from the file where its program headers place them; a file cut short (a
// copy that did not finish, a disk that filled) leaves segments reaching past its end, and the
// loader's first touch of one kills the process with SIGBUS: no error a host could report. So the
// ELF header, the program headers and the section headers are read first, and a file that is no
// 64-bit ELF shared library for this machine, or whose headers or segments reach past its end,
// is refused with the reason. Where a bundle keeps its library: an LV2 bundle names it in its
// manifest ("lv2:binary <...>"), a VST3 bundle keeps it as Contents/<machine>-linux/<name>.so.
//
// Message thread (plain file reading).

#include <juce_core/juce_core.h>

class PluginBinaryCheck
{
public:
    /** Why the library may not be loaded, or empty when it may. */
    static juce::String findProblem (const juce::File& library);

    /** The libraries an LV2 bundle's manifest names (each once, in order). */
    static juce::Array<juce::File> findLv2Binaries (const juce::File& bundle);

    /** The library of a VST3 bundle for this machine. */
    static juce::File findVst3Binary (const juce::File& bundle);
};

// This file's header asks for the X headers, which name things JUCE names too, and JUCE declares
// its X window system (the holder of its connection) only to the files that ask for them before its
// module header: it is compiled on its own (CoreLibrary.cmake).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/XlibFunctions.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
#if JUCE_LINUX
template <typename Function>
bool find (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (dlsym (library, name));
    return function != nullptr;
}

XlibFunctions load()
{
    XlibFunctions functions;
    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (library == nullptr)
        return functions;

    find (library, "XSetIOErrorExitHandler", functions.setIOErrorExitHandler);

    const bool complete = find (library, "XSetErrorHandler", functions.setErrorHandler)
                          && find (library, "XSetIOErrorHandler", functions.setIOErrorHandler)
                          && find (library, "XESetWireToEvent", functions.setWireToEvent)
                          && find (library, "XPutBackEvent", functions.putBackEvent)
                          && find (library, "XGetWindowAttributes", functions.getWindowAttributes)
                          && find (library, "XInternAtom", functions.internAtom);

    if (! complete)
    {
        dlclose (library);
        return {};
    }

    return functions;
}
#endif
} // namespace

const XlibFunctions* XlibFunctions::get()
{
#if JUCE_LINUX
    static const XlibFunctions functions = load();
    return functions.setErrorHandler != nullptr ? &functions : nullptr;
#else
    return nullptr;
#endif
}

Display* XlibFunctions::getJuceDisplay()
{
#if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
#else
    return nullptr;
#endif
}

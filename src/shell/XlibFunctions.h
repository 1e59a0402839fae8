#pragma once

// The functions of libX11 that the plug-in's shell calls itself, taken from the library JUCE
// loads, and the connection JUCE holds. Like JUCE, the shell reaches libX11 through dlopen, so that a machine without X still
// loads the plug-in. The library is loaded on first use and stays loaded (the host's toolkit and
// JUCE hold it anyway), so the functions stay valid wherever they were handed. Linux only.
//
// For the files that include JUCE's X headers first (JUCE_GUI_BASICS_INCLUDE_XHEADERS), which
// CoreLibrary.cmake compiles on their own. Any thread.

#include <X11/Xlib.h>
#include <X11/Xproto.h>

struct XlibFunctions
{
    /** libX11's converter of an event from the wire (the events of one type on one connection). */
    using WireToEvent = Bool (*) (Display*, XEvent*, xEvent*);

    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
    XIOErrorHandler (*setIOErrorHandler) (XIOErrorHandler) = nullptr;
    /** Null before libX11 1.7. */
    void (*setIOErrorExitHandler) (Display*, XIOErrorExitHandler, void*) = nullptr;
    WireToEvent (*setWireToEvent) (Display*, int eventType, WireToEvent) = nullptr;
    int (*putBackEvent) (Display*, XEvent*) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;

    /** The functions, or null where libX11 cannot be loaded or lacks one of those not marked as
        possibly null. */
    static const XlibFunctions* get();

    /** The connection JUCE holds now, or null. Message thread. */
    static Display* getJuceDisplay();
};

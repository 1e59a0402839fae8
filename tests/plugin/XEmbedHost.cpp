// A small LV2 host on lilv that embeds the plug-in's editor in a window of its own and ends the
// process on any X error, as a GTK host does, while it tells the editor of focus changes (XEmbed's
// focus messages) and a window manager of its own (a second thread on a second connection) keeps
// focusing a window deep in a frame and destroying the frame, as a window manager destroys the
// frame of a window the host hides. For each message, the plug-in's windowing asks the server
// which window has the focus and walks up from it, window by window; a walk under way while the
// frame goes asks about windows that are gone, and the server answers with an error.
//
// The host's handler of X errors ends the process (status 3, after "X error" on standard error)
// for any error it is not waiting for. The mode says when the host installs it and how the editor
// stands:
//  - "hidden": the handler comes first, as a toolkit's does at start-up, and the host hides the
//    editor's window before the focus changes (a host that hides a closed editor);
//  - "shown": the handler comes first, and the editor's window stays on the screen;
//  - "hidden-after": the host installs its handler once the editor is made, in front of whatever
//    the plug-in installed, and never hands an error on; the editor is hidden.
// Afterwards it checks that an error about a request of its own still reaches its handler, and,
// once the editor and the plug-in are gone, that its handler stands in front again.
// It prints "editor" once the editor is on the screen, "focus rounds N" after the rounds of focus
// changes, and ends with status 0 when all went well, 1 when a check failed, 2 on bad usage.
//
//     pelvanore_xembed_host BUNDLE_FOLDER PLUGIN_URI hidden|shown|hidden-after

#include "HostUridMap.h"
#include "support/XvfbServer.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace
{
constexpr auto focusTime = std::chrono::seconds (3); // how long the focus keeps changing
constexpr int frameDepth = 48;                       // windows between a frame and its focus
constexpr long xembedFocusIn = 4, xembedFocusOut = 5;

Display* hostDisplay = nullptr;
std::atomic<Display*> managerDisplay { nullptr };
std::atomic<bool> waitingForOwnError { false };
std::atomic<int> ownErrors { 0 };

/** The host's handler: an error it waits for is counted, any other ends the process. */
int endOnAnyError (Display* display, XErrorEvent* error)
{
    if (display == hostDisplay && waitingForOwnError)
    {
        ++ownErrors;
        return 0;
    }

    const char* whose = display == hostDisplay      ? "the host's"
                        : display == managerDisplay ? "the window manager's"
                                                    : "another";
    std::fprintf (stderr, "X error %d (request %d) on %s connection: the host ends\n", (int) error->error_code,
                  (int) error->request_code, whose);
    std::fflush (stderr);
    _exit (3);
}

int fail (const char* what)
{
    std::fprintf (stderr, "pelvanore_xembed_host: %s\n", what);
    return 1;
}

/** The window manager: until told to stop, maps a frame holding a chain of frameDepth windows,
    gives the innermost the focus, and destroys the frame a moment later. */
void manageWindows (const std::atomic<bool>& stop, std::atomic<int>& rounds)
{
    Display* display = managerDisplay.load();
    const Window root = DefaultRootWindow (display);
    std::minstd_rand random (7);

    while (! stop)
    {
        const Window frame = XCreateSimpleWindow (display, root, 0, 0, 64, 64, 0, 0, 0);
        Window inner = frame;

        for (int i = 0; i < frameDepth; ++i)
        {
            inner = XCreateSimpleWindow (display, inner, 0, 0, 32, 32, 0, 0, 0);
            XMapWindow (display, inner);
        }

        XMapWindow (display, frame);
        XSetInputFocus (display, inner, RevertToParent, CurrentTime);
        XSync (display, False);

        std::this_thread::sleep_for (std::chrono::microseconds (random() % 3000));
        XDestroyWindow (display, frame);
        XSync (display, False);
        ++rounds;
    }
}

void sendFocusMessage (Window editor, long message)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = editor;
    event.xclient.message_type = XInternAtom (hostDisplay, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    XSendEvent (hostDisplay, editor, False, NoEventMask, &event);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: pelvanore_xembed_host BUNDLE_FOLDER PLUGIN_URI hidden|shown|hidden-after") + 1;

    const std::string mode = argv[3];

    if (mode != "hidden" && mode != "shown" && mode != "hidden-after")
        return fail ("the mode is hidden, shown or hidden-after") + 1;

    XInitThreads();
    hostDisplay = XOpenDisplay (nullptr);
    managerDisplay = XOpenDisplay (nullptr);

    if (hostDisplay == nullptr || managerDisplay == nullptr)
        return fail ("no X display");

    // The atoms a window manager creates, which the plug-in's windowing reads and writes: a
    // server that never had a window manager knows none of them, and answers each use with an
    // error, which would end the host before any focus changed.
    fixtures::createWindowManagerAtoms (DisplayString (managerDisplay.load()));

    if (mode != "hidden-after")
        XSetErrorHandler (endOnAnyError);

    // The plug-in.
    LilvWorld* world = lilv_world_new();
    const std::string bundlePath = std::string (argv[1]) + "/";
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    LilvNode* uri = lilv_new_uri (world, argv[2]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);

    if (plugin == nullptr)
        return fail ("no such plug-in in the bundle");

    HostUridMap uridMap;
    LV2_URID_Map mapData { &uridMap, HostUridMap::map };
    LV2_URID_Unmap unmapData { &uridMap, HostUridMap::unmap };
    const LV2_URID atomInt = HostUridMap::map (&uridMap, LV2_ATOM__Int);
    const std::int32_t minBlock = 1, maxBlock = 512;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, HostUridMap::map (&uridMap, LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t),
          atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, HostUridMap::map (&uridMap, LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t),
          atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, (void*) options };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* pluginFeatures[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures);

    if (instance == nullptr)
        return fail ("the plug-in refused to be instantiated");

    // Its editor, in a window of the host's.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    const LilvUI* ui = uis != nullptr ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;

    if (ui == nullptr)
        return fail ("the plug-in has no editor");

    char* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    void* binary = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
    lilv_free (binaryPath);
    const auto descriptors =
        binary != nullptr ? reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (binary, "lv2ui_descriptor")) : nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;

    for (uint32_t i = 0; descriptors != nullptr && (descriptor = descriptors (i)) != nullptr; ++i)
        if (std::strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
            break;

    if (descriptor == nullptr)
        return fail ("the editor's library has no descriptor for it");

    const Window parent = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, 1000, 700, 0, 0, 0);
    XMapWindow (hostDisplay, parent);
    XSync (hostDisplay, False);

    const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* uiFeatures[] = { &mapFeature,      &unmapFeature, &parentFeature,
                                        &instanceFeature, &idleFeature,  nullptr };
    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Handle editor =
        descriptor->instantiate (descriptor, argv[2], bundlePath.c_str(), write, nullptr, &widget, uiFeatures);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

    if (editor == nullptr || widget == nullptr || idle == nullptr)
        return fail ("the editor could not be made");

    const auto runEditor = [&] (int turns) {
        for (int i = 0; i < turns; ++i)
        {
            idle->idle (editor);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };

    const Window editorWindow = (Window) (uintptr_t) widget;
    runEditor (300);
    std::puts ("editor");
    std::fflush (stdout);

    if (mode != "shown")
    {
        XUnmapWindow (hostDisplay, parent);
        XSync (hostDisplay, False);
        runEditor (50);
    }

    if (mode == "hidden-after")
        XSetErrorHandler (endOnAnyError);

    // The focus changes while the window manager destroys frames.
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread manager (manageWindows, std::cref (stop), std::ref (rounds));
    const auto end = std::chrono::steady_clock::now() + focusTime;

    while (std::chrono::steady_clock::now() < end)
    {
        sendFocusMessage (editorWindow, xembedFocusIn);
        sendFocusMessage (editorWindow, xembedFocusOut);
        XFlush (hostDisplay);
        runEditor (2);
    }

    stop = true;
    manager.join();
    runEditor (50);
    std::printf ("focus rounds %d\n", rounds.load());
    std::fflush (stdout);

    int status = 0;

    // An error of the host's own still reaches its handler.
    waitingForOwnError = true;
    const Window neverMade = parent + 0x1000; // the host has made only a few windows
    XMapWindow (hostDisplay, neverMade);
    XSync (hostDisplay, False);
    waitingForOwnError = false;

    if (ownErrors != 1)
        status = fail ("an error about the host's own request did not reach its handler");

    descriptor->cleanup (editor);
    lilv_instance_free (instance);
    lilv_uis_free (uis);
    lilv_world_free (world);

    // Its handler stands in front again.
    const auto front = XSetErrorHandler (endOnAnyError);

    if (mode != "hidden-after" && front != endOnAnyError)
        status = fail ("the host's handler of X errors is not in front once the plug-in has gone");

    XDestroyWindow (hostDisplay, parent);
    XCloseDisplay (managerDisplay);
    XCloseDisplay (hostDisplay);
    return status;
}

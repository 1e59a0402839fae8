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
//
// With "steps" it takes instead the steps that follow, in order, as hosts and the libraries they
// load do (no focus changes, no window manager's atoms: a server without a window manager):
//  - "handler": installs its handler of X errors in front (again), which hands nothing on;
//  - "chained": installs the handler of another library, which hands every error on to the
//    handler it found there;
//  - "make", "free": makes the plug-in, frees it (lilv unloads the library with the last
//    instance);
//  - "open", "close": makes the editor in a window of its own (loading the editor's library, as
//    hosts do) and runs it a while; deletes it and unloads its library;
//  - "run": runs the editor a while longer;
//  - "error": makes an X error of its own, which must reach its handler once.
// It prints "library kept" or "library unloaded" once the plug-in and its editor are gone.
// It prints "editor" once the editor is on the screen, "focus rounds N" after the rounds of focus
// changes, and ends with status 0 when all went well, 1 when a check failed, 2 on bad usage.
//
//     pelvanore_xembed_host BUNDLE_FOLDER PLUGIN_URI hidden|shown|hidden-after
//     pelvanore_xembed_host BUNDLE_FOLDER PLUGIN_URI steps STEP...

#include "SmallLv2Host.h"
#include "support/XvfbServer.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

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

/** Another library's handler, installed after the plug-in's: it hands every error on. */
XErrorHandler chainedFound = nullptr;

int chainedHandler (Display* display, XErrorEvent* error)
{
    return chainedFound != nullptr ? chainedFound (display, error) : 0;
}

/** Whether a library of this file name is mapped into the process. */
bool isMapped (const std::string& fileName)
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (line.size() > fileName.size()
            && line.compare (line.size() - fileName.size() - 1, std::string::npos, "/" + fileName) == 0)
            return true;

    return false;
}

/** The plug-in's editor in a window of the host's, its library loaded by the host. */
class EmbeddedEditor
{
public:
    /** Loads the editor's library and makes the editor; false (with the reason on standard error)
        when it cannot. */
    bool open (const LilvPlugin* plugin, LilvInstance* instance, const HostFeatures& features,
               const std::string& bundlePath, const char* uri)
    {
        uis = lilv_plugin_get_uis (plugin);
        const LilvUI* ui = uis != nullptr ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;

        if (ui == nullptr)
            return fail ("the plug-in has no editor") == 0;

        char* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        binary = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
        lilv_free (binaryPath);
        const auto descriptors = binary != nullptr
                                     ? reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (binary, "lv2ui_descriptor"))
                                     : nullptr;

        for (uint32_t i = 0; descriptors != nullptr && (descriptor = descriptors (i)) != nullptr; ++i)
            if (std::strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                break;

        if (descriptor == nullptr)
            return fail ("the editor's library has no descriptor for it") == 0;

        parent = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, 1000, 700, 0, 0, 0);
        XMapWindow (hostDisplay, parent);
        XSync (hostDisplay, False);

        parentFeature = { LV2_UI__parent, (void*) (uintptr_t) parent };
        instanceFeature = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        const LV2_Feature* uiFeatures[] = { features.map(),   features.unmap(), &parentFeature,
                                            &instanceFeature, &idleFeature,     nullptr };
        const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
        editor = descriptor->instantiate (descriptor, uri, bundlePath.c_str(), write, nullptr, &widget, uiFeatures);
        idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));

        if (editor == nullptr || widget == nullptr || idle == nullptr)
            return fail ("the editor could not be made") == 0;

        return true;
    }

    void run (int turns)
    {
        for (int i = 0; i < turns; ++i)
        {
            idle->idle (editor);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    /** Deletes the editor and unloads its library. */
    void close()
    {
        if (editor != nullptr)
            descriptor->cleanup (editor);

        if (uis != nullptr)
            lilv_uis_free (uis);

        if (binary != nullptr)
            dlclose (binary);

        if (parent != 0)
            XDestroyWindow (hostDisplay, parent);

        XSync (hostDisplay, False);
        *this = {};
    }

    Window getWindow() const { return (Window) (uintptr_t) widget; }
    Window getParent() const { return parent; }
    bool isOpen() const { return editor != nullptr; }

private:
    LilvUIs* uis = nullptr;
    void* binary = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle editor = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    Window parent = 0;
    LV2_Feature parentFeature {}, instanceFeature {};
    LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
};

/** The steps mode: each step in turn; 0 when all went well. */
int takeSteps (const LilvPlugin* plugin, const std::string& bundlePath, const char* uri,
               const std::vector<std::string>& steps)
{
    HostUridMap uridMap;
    const HostFeatures features (uridMap, 512, 48000.0f);
    LilvInstance* instance = nullptr;
    EmbeddedEditor editor;
    const char* libraryUri = lilv_node_as_uri (lilv_plugin_get_library_uri (plugin));
    const std::string libraryName = std::strrchr (libraryUri, '/') + 1;

    for (const auto& step : steps)
    {
        if (step == "handler")
        {
            XSetErrorHandler (endOnAnyError);
        }
        else if (step == "chained")
        {
            chainedFound = XSetErrorHandler (chainedHandler);
        }
        else if (step == "make")
        {
            instance = lilv_plugin_instantiate (plugin, 48000.0, features.list());

            if (instance == nullptr)
                return fail ("the plug-in refused to be instantiated");
        }
        else if (step == "open")
        {
            if (instance == nullptr || ! editor.open (plugin, instance, features, bundlePath, uri))
                return fail ("no editor");

            editor.run (300);
        }
        else if (step == "run")
        {
            if (editor.isOpen())
                editor.run (300);
        }
        else if (step == "close")
        {
            editor.close();
        }
        else if (step == "free")
        {
            lilv_instance_free (instance);
            instance = nullptr;
        }
        else if (step == "error")
        {
            waitingForOwnError = true;
            ownErrors = 0;
            const Window gone = XCreateSimpleWindow (hostDisplay, DefaultRootWindow (hostDisplay), 0, 0, 8, 8, 0, 0, 0);
            XDestroyWindow (hostDisplay, gone);
            XMapWindow (hostDisplay, gone);
            XSync (hostDisplay, False);
            waitingForOwnError = false;

            if (ownErrors != 1)
                return fail ("an error about the host's own request did not reach its handler once");
        }
        else
        {
            return fail (("no such step: " + step).c_str());
        }

        std::printf ("%s\n", step.c_str());
        std::fflush (stdout);

        if (instance == nullptr && ! editor.isOpen() && (step == "free" || step == "close"))
        {
            std::printf ("library %s\n", isMapped (libraryName) ? "kept" : "unloaded");
            std::fflush (stdout);
        }
    }

    if (editor.isOpen())
        editor.close();

    if (instance != nullptr)
        lilv_instance_free (instance);

    return 0;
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
    const std::string mode = argc >= 4 ? argv[3] : "";

    if ((argc != 4 && mode != "steps") || argc < 4)
        return fail ("usage: pelvanore_xembed_host BUNDLE_FOLDER PLUGIN_URI hidden|shown|hidden-after|steps STEP...")
               + 1;

    if (mode != "hidden" && mode != "shown" && mode != "hidden-after" && mode != "steps")
        return fail ("the mode is hidden, shown, hidden-after or steps") + 1;

    XInitThreads();
    hostDisplay = XOpenDisplay (nullptr);
    managerDisplay = XOpenDisplay (nullptr);

    if (hostDisplay == nullptr || managerDisplay == nullptr)
        return fail ("no X display");

    if (mode == "steps")
    {
        LilvWorld* world = lilv_world_new();
        const std::string bundlePath = std::string (argv[1]) + "/";
        const LilvPlugin* plugin = loadBundlePlugin (world, bundlePath, argv[2]);

        if (plugin == nullptr)
            return fail ("no such plug-in in the bundle");

        const int status = takeSteps (plugin, bundlePath, argv[2], { argv + 4, argv + argc });
        lilv_world_free (world);
        XCloseDisplay (managerDisplay);
        XCloseDisplay (hostDisplay);
        return status;
    }

    // The atoms a window manager creates, which the plug-in's windowing reads and writes: a
    // server that never had a window manager knows none of them, and answers each use with an
    // error, which would end the host before any focus changed.
    fixtures::createWindowManagerAtoms (DisplayString (managerDisplay.load()));

    if (mode != "hidden-after")
        XSetErrorHandler (endOnAnyError);

    // The plug-in.
    LilvWorld* world = lilv_world_new();
    const std::string bundlePath = std::string (argv[1]) + "/";
    const LilvPlugin* plugin = loadBundlePlugin (world, bundlePath, argv[2]);

    if (plugin == nullptr)
        return fail ("no such plug-in in the bundle");

    HostUridMap uridMap;
    const HostFeatures pluginFeatures (uridMap, 512, 48000.0f);
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, pluginFeatures.list());

    if (instance == nullptr)
        return fail ("the plug-in refused to be instantiated");

    // Its editor, in a window of the host's.
    EmbeddedEditor editor;

    if (! editor.open (plugin, instance, pluginFeatures, bundlePath, argv[2]))
        return 1;

    const auto runEditor = [&editor] (int turns) { editor.run (turns); };
    const Window parent = editor.getParent();
    const Window editorWindow = editor.getWindow();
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

    editor.close();
    lilv_instance_free (instance);
    lilv_world_free (world);

    // Its handler stands in front again.
    const auto front = XSetErrorHandler (endOnAnyError);

    if (mode != "hidden-after" && front != endOnAnyError)
        status = fail ("the host's handler of X errors is not in front once the plug-in has gone");

    XCloseDisplay (managerDisplay);
    XCloseDisplay (hostDisplay);
    return status;
}

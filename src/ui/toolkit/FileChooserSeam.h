#pragma once

// The one way the user interface asks the user for a file or a folder: every chooser of the
// program goes through choose(), which shows JUCE's chooser without blocking, in JUCE's standard
// look from its first paint (StandardDialogLook), and reports the choice later. Tests put a backend of their own in place for their scope (ScopedBackend), which
// answers at once or keeps the request for later, so no window opens.
//
// The result arrives on the message thread after choose() has returned (or, with a test backend,
// possibly inside it); a caller whose component may be gone by then holds it by a SafePointer.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace FileChooserSeam
{
/** What may be chosen. */
enum class Kind
{
    file,        // one existing file
    folder,      // one existing folder
    fileOrFolder // one file, or a folder such as a plug-in bundle
};

struct Request
{
    juce::String title;
    Kind kind = Kind::file;
    juce::File initialLocation;
};

/** Told the chosen file or folder; a default juce::File when the user cancelled. */
using Result = std::function<void (const juce::File& chosen)>;

/** Shows the chooser (or asks the test's backend). */
void choose (const Request& request, Result result);

using Backend = std::function<void (const Request& request, Result result)>;

/** Replaces the chooser for its lifetime; scopes do not nest. */
class ScopedBackend
{
public:
    explicit ScopedBackend (Backend backend);
    ~ScopedBackend();

    ScopedBackend (const ScopedBackend&) = delete;
    ScopedBackend& operator= (const ScopedBackend&) = delete;
};
} // namespace FileChooserSeam

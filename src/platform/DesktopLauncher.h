#pragma once

// The one way the program hands something to the desktop: a web page to the user's browser, a
// file or folder to the file manager. Web pages must be http or https addresses with a host;
// anything else (file:, javascript:, mailto:, a bare path) is refused before any program starts.
// The address or path reaches xdg-open as a single argument of its own, never through a shell,
// so no character in it can run a command.
//
// Tests put a recorder behind the seam (DesktopLauncher::ScopedBackend) and see every launch
// that passed the checks. Message thread only.

#include <juce_core/juce_core.h>

namespace DesktopLauncher
{
/** What carries out a launch that passed the checks. */
class Backend
{
public:
    virtual ~Backend() = default;

    /** An http or https address. */
    virtual bool openWebPage (const juce::String& address) = 0;

    /** An existing folder. */
    virtual bool openFolder (const juce::File& folder) = 0;
};

/** Opens the address in the user's web browser. False, and nothing started, unless the address is
    http or https with a host and holds no white space or control characters. */
bool openWebPage (const juce::URL& url);

/** Shows a file's folder (or the folder itself) in the file manager. False, and nothing started,
    unless the file or folder exists. */
bool revealInFileManager (const juce::File& fileOrFolder);

/** True for the addresses openWebPage accepts. */
bool isWebAddress (const juce::String& address);

/** Replaces the backend for as long as it lives (tests); the previous one returns afterwards. */
class ScopedBackend
{
public:
    explicit ScopedBackend (Backend& replacement);
    ~ScopedBackend();

    ScopedBackend (const ScopedBackend&) = delete;
    ScopedBackend& operator= (const ScopedBackend&) = delete;

private:
    Backend* previous;
};
} // namespace DesktopLauncher

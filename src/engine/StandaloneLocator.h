#pragma once

// Where the standalone edition lives, for the safe plug-in scan: in the standalone edition itself
// its own executable, with no question; elsewhere the path stored under "standalonepath64", used
// only while it still answers as the running version's standalone edition, and the check-and-store
// of an executable the user picked. On Linux the user picks the executable itself (there are no
// application bundles); the plug-in browser shows the chooser.
//
// Message thread (the check starts the executable and waits for its answer, within a time-out).

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class StandaloneLocator
{
public:
    /** True when the path names the running version's standalone edition. */
    using Check = std::function<bool (const juce::String& path)>;

    /** The settings must outlive the locator; the check defaults to starting the executable with
        "version" (ScannerChild::isValidStandaloneExecutable). In the standalone edition `itself`
        is the running program's executable; elsewhere it is the default File. */
    explicit StandaloneLocator (juce::PropertySet& settings, Check check = {}, juce::File itself = {});

    /** True, with path set: in the standalone edition its own executable; elsewhere when the
        stored path is not empty and passes the check. False otherwise, leaving path unchanged. */
    bool getStandalonePath (juce::String& path) const;

    /** Accepts the chosen executable when it is an existing file that passes the check: stores it
        under "standalonepath64" and returns true with path set. Anything else changes nothing. */
    bool acceptChosen (const juce::File& chosen, juce::String& path);

private:
    juce::PropertySet& settings;
    Check check;
    const juce::File itself;
};

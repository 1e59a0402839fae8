#pragma once

// Sends what the process writes to its standard error into a file for as long as it lives, then
// gives the standard error back. Hosted plug-ins and their formats' libraries (the LV2 library
// above all) report on the standard error: the renderer's scan sends that into the plug-in's log,
// away from the scan's own lines, and the scanner's child keeps what a plug-in that cannot be made
// said, as the reason it reports.
//
// The thread that runs what writes; one at a time (the standard error is the process's).

#include <juce_core/juce_core.h>

class StandardErrorToFile
{
public:
    /** Appends the standard error to the file from now on; when the file cannot be opened the
        standard error stays as it is. */
    explicit StandardErrorToFile (const juce::File& file);
    ~StandardErrorToFile();

    bool isRedirected() const noexcept { return savedDescriptor >= 0; }

    StandardErrorToFile (const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator= (const StandardErrorToFile&) = delete;

private:
    int savedDescriptor = -1;
};

#pragma once

// The box "Scan one file" shows while it runs (the file being examined in a process of its own, and
// for how long at most), and when it has ended: what was added to the plug-in lists, what the
// lists held already (the plug-ins of a copied bundle that the plug-in folders hold), and what was
// not added with what failed, in the words of the add (the manifest that could not be read and
// where, the missing library, the loader's reason). Nothing added and nothing listed already is an
// "Error" that names the chosen file and each refusal.
//
// Pure function of its arguments; any thread.

#include <juce_core/juce_core.h>

struct OneFileAddNotice
{
    juce::String title;
    juce::String text;

    /** The box for an add of the chosen file: the names added, the refusals ("NAME: why") and how
        many of its plug-ins the lists held already. */
    static OneFileAddNotice make (const juce::File& chosen, const juce::StringArray& added,
                                  const juce::StringArray& refusals, int alreadyListed);

    /** The notice shown while the chosen file is examined, for at most timeLimitMs. */
    static OneFileAddNotice makeWaiting (const juce::File& chosen, int timeLimitMs);

    /** True when nothing was added and nothing was listed already. */
    bool isError() const noexcept { return title == errorTitle; }

    static constexpr const char* errorTitle = "Error";
    static constexpr const char* waitingTitle = "Scan one file";
};

/*
 * Builds the title and the text of the notice from what an add returned, joining as paragraphs
 * only the parts that have something to say.
 */
#include "ui/main/OneFileAddNotice.h"

OneFileAddNotice OneFileAddNotice::make (const juce::File& chosen, const juce::StringArray& added,
                                         const juce::StringArray& refusals, int alreadyListed)
{
    const auto why = refusals.joinIntoString ("\n");

    // Refusals alone still make an error; once something was added or already listed, they become
    // the last paragraph instead.
    if (added.isEmpty() && alreadyListed <= 0)
        return { errorTitle, "Could not open " + chosen.getFullPathName() + (why.isEmpty() ? "" : "\n\n" + why) };

    const auto listed = alreadyListed <= 0
                            ? juce::String()
                            : "Already in the plugin lists from the plugin folders: " + juce::String (alreadyListed)
                                  + (alreadyListed == 1 ? " plugin" : " plugins");
    juce::StringArray parts;

    if (! added.isEmpty())
        parts.add ("Added to the plugin lists: " + added.joinIntoString (", "));

    parts.add (listed);

    if (why.isNotEmpty())
        parts.add ("Not added: " + why);

    // Without this, an empty "listed" part would leave extra blank lines between the added names
    // and the refusals.
    parts.removeEmptyStrings();
    // isError() compares titles, so none of these may equal errorTitle.
    return { added.isEmpty() ? "Plugins already listed" : (added.size() == 1 ? "Plugin added" : "Plugins added"),
             parts.joinIntoString ("\n\n") };
}

OneFileAddNotice OneFileAddNotice::makeWaiting (const juce::File& chosen, int timeLimitMs)
{
    // Whole seconds, rounded down: 2500 ms reads "2 s".
    return { waitingTitle, "Examining " + chosen.getFullPathName() + " in a process of its own (at most "
                               + juce::String (timeLimitMs / 1000)
                               + " s). The program goes on meanwhile; what was added shows here once it has ended." };
}

/*
 * Keeps running totals of two kinds of lost output and turns each into at most one line of text,
 * as popLine() sets a flag per kind that nothing here clears.
 */
#include "midimachines/lua/ScriptOutputLosses.h"

#include "model/TarvexFrame.h"

void ScriptOutputLosses::addDroppedMidi (int count) noexcept
{
    // A zero or negative count is ignored, so it cannot lower the total.
    if (count > 0)
        droppedMidi.fetch_add (count, std::memory_order_relaxed);
}

juce::String ScriptOutputLosses::fullOutputNotice()
{
    return "note starts were not played: the machine's output holds at most " + juce::String (TarvexFrame::maxNotes)
           + " notes at once, and the script's notes filled it (a Note with velocity 0 ends one). Later ones are not "
             "said.";
}

bool ScriptOutputLosses::popLine (juce::String& line)
{
    // With both kinds waiting, dropped MIDI comes first and the refused notes need another call.
    if (const int dropped = getDroppedMidi(); dropped > 0 && ! droppedSaid)
    {
        // Losses after this go unsaid: 3 now and 5 later leave "3 " said.
        droppedSaid = true;
        line = juce::String (dropped) + " " + TarvexFrame::midiCeilingNotice();
        return true;
    }

    if (const int refused = getRefusedNoteStarts(); refused > 0 && ! refusedSaid)
    {
        refusedSaid = true;
        line = juce::String (refused) + " " + fullOutputNotice();
        return true;
    }

    return false;
}

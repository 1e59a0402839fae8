#include "ui/main/RestoreShippedFiles.h"

#include "ui/toolkit/MainWindow.h"

namespace
{
const juce::String productName { PELVANORE_PRODUCT_NAME };

/** The names as a list in words: "A", "A and B", "A, B and C". */
juce::String listOf (const juce::StringArray& names)
{
    if (names.size() < 2)
        return names.joinIntoString ({});

    juce::StringArray first (names);
    first.remove (first.size() - 1);
    return first.joinIntoString (", ") + " and " + names[names.size() - 1];
}

/** What the part's files are called, one or many. */
juce::String filesOf (RestoreShippedFiles::Part part, int count)
{
    if (part == RestoreShippedFiles::Part::presetPatches)
        return count == 1 ? "preset patch" : "preset patches";

    return count == 1 ? "default MIDI Machine file" : "default MIDI Machine files";
}
} // namespace

RestoreShippedFiles::RestoreShippedFiles (MainWindow& mainToUse, const UiContext& contextToUse)
    : main (mainToUse),
      context (contextToUse)
{
}

RestoreShippedFiles::~RestoreShippedFiles() = default;

juce::String RestoreShippedFiles::titleOf (Part part)
{
    return part == Part::presetPatches ? "Restore patches" : "Restore MIDI Machines";
}

juce::String RestoreShippedFiles::questionFor (Part part, const juce::StringArray& changed)
{
    const bool one = changed.size() == 1;
    const juce::String what = part == Part::presetPatches ? (one ? "preset patch" : "preset patches")
                                                          : (one ? "MIDI Machine" : "MIDI Machines");

    return juce::String (one ? "You changed this " : "You changed these ") + what + " since " + productName + " wrote "
           + (one ? "it: " : "them: ") + listOf (changed) + ". " + titleOf (part) + " writes " + (one ? "it" : "them")
           + " again as " + productName + " ships " + (one ? "it" : "them") + ", and your changes are lost. Replace "
           + (one ? "it?" : "them?");
}

juce::String RestoreShippedFiles::reportFor (Part part, const ShippedWrite& written)
{
    const auto folder = written.folder.getFullPathName();

    if (written.busy)
        return "Another " + productName + " was writing into " + folder
               + ", so nothing was written. Try again in a moment.";

    const int total = written.written + written.failed.size();

    if (total == 0)
        return productName + " ships no " + filesOf (part, 0) + ": nothing was written.";

    if (written.failed.isEmpty())
        return "The " + juce::String (total) + " " + filesOf (part, total) + " in " + folder + " are as " + productName
               + " ships them again.";

    auto text = "Could not write " + listOf (written.failed) + " into " + folder + ".";

    if (written.written > 0)
        text << " The other " << written.written << " " << filesOf (part, written.written) << " "
             << (written.written == 1 ? "is" : "are") << " as " << productName << " ships "
             << (written.written == 1 ? "it" : "them") << " again.";

    return text;
}

void RestoreShippedFiles::start (Part part)
{
    auto& session = context.getSession();
    const auto changed =
        part == Part::presetPatches ? session.findChangedPresetPatches() : session.findChangedMidiMachines();

    if (changed.isEmpty())
        restore (part);
    else
        main.showMessageBox (titleOf (part), questionFor (part, changed), (int) part, this);
}

void RestoreShippedFiles::dialogFinished (int dialogId, int result)
{
    if (result != firstButtonResult)
        return;

    if (dialogId == (int) Part::presetPatches || dialogId == (int) Part::midiMachines)
        restore ((Part) dialogId);
}

void RestoreShippedFiles::restore (Part part)
{
    auto& session = context.getSession();
    const auto written =
        part == Part::presetPatches ? session.restorePresetPatches() : session.restoreDefaultMidiMachines();
    main.showInfoBox (titleOf (part), reportFor (part, written));
}

/*
 * Lets the user pick an operation on patch files, checks the typed name for it and carries it out.
 * A radio click leads to chooseMode(), which proposes a name; that and each edit lead to
 * updateConfirmButton(), where findNameProblem() decides whether the button is enabled and what
 * the reason line says. The button and the Return key both end in confirm(), which works on the
 * files and then closes the dialog. The name checks use the list read at construction as well as
 * the files' present state, so a name can exist without being listed.
 */
#include "ui/main/PatchEditComponent.h"

#include "ui/bridge/PatchFiles.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String errorTitle { "Error" };
const juce::String saveFailedText { "Could not save the patch file." };
const juce::String proposedPrefix { "My Patch " };
constexpr int radioGap = 3;
constexpr float nameLeftShare = 0.2f;
constexpr float nameWidthShare = 0.6f;
constexpr float nameHeightInRows = 1.2f;
constexpr float confirmHeightInRows = 1.5f;
constexpr float reasonHeightInUnits = 0.7f;
const juce::String takenText { "A patch of this name exists." };
const juce::String factoryText { "This name belongs to the factory patches." };
const juce::String otherPatchText { "Another patch has this name." };
const juce::String unchangedText { "Type a new name for the patch." };
const juce::String reservedText { "This name is kept for the program's own patches." };
constexpr float minFontHeight = 0.1f;
constexpr float maxFontHeight = 10000.0f;

struct ModeLook
{
    const char* radioText;
    const char* radioTip;
    const char* confirmText;
};

// Indexed by Mode, so the rows must keep the order of the enum.
constexpr std::array<ModeLook, PatchEditComponent::numModes> modeLooks { {
    { "New", "Create a new blank patch.", "Create New" },
    { "Save As...", "Save this patch, optionally with a new name.", "Confirm Save" },
    { "Rename", "Rename the current patch.", "Rename It" },
    { "Delete", "Delete the current patch.", "Confirm Delete" },
} };
} // namespace

PatchEditComponent::PatchEditComponent (MainComponent& mainToUse, UiContext::PatchFiles& patchFilesToUse, Mode mode)
    : SectionComponent (mainToUse.getStyle(), mainToUse.getStyle().palette[0], {}, dialogColour, sectionHeaderFactor),
      main (mainToUse),
      patchFiles (patchFilesToUse),
      patchNames (patchFilesToUse.getNames (true))
{
    for (size_t i = 0; i < modeLooks.size(); ++i)
    {
        radioButtons[i] = own (addRadioButton (this, modeLooks[i].radioText, radioGroup, modeLooks[i].radioTip));
        addAndMakeVisible (radioButtons[i]);
    }

    confirmButton = own (addButton (this, "Confirm", "Confirm new/save/rename/delete."));
    addAndMakeVisible (confirmButton);

    nameEditor = own (std::make_unique<juce::TextEditor>());
    nameEditor->setFont (getStyle().optima);
    nameEditor->addListener (this);
    addAndMakeVisible (nameEditor);

    reasonLabel = own (addLabel ({}, {}));
    reasonLabel->setJustificationType (juce::Justification::centred);
    reasonLabel->setColour (juce::Label::textColourId, juce::Colour (reasonColour));
    addAndMakeVisible (reasonLabel);

    // This has to come before the click triggered below, so that a disabled operation cannot be
    // chosen by it. When the requested mode is one of these two, no mode is chosen then and the
    // confirm button stays disabled.
    if (! patchFiles.isUserPatch ({}))
    {
        getRadioButton (Mode::rename).setEnabled (false);
        getRadioButton (Mode::remove).setEnabled (false);
    }

    updateConfirmButton(); // nothing to confirm until an operation is chosen
    getRadioButton (mode).triggerClick();
}

PatchEditComponent::~PatchEditComponent()
{
    nameEditor->removeListener (this);
}

void PatchEditComponent::resized()
{
    SectionComponent::resized();

    const int r = main.getRowHeight();
    const int u = getStyle().unitSize;
    // The width left after a margin of 2 * (r / 6) on both sides and a gap between neighbours,
    // split evenly and rounded down. At 500 wide and r = 26 that is 475 / 4 = 118; the last button
    // ends at 489, and the 3 pixels left over widen the right margin.
    const int w = (getWidth() - 4 * (r / 6) - radioGap * numModes + radioGap) / numModes;

    for (int i = 0; i < numModes; ++i)
        radioButtons[(size_t) i]->setBounds (2 * (r / 6) + i * (w + radioGap), u / 2, w, r);

    nameEditor->setBounds ((int) (nameLeftShare * (float) getWidth()), radioButtons[0]->getBottom() + u,
                           (int) (nameWidthShare * (float) getWidth()), (int) (nameHeightInRows * (float) r));
    // Applies to text already in the editor too, which setFont() would leave as it is. The limits
    // keep the font height above zero even when the unit is 0.
    nameEditor->applyFontToAllText (
        juce::Font (juce::jlimit (minFontHeight, maxFontHeight, nameHeightInRows * (float) u)));

    reasonLabel->setBounds (0, nameEditor->getBottom(), getWidth(), u);
    reasonLabel->setFont (juce::Font (juce::jlimit (minFontHeight, maxFontHeight, reasonHeightInUnits * (float) u)));

    confirmButton->setBounds (getWidth() / 3, nameEditor->getBottom() + u, getWidth() / 3,
                              (int) (confirmHeightInRows * (float) r));
}

bool PatchEditComponent::getChosenMode (Mode& chosen) const
{
    for (int i = 0; i < numModes; ++i)
    {
        if (radioButtons[(size_t) i]->getToggleState())
        {
            chosen = (Mode) i;
            return true;
        }
    }

    return false;
}

// The comparison comes before the tidying, which could turn the current patch's name into another
// one. If the current patch is "A / B", typing that keeps it; under any other current patch it
// becomes "A/B".
juce::String PatchEditComponent::getTypedName() const
{
    // The current patch's own name is its file's, blanks and all: a save writes it back there.
    const auto typed = nameEditor->getText().trim();
    return typed == patchFiles.getCurrentName() ? typed : patchFiles.tidyName (typed);
}

// Ignores case and looks only at the names read when the dialog was built, while
// patchFiles.exists() asks the files anew.
bool PatchEditComponent::isListed (const juce::String& name) const
{
    return patchNames.contains (name, true);
}

void PatchEditComponent::buttonClicked (juce::Button* button)
{
    if (button == confirmButton)
    {
        confirm(); // may delete this dialog
        return;
    }

    // Only a button that is now on chooses a mode; a call for one that has just been switched off
    // is ignored.
    for (int i = 0; i < numModes; ++i)
        if (button == radioButtons[(size_t) i] && button->getToggleState())
            chooseMode ((Mode) i);
}

void PatchEditComponent::chooseMode (Mode chosen)
{
    confirmButton->setButtonText (modeLooks[(size_t) chosen].confirmText);

    // The name says the patch's sub-folder, as every operation takes it.
    auto name = patchFiles.getCurrentName();

    if (chosen == Mode::create)
    {
        // The fallback if every proposed number is taken: the text in the field stays.
        name = nameEditor->getText();

        // Takes the lowest free number: with "My Patch 1" and "My Patch 2" present it proposes "My
        // Patch 3". The proposal names no sub-folder, even if the current patch lies in one.
        for (int n = 1; n <= maxProposedNumber; ++n)
        {
            if (! patchFiles.exists (proposedPrefix + juce::String (n)))
            {
                name = proposedPrefix + juce::String (n);
                break;
            }
        }
    }

    // A delete works on the current patch, so its name is shown but cannot be edited.
    nameEditor->setEnabled (chosen != Mode::remove);
    nameEditor->setText (name, true);
    updateConfirmButton(); // the editor's own change notification comes later
}

void PatchEditComponent::textEditorTextChanged (juce::TextEditor&)
{
    updateConfirmButton();
}

void PatchEditComponent::updateConfirmButton()
{
    Mode chosen;
    // The mode is set only when getChosenMode() returns true, so it must not be read before that
    // check.
    const auto problem = getChosenMode (chosen) ? findNameProblem (chosen) : juce::String();

    confirmButton->setEnabled (getChosenMode (chosen) && problem.isEmpty());
    reasonLabel->setText (problem, juce::dontSendNotification);
}

juce::String PatchEditComponent::findNameProblem (Mode chosen) const
{
    // The typed text plays no part in a delete: confirm() removes the current patch.
    if (chosen == Mode::remove)
        return {};

    const auto name = getTypedName();

    // Saving may write a listed patch back where it lies, under a name no new patch could take.
    const auto problem =
        chosen == Mode::saveAs ? patchFiles.describeSaveProblem (name) : patchFiles.describeNameProblem (name);

    // The form of the name is judged first, so the checks below see only names that passed it.
    if (problem.isNotEmpty())
        return problem;

    const bool taken = patchFiles.exists (name);

    switch (chosen)
    {
        case Mode::create:
            // The order of these three checks picks the reason: a name in use that is no user
            // patch's is a factory name, then any listed name is taken, and what exists without
            // being listed is reserved.
            if (! patchFiles.isUserPatch (name) && (taken || isListed (name)))
                return factoryText;

            if (isListed (name))
                return takenText;

            if (taken)
                return reservedText;
            break;
        case Mode::saveAs:
            // A taken name may only be the current patch's own: saving writes the current patch's file.
            if (! patchFiles.isUserPatch (name))
                return factoryText;

            // Case counts here: with "Lead" as the current patch, "lead" is refused whenever
            // exists() finds a file for it.
            if (taken && name != patchFiles.getCurrentName())
                return isListed (name) ? otherPatchText : reservedText;
            break;
        case Mode::rename:
        {
            // The current patch may take its own name with other capitals; a name another patch
            // has, whatever its capitals, stays that patch's.
            const auto current = patchFiles.getCurrentName();

            if (name == current)
                return unchangedText;

            // With "Lead" current and "Bass" also listed, "LEAD" passes because its only match is
            // the current patch, while "bass" is refused.
            for (const auto& listed : patchNames)
                if (listed.equalsIgnoreCase (name) && listed != current)
                    return takenText;
            break;
        }
        case Mode::remove:
            break;
    }

    return {};
}

void PatchEditComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Return does not go through the button, so the button's state has to be checked here to apply
    // the same name rules.
    if (confirmButton->isEnabled())
        confirm(); // may delete this dialog
}

void PatchEditComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    main.closeDialog(); // deletes this dialog
}

void PatchEditComponent::confirm()
{
    Mode chosen;

    if (! getChosenMode (chosen))
        return;

    // Closing deletes this dialog: from there on only these are used.
    auto& window = main;
    auto& files = patchFiles;
    // Both names are copies taken before any file operation: the editor goes away with the dialog,
    // and load() or adopt() changes the current name, while save, rename and remove need the old
    // one.
    const auto name = getTypedName();
    const auto current = files.getCurrentName();
    juce::String missing; // a missing instrument is reported only when a patch is chosen from the list

    switch (chosen)
    {
        case Mode::create:
            // The checks are repeated because the files may have changed since the button was
            // enabled. create() comes last, so nothing is written unless both have passed.
            if (! files.isValidName (name) || files.exists (name) || ! files.create (name, false))
                return;

            // Unlike a save under a new name, the new patch does not hold the present rack, so it
            // has to be loaded.
            files.load (name, missing);
            break;

        case Mode::saveAs:
            if (files.exists (name))
            {
                // save() is tried only when the name is the current patch's own, so an existing
                // file of another patch is not overwritten. The error box below is for a save that
                // was tried and failed.
                if (name != current || ! files.save (current))
                {
                    if (name == current)
                        window.showInfoBox (errorTitle, saveFailedText);

                    return;
                }
            }
            else
            {
                // Also reached with the current patch's own name when its file is gone: the file
                // is then made again.
                if (! files.isValidName (name) || ! files.create (name, true))
                {
                    window.showInfoBox (errorTitle, saveFailedText);
                    return;
                }

                // The new file holds the rack as it is: loading it again would only close the
                // windows of its modules.
                files.adopt (name);
            }
            break;

        case Mode::rename:
            if (name != current)
            {
                if (! files.isValidName (name))
                    return;

                // The rack's present state goes into the old file before the rename, so that the
                // renamed file carries it; adopt() below does not load anything that could bring
                // the two together.
                if (! files.save (current))
                    window.showInfoBox (errorTitle, saveFailedText);

                if (! files.rename (current, name))
                {
                    window.showInfoBox (errorTitle, "There is already a project named " + name
                                                        + ". Please select a different name");
                    return;
                }

                files.adopt (name);
            }
            break;

        case Mode::remove:
            if (! files.remove (current))
                window.showInfoBox (errorTitle, "Could not delete project " + current);
            break;
    }

    // Reached only by the cases that break; each return above leaves the dialog open for another
    // try.
    window.closeDialog(); // deletes this dialog and refreshes the window
}

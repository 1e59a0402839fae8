#pragma once

// "Edit Patch", the dialog that creates, saves, renames and deletes patch files: four radio
// buttons choose the operation ("New", "Save As...", "Rename", "Delete"), a text field holds the
// name and one confirm button carries the operation out. A successful operation makes the patch it
// leaves the current one and closes the dialog; a failed one says why in an "Error" box and,
// except for a delete, leaves the dialog open. The opener chooses the first operation (Mode); the factory patches
// cannot be renamed or deleted.
//
// One rule for the name in every operation: it says the patch's sub-folder of the patches folder
// ("Live Set/Gig Tone"; a plain name is a patch of the folder itself), each part between "/" a
// name a patch file may have (PatchFiles::isValidName: not blank, no "\", leading "." or control
// characters), taken without the blanks at its ends ("Live Set / Gig Tone" is "Live Set/Gig
// Tone", PatchFiles::tidyName) unless it is the current patch's own name. The field starts with
// the current patch's whole name, its sub-folder included, so "Save As..." and "Rename" keep a
// patch in its sub-folder unless the name is changed there, and a new sub-folder is made as
// needed. The confirm button is enabled only for names the operation can use: "New" a name no
// patch holds (ignoring case), "Rename" a name no listed patch holds, "Save As..." a user patch's
// name that is either free or the current patch's own. The current patch's own name is the one a
// listed patch keeps whatever it holds (PatchFiles::describeSaveProblem). A patch saved under a new name or renamed is the rack as it
// is: it becomes the current patch without a load (PatchFiles::adopt), so the windows of the
// rack's modules stay open. While the button is disabled for the typed name, a line under the
// name says why ("A patch name cannot start with \".\".", "A patch of this name exists."). Return
// in the name field confirms like the button; Escape closes the dialog. A failed delete loads
// nothing.
//
// Every path that closes the dialog deletes it (MainComponent::closeDialog()) as the last thing
// its handler does with it: afterwards only the window and the patch files are touched.
//
// Layout (W wide, r the window's row height, u the unit): radio button i at
// (2(r/6) + i(w + 3), u/2, w, r), w = (W - 4(r/6) - 3 * 4 + 3) / 4; the name at
// (int(0.2W), u/2 + r + u, int(0.6W), int(1.2r)); the reason line in the gap below it,
// (0, name's bottom, W, u); the confirm button at (W/3, name's bottom + u, W/3, int(1.5r)). At 500
// wide and u = r = 26: radio buttons (8 + 121i, 13, 118, 26), the name (100, 65, 300, 31), the
// reason (0, 96, 500, 26), the confirm button (166, 122, 166, 39).
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/SectionComponent.h"

#include <array>

class MainComponent;

class PatchEditComponent : public SectionComponent,
                           public juce::Button::Listener,
                           public juce::TextEditor::Listener
{
public:
    /** The operations, in the order of the radio buttons. */
    enum class Mode
    {
        create,
        saveAs,
        rename,
        remove
    };

    static constexpr int numModes = 4;
    static constexpr int radioGroup = 99;

    /** The highest number "New" proposes ("My Patch " + n). */
    static constexpr int maxProposedNumber = 500;

    /** The window and the patch files must outlive the dialog. The mode's radio button is
        clicked once the message loop runs, like a user's click (a disabled one ignores it). */
    PatchEditComponent (MainComponent& main, UiContext::PatchFiles& patchFiles, Mode mode);
    ~PatchEditComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

    juce::TextButton& getRadioButton (Mode which) const noexcept { return *radioButtons[(size_t) which]; }
    CorvButton& getConfirmButton() const noexcept { return *confirmButton; }
    juce::TextEditor& getNameEditor() const noexcept { return *nameEditor; }
    juce::Label& getReasonLabel() const noexcept { return *reasonLabel; }

    /** The reason line's text colour. */
    static constexpr juce::uint32 reasonColour = 0xffa01818;

private:
    /** The chosen operation; false while no radio button is on. */
    bool getChosenMode (Mode& chosen) const;
    /** The name the typed text means: the current patch's own, or the text tidied
        (PatchFiles::tidyName). */
    juce::String getTypedName() const;
    bool isListed (const juce::String& name) const;
    void chooseMode (Mode chosen);
    void updateConfirmButton();

    /** Why the chosen operation cannot use the typed name; empty when it can. */
    juce::String findNameProblem (Mode chosen) const;
    void confirm();

    MainComponent& main;
    UiContext::PatchFiles& patchFiles;
    std::array<juce::TextButton*, numModes> radioButtons {};
    CorvButton* confirmButton = nullptr;
    juce::TextEditor* nameEditor = nullptr;
    juce::Label* reasonLabel = nullptr;
    const juce::StringArray patchNames; // when the dialog was built

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchEditComponent)
};

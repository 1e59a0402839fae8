/*
 * Shows the patches in a list, loads the one the user picks and opens the dialogs for the other
 * operations. A choice goes from listChanged() to the patch files and then to patchChanged(),
 * which fills the list again and updates the delete button; the session's patch listener and the
 * panel's refresh take the same way. The section writes no patch itself: its buttons only open
 * dialogs that do the work. An instrument that a loaded patch lacks is reported after the load,
 * with a download if a sample bank is found for it.
 */
#include "ui/main/PatchManagerComponent.h"

#include "ui/bridge/PatchFiles.h"
#include "ui/main/DownloadComponent.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PatchEditComponent.h"
#include "ui/main/PatchShareComponent.h"
#include "ui/toolkit/MessageBoxComponent.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

namespace
{
const juce::String editDialogTitle { "Edit Patch" };
const juce::String shareDialogTitle { "Share Your Patch" };
const juce::String missingPrefix { "Missing: " };
constexpr float listHeightInRows = 1.4f;
constexpr float buttonGapInSixths = 1.6f;
constexpr int downloadBoxWidthInUnits = 20;
constexpr float downloadBoxHeightInUnits = 3.5f;
constexpr float downloadRowTopInUnits = 2.5f;
constexpr float textHeightInUnits = 0.6f;
} // namespace

// The patch files are taken by dereferencing the context's pointer, so the context must have them.
// The window is kept by reference and has to outlive the section.
PatchManagerComponent::PatchManagerComponent (MainComponent& mainToUse, const UiContext& contextToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::markColourIndex],
                        "Patch", juce::Colours::black, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse),
      session (context.getSession()),
      patchFiles (*context.getPatchFiles()),
      productName (context.getHost().getProductName())
{
    const auto addSectionButton = [this] (const juce::String& text, const juce::String& tooltip) {
        auto* button = own (addButton (this, text, tooltip));
        addAndMakeVisible (button);
        return button;
    };

    newButton = addSectionButton ("New", "Create new patch");
    deleteButton = addSectionButton ("Delete", "Delete currently selected patch");
    saveButton = addSectionButton ("Save", "Save current patch settings");
    shareButton = addSectionButton ("Share", "Share current patch as text");

    patchList = own (std::make_unique<CorvList> (main, "Select a patch", false, true));
    patchList->addListener (this);
    patchList->setTooltip ("Select a patch");
    addAndMakeVisible (patchList);

    refresh();
    updateDeleteButton();
    // Registered last, because patchChanged() uses the list and the delete button; the destructor
    // unregisters before they go.
    session.addPatchListener (this);
}

PatchManagerComponent::~PatchManagerComponent()
{
    session.removePatchListener (this);
}

// Rebuilds the list from the names and selects the current patch again. With readFolder the names
// are read from the folder anew.
void PatchManagerComponent::refresh (bool readFolder)
{
    auto names = patchFiles.getNames (readFolder);
    names.sort (true);

    // The selection is changed here and below without notification: a call to listChanged() would
    // load a patch, and that method itself calls refresh().
    patchList->setSelectedIndex (-1, false);
    patchList->clearItems();
    patchList->setDisplayedText ({});

    // Item ids start at 1, while the selection below goes by index from 0.
    for (int i = 0; i < names.size(); ++i)
        patchList->addItem (names[i], i + 1);

    auto current = patchFiles.getCurrentName();

    if (current.isEmpty())
        current = "Default";

    // The match is case-sensitive. A current name that is not in the list gives -1, which jmax
    // turns into the first entry; this only changes what is shown and loads nothing.
    patchList->setSelectedIndex (juce::jmax (0, names.indexOf (current, false)), false);
    resized();
}

void PatchManagerComponent::refreshSection (bool)
{
    patchChanged();
}

void PatchManagerComponent::patchChanged()
{
    refresh();
    updateDeleteButton();
    resized();
}

void PatchManagerComponent::updateDeleteButton()
{
    // Depends on the current patch, so it has to run again after each change of patch.
    deleteButton->setEnabled (patchFiles.isUserPatch ({}));
}

void PatchManagerComponent::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void PatchManagerComponent::resized()
{
    SectionComponent::resized();

    const int u = getStyle().unitSize;
    const int r = main.getRowHeight();
    const int k = u / 6;
    const int x0 = u + k;
    // Rounds to the nearest pixel. At u = r = 26, k is 4, x0 is 30 and the gap is 6 (6.4 rounded);
    // the list is then 36 high, from 6 to 42, and the buttons start at 48.
    const int gap = (int) std::floor (buttonGapInSixths * (float) k + 0.5f);

    patchList->setBounds (x0, gap, getWidth() - x0 - gap, (int) (listHeightInRows * (float) r));

    const int w = (getWidth() - u - gap) / numButtons;
    const int y = gap + patchList->getBottom();
    int x = x0;

    // The buttons touch each other; what the division by numButtons leaves over stays at the right
    // end.
    for (auto* button : { newButton, deleteButton, saveButton, shareButton })
    {
        button->setBounds (x, y, w, u);
        x += w;
    }
}

void PatchManagerComponent::listChanged (CorvList& list)
{
    if (&list != patchList)
        return;

    const int index = patchList->getSelectedIndex();
    // Without a selection the name is empty, and load() is still called with it.
    const auto name = index >= 0 ? patchList->getItem (index).name : juce::String();
    juce::String missing, problem;

    if (! patchFiles.load (name, missing, problem))
    {
        main.showInfoBox ("Error", "Patch: " + name + " could not be loaded"
                                       + (problem.isNotEmpty() ? ". " + problem : juce::String()));
        // The list already shows the patch that failed, so this puts the selection back on the
        // current one.
        refresh();
        return;
    }

    patchChanged();

    // A missing instrument is no failure: the patch is loaded and shown by now, and the message
    // only follows it.
    if (missing.isNotEmpty())
        showMissingInstrument (missing);
}

void PatchManagerComponent::listClicked (CorvList& list)
{
    // The popup opens after this with the list's items: they are the folder's patches as of now.
    if (&list == patchList)
        refresh (true);
}

void PatchManagerComponent::showMissingInstrument (const juce::String& missing)
{
    // Null when no sample bank is found for the instrument; then there is nothing to offer and a
    // plain box says so.
    const auto* bank = main.findSampleBankUpdate (missing);

    if (bank == nullptr)
    {
        main.showInfoBox (missingPrefix + missing, productName + " was not able to download it from the server.");
        return;
    }

    const auto text = "This patch makes use of an instrument: " + missing
                      + ", which has not yet been downloaded. You can get it here:";
    main.queueMessageBox (
        std::make_unique<MessageBoxComponent> (main, missingPrefix + missing, text, -1, nullptr,
                                               std::make_unique<InstrumentsDownloadComponent> (main, *bank, text),
                                               MessageBoxComponent::closeButtonText, juce::String(), dialogColour));
}

// Save opens the edit dialog in its "Save As" mode instead of writing at once, so the name can be
// changed or confirmed there. A button that is none of the four leaves the dialog null, and
// nothing opens.
void PatchManagerComponent::buttonClicked (juce::Button* button)
{
    std::unique_ptr<juce::Component> dialog;
    auto title = editDialogTitle;

    if (button == newButton)
        dialog = std::make_unique<PatchEditComponent> (main, patchFiles, PatchEditComponent::Mode::create);
    else if (button == saveButton)
        dialog = std::make_unique<PatchEditComponent> (main, patchFiles, PatchEditComponent::Mode::saveAs);
    else if (button == deleteButton)
        dialog = std::make_unique<PatchEditComponent> (main, patchFiles, PatchEditComponent::Mode::remove);
    else if (button == shareButton)
    {
        dialog = std::make_unique<PatchShareComponent> (main, context);
        title = shareDialogTitle;
    }

    if (dialog != nullptr)
        main.showDialog (title, std::move (dialog), MessageBoxComponent::closeButtonText, true, dialogColour, 1.0f);
}

//==============================================================================
PatchManagerComponent::InstrumentsDownloadComponent::InstrumentsDownloadComponent (MainComponent& main,
                                                                                   const SampleBankRecord& bank,
                                                                                   const juce::String& text)
    : CorvComponent (main.getStyle())
{
    textLabel = addLabel (text, {}, labelFontName);
    textLabel->setJustificationType (juce::Justification::centred);
    textLabel->setColour (juce::Label::textColourId, juce::Colour (MessageBoxComponent::darkTextColour));
    addAndMakeVisible (*textLabel);

    download = std::make_unique<DownloadComponent> (main, bank);
    addAndMakeVisible (*download);

    const int u = getStyle().unitSize;
    // Comes last because setSize() calls resized(), which uses both children. At u = 26 the box is
    // 520 by 91.
    setSize (downloadBoxWidthInUnits * u, (int) (downloadBoxHeightInUnits * (float) u));
}

// Defined here, where DownloadComponent is a complete type, as deleting it requires.
PatchManagerComponent::InstrumentsDownloadComponent::~InstrumentsDownloadComponent() = default;

void PatchManagerComponent::InstrumentsDownloadComponent::resized()
{
    const int u = getStyle().unitSize;
    const int rowTop = (int) (downloadRowTopInUnits * (float) u);
    // At u = 26 in the 520 by 91 box, the text gets (13, 0, 494, 59) and the download row (130,
    // 65, 260, 26), which ends exactly at the bottom edge.
    textLabel->setBounds (u / 2, 0, getWidth() - u, rowTop - u / 4);
    textLabel->setFont (textLabel->getFont().withHeight ((float) u * textHeightInUnits));
    download->setBounds (getWidth() / 4, rowTop, getWidth() / 2, u);
}

/*
 * Lets the user replace a slot's cabinet either at once, by id, or through a background search
 * that starts from a reference identity. Both ways end in adopt(), which makes the editor follow
 * the new module and refreshes the main window; refreshFromModule() then reads name and picture
 * back from the slot. The search job and the module it began from are set together and cleared
 * together in cancelSearch(), which also gives the buttons back. The reference identity and
 * picture change only at construction and in takeReference().
 */
#include "ui/editors/ImpulseEditorComponent.h"

#include "ui/bridge/CabinetSearchJob.h"
#include "ui/bridge/CabinetSlot.h"
#include "ui/bridge/RandomModuleId.h"
#include "ui/editors/CabinetComponent.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/MainWindow.h"

const juce::String ImpulseEditorComponent::editorName { "Impulse Response" };
const juce::String ImpulseEditorComponent::currentTitle { "Current" };
const juce::String ImpulseEditorComponent::referenceTitle { "Reference" };
const juce::String ImpulseEditorComponent::similarText { "Similar" };
const juce::String ImpulseEditorComponent::similarTooltip {
    "Generate new Cabinet, that is somewhat similar to the reference cabinet"
};
const juce::String ImpulseEditorComponent::randomText { "Random" };
const juce::String ImpulseEditorComponent::randomTooltip { "Generate a new Cabinet randomly" };
const juce::String ImpulseEditorComponent::setReferenceText { "Set Reference" };
const juce::String ImpulseEditorComponent::setReferenceTooltip {
    "When you find a cabinet you like, set it as new reference and generate similar ones."
};

namespace
{
/** The layout's factors of the unit and of the views' width. */
constexpr float cabinetMarginUnits = 0.4f;
constexpr float cabinetViewAspect = 0.6f;
constexpr float cabinetTopUnits = 1.5f;
constexpr int cabinetEditorUnitsWide = 6;
constexpr int gapsBelowButtons = 4;

// A juce::Image shares its pixels when copied, so the reference view needs a real duplicate to
// stay unaffected by later drawing into the current picture. An invalid image gives an empty one.
juce::Image copyOf (const juce::Image& picture)
{
    return picture.isValid() ? picture.createCopy() : juce::Image();
}
} // namespace

ImpulseEditorComponent::ImpulseEditorComponent (UiContext& context, MainWindow& main, int slot)
    : ProcessorEditor (context, main, slot)
{
    setName (editorName);

    // Without a module the views, buttons and reference identity stay empty, which is why the
    // other methods test these pointers before use.
    if (context.getRack().getModule (slot) != nullptr)
    {
        referenceIdentity = getCabinetIdentity();
        referenceView = std::make_unique<CabinetComponent> (getStyle(), referenceTitle);
        addAndMakeVisible (*referenceView);
        similarButton = addButton (this, similarText, similarTooltip);
        addAndMakeVisible (*similarButton);
        randomButton = addButton (this, randomText, randomTooltip);
        addAndMakeVisible (*randomButton);
        currentView = std::make_unique<CabinetComponent> (getStyle(), currentTitle);
        addAndMakeVisible (*currentView);
        setReferenceButton = addButton (this, setReferenceText, setReferenceTooltip);
        addAndMakeVisible (*setReferenceButton);
        context.getUserFolder ("Cabinets");
    }

    // Must come before the copy below: it puts the module's picture into the current view, from
    // which the reference view takes its own.
    refreshFromModule();

    if (referenceView != nullptr)
        referenceView->setPicture (currentView != nullptr ? copyOf (currentView->getPicture()) : juce::Image());
}

ImpulseEditorComponent::~ImpulseEditorComponent()
{
    // The job's callback captures this editor, so the job has to go while the editor is still
    // whole. The buttons that cancelSearch() enables are members and still exist here.
    cancelSearch();
}

void ImpulseEditorComponent::resized()
{
    ProcessorEditor::resized();

    // The slot may have been emptied since the views were built, so both are checked.
    if (getContext().getRack().getModule (getSlot()) == nullptr || currentView == nullptr || referenceView == nullptr
        || randomButton == nullptr)
        return;

    const int w = getWidth();
    const int u = getStyle().unitSize;
    const int b = u / bandMarginsPerUnit;
    const int d = (int) (cabinetMarginUnits * (float) u);
    const int e = w - 2 * d;
    const int f = (int) (cabinetViewAspect * (float) e);
    // With u = 30 and w = 180, b is 5, d 12, e 156 and f 93. The current view starts at y = 55,
    // the two buttons at 153, the reference view at 203 and "Set Reference" at 301.
    int y = (int) ((float) (2 * b) + cabinetTopUnits * (float) u);

    currentView->setBounds (d, y, e, f);
    y += f + b;
    randomButton->setBounds (d, y, e / 2, u);
    // Both halves use e / 2 rounded down, so an odd e leaves one pixel free at the right.
    similarButton->setBounds (d + e / 2, y, e / 2, u);
    y += u + gapsBelowButtons * b;
    referenceView->setBounds (d, y, e, f);
    setReferenceButton->setBounds (d, y + f + b, e, u);
}

int ImpulseEditorComponent::getPreferredWidth (int)
{
    return cabinetEditorUnitsWide * getStyle().unitSize;
}

void ImpulseEditorComponent::update()
{
    // Compares the module itself, not its identity, so any replacement ends the search.
    if (search != nullptr && getContext().getRack().getModule (getSlot()) != searchStartedFrom)
        cancelSearch();
}

juce::String ImpulseEditorComponent::getCabinetIdentity()
{
    return CabinetSlot::identityOf (getContext().getRack(), getSlot());
}

void ImpulseEditorComponent::refreshFromModule()
{
    const auto reading = CabinetSlot::read (getContext().getRack(), getSlot());

    // With nothing to read, the previous name and picture stay.
    if (! reading.has_value())
        return;

    setName (reading->name);

    if (currentView != nullptr)
        currentView->setPicture (reading->picture);

    repaint();
}

void ImpulseEditorComponent::generateCabinet (int64_t id)
{
    auto& rack = getContext().getRack();

    // An id of 0 is reserved for starting a search. Any other id is installed at once, without
    // looking at a running search; update() ends that one when it sees the changed module.
    if (id != 0)
    {
        adopt (CabinetSlot::install (rack, getSlot(), id));
        return;
    }

    if (referenceIdentity.isEmpty() || search != nullptr)
        return;

    // Recorded along with the job, because update() and the final install both compare the slot
    // with it.
    searchStartedFrom = rack.getModule (getSlot());
    search = std::make_unique<CabinetSearchJob> (referenceIdentity,
                                                 (double) CabinetSlot::searchSeconds (getContext().getSettings()),
                                                 [this] (int64_t found) { searchFinished (found); });
    setMiningEnabled (false);
}

void ImpulseEditorComponent::searchFinished (int64_t id)
{
    // Copied first, since cancelSearch() clears the member. Letting the search go before
    // installing means update() has nothing left to cancel when the module changes, and the
    // buttons return even if no cabinet is adopted.
    const auto startedFrom = searchStartedFrom;
    cancelSearch(); // the job has ended: this only lets it go

    adopt (CabinetSlot::installFound (getContext().getRack(), getSlot(), startedFrom.get(), id));
    refreshFromModule();
}

void ImpulseEditorComponent::cancelSearch()
{
    // Also runs when no search is active, where it changes nothing but to enable the buttons.
    search.reset();
    searchStartedFrom = nullptr;
    setMiningEnabled (true);
}

void ImpulseEditorComponent::adopt (VSTHostProcessor::Ptr cabinet)
{
    // A null cabinet means nothing was installed, so the editor keeps following its present
    // module.
    if (cabinet == nullptr)
        return;

    followModule (std::move (cabinet));

    // The control panel shows the new module's name and lays its rack out again.
    getMainWindow().refresh();
}

void ImpulseEditorComponent::setMiningEnabled (bool enabled)
{
    if (randomButton != nullptr)
        randomButton->setEnabled (enabled);

    if (similarButton != nullptr)
        similarButton->setEnabled (enabled);
}

void ImpulseEditorComponent::takeReference()
{
    // Identity and picture are both taken from the slot's present cabinet. The refresh comes
    // before the copy so that the reference picture matches the identity just stored.
    referenceIdentity = getCabinetIdentity();
    refreshFromModule();

    if (referenceView != nullptr)
        referenceView->setPicture (currentView != nullptr ? copyOf (currentView->getPicture()) : juce::Image());

    repaint();
}

void ImpulseEditorComponent::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;

    if (button == similarButton.get())
    {
        // The slot still holds the old cabinet when this returns; the found one appears later
        // through searchFinished().
        generateCabinet (0);
        refreshFromModule();
    }
    else if (button == randomButton.get())
    {
        generateCabinet (makeRandomModuleId());
        refreshFromModule();
    }
    else if (button == setReferenceButton.get())
    {
        takeReference();
    }
}

/*
 * Builds the control panel from a table of sections, then keeps it laid out, updated and
 * refreshed. The constructor fills the sections, and the other methods reach them through
 * getSection(), allowing for one that is absent. A refresh goes through the sections' content
 * first, then the layout, then the details area, because heights follow from row counts. update()
 * is the light path and spreads its work over ticks, while a patch change takes the full refresh.
 * The MIDI learn overlay covers the whole panel and is closed before the sections are deleted.
 */
#include "ui/main/AdvancedControlComponent.h"

#include "ui/main/ControlPanelSection.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PluginDetailsComponent.h"
#include "ui/toolkit/HelpComponent.h"

namespace
{
using P = PanelSection;

constexpr int desktopLayoutMode = 3;
constexpr int panelGapsPerUnit = 6;
constexpr float footerHeightInUnits = 1.3f;
constexpr float sectionTopInUnits = 1.4f; // also the hint box's height
constexpr float cpuAreaGaps = 2.5f;
constexpr int detailsGapInGaps = 4;
constexpr int updateCycle = 8;
constexpr int detailsUpdateTicks = 3; // the rack row's own beat: every third tick, about 100 ms
constexpr int rackHelpPage = 14;
constexpr int midiMachinesHelpPage = 47;
constexpr int aboutHelpPage = 9;
const juce::String closeLogLine { "Close Advanced Control" };

/** The sections' own refreshes, in order; the details area follows them. */
constexpr std::array<P, 10> refreshOrder { P::midiRouting,  P::patchManager, P::recognition,      P::midiVelocity,
                                           P::midiPitch,    P::midiMachines, P::instrumentOutput, P::ampOutput,
                                           P::masterOutput, P::footer };

/** The sections whose areas the help tour collects, in order, and where the panel adds its own. */
constexpr std::array<P, 9> helpOrder { P::pluginStatus, P::patchManager, P::recognition,
                                       P::midiVelocity, P::midiPitch,    P::instrumentOutput,
                                       P::ampOutput,    P::masterOutput, P::midiRouting };

/** The order in which the sections go with the panel. */
constexpr std::array<P, numPanelSections> deletionOrder {
    P::patchManager, P::pluginDetails, P::masterOutput,     P::midiMachines, P::midiPitch,
    P::midiVelocity, P::ampOutput,     P::instrumentOutput, P::helpRack,     P::footer,
    P::midiRouting,  P::topRight,      P::pluginStatus,     P::recognition,
};

// Drops the fraction, so sizes stay whole pixels: 1.4 units of 24 pixels are 33.6 and become 33.
int truncatedUnits (float units, int u)
{
    return (int) (units * (float) u);
}
} // namespace

std::unique_ptr<ControlPanelPage> makeControlPanel (MainComponent& main, const UiContext& context)
{
    // Built on the first call and shared by later panels; the constructor only walks through it.
    static const auto table = makePanelSectionTable();
    return std::make_unique<AdvancedControlComponent> (main, context, buildEdition, table);
}

AdvancedControlComponent::AdvancedControlComponent (MainComponent& mainToUse, const UiContext& contextToUse,
                                                    Edition editionToUse,
                                                    const std::vector<PanelSectionLine>& sectionTable)
    : ControlPanelPage (mainToUse.getStyle()),
      main (mainToUse),
      context (contextToUse),
      edition (editionToUse)
{
    const PanelSectionSource source { main, context, edition };

    for (const auto& line : sectionTable)
    {
        auto section = line.make (source);

        // The table may name a section that its maker declines to build. Its entry then stays
        // empty, which is why the layout and the updates test for null.
        if (section == nullptr)
            continue;

        section->setComponentID (getPanelSectionName (line.section));
        addAndMakeVisible (*section);
        sections[(size_t) line.section] = std::move (section);

        if (line.section == P::topRight)
            sections[(size_t) line.section]->layoutContent();
    }

    // Added after the sections, so it lies in front of them, and without being made visible, so
    // nothing shows until there is a message.
    messageOverlay = std::make_unique<MessageOverlay> (context.getStyle());
    addChildComponent (*messageOverlay);

    // The first refresh needs the sections and comes last; it takes the same path as a later patch
    // change.
    context.getSession().addPatchListener (this);
    refresh (true);
}

AdvancedControlComponent::~AdvancedControlComponent()
{
    // The overlay works on targets found in this panel, so it goes while they still exist. The
    // listener goes next, so that no patch change can start a refresh on sections half deleted.
    closeMidiLearn();
    context.getSession().removePatchListener (this);

    if (sight.wasSeen())
        context.getSession().writeLog (closeLogLine);

    // Deletes the sections explicitly, since leaving them to the member's own destructor would not
    // follow this order.
    for (const auto section : deletionOrder)
        sections[(size_t) section].reset();
}

//==============================================================================
int AdvancedControlComponent::getSectionRows (PanelSection section) const
{
    // An absent section counts as 0 rows, so height sums need no test of their own.
    auto* component = getSection (section);
    return component != nullptr ? component->getNumRows() : 0;
}

void AdvancedControlComponent::resized()
{
    layoutContent();
}

void AdvancedControlComponent::layoutContent()
{
    const int w = getWidth();
    const int h = getHeight();

    // Without an area there is nothing to divide into columns; the sections keep the bounds they
    // had.
    if (w * h == 0)
        return;

    const int u = getStyle().unitSize;
    const int s = u / panelGapsPerUnit;
    const bool setup = main.isSetupColumnVisible();
    // Five columns need six gaps, four need five. With u = 24 and so s = 4, a panel 1000 wide
    // gives c = 976 / 5 = 195 with the setup column and 980 / 4 = 245 without it.
    const int c = setup ? (w - 6 * s) / 5 : (w - 5 * s) / 4;
    const int top = truncatedUnits (sectionTopInUnits, u);

    // Three rows at u = 24 and s = 4 take 3 * 28 + 12 + 8 = 104 pixels; the compact form leaves
    // out the half unit and takes 92.
    const auto fullHeight = [&] (P section) { return getSectionRows (section) * (u + s) + u / 2 + 2 * s; };
    const auto compactHeight = [&] (P section) { return getSectionRows (section) * (u + s) + 2 * s; };
    const auto place = [this] (P section, int x, int y, int width, int height) {
        if (auto* component = getSection (section))
            component->setBounds (x, y, width, height);
    };
    // Stacks a section under another one; the fallback stands in for the bottom of a section that
    // is absent.
    const auto bottomOr = [this] (P section, int fallback) {
        auto* component = getSection (section);
        return component != nullptr ? component->getBottom() : fallback;
    };

    // The setup sections are hidden, not deleted. While hidden they are not placed either and keep
    // their last bounds until the column returns.
    for (const auto section : { P::pluginStatus, P::midiRouting })
        if (auto* component = getSection (section))
            component->setVisible (setup);

    int x0 = s;

    if (setup)
    {
        place (P::pluginStatus, s, top, c, fullHeight (P::pluginStatus));
        place (P::midiRouting, s, bottomOr (P::pluginStatus, top) + s, c,
               getSectionRows (P::midiRouting) * (u + s) + s);
        // Moves the other columns right by one column and its gap; without the setup column they
        // start at the left margin.
        x0 = 2 * s + c;
    }

    place (P::footer, 0, 0, w, truncatedUnits (footerHeightInUnits, u));

    // Column 1: patch, tracking, articulation.
    place (P::patchManager, x0, top, c, fullHeight (P::patchManager));
    const int trackingY = bottomOr (P::patchManager, top) + s;
    place (P::recognition, x0, trackingY, c, fullHeight (P::recognition));
    // Without the section above, this one takes that section's place; adding s again would leave a
    // double gap.
    place (P::midiPitch, x0,
           getSection (P::recognition) != nullptr ? bottomOr (P::recognition, trackingY) + s : trackingY, c,
           compactHeight (P::midiPitch));

    // Column 2: the hint box over columns 2 and 3, velocity, MIDI machines.
    const int x1 = x0 + c + s;
    place (P::helpRack, x1, 2 * u, 2 * c + s, top);
    // The columns under the hint box start one gap below its bottom edge: 4 + 48 + 33 = 85 at u =
    // 24.
    const int y2 = s + 2 * u + top;
    place (P::midiVelocity, x1, y2, c, fullHeight (P::midiVelocity));
    place (P::midiMachines, x1, getSection (P::midiVelocity) != nullptr ? bottomOr (P::midiVelocity, y2) + s : y2, c,
           compactHeight (P::midiMachines));

    // Column 3: the instrument.
    const int x2 = x1 + c + s;
    place (P::instrumentOutput, x2, y2, c, fullHeight (P::instrumentOutput));

    // Column 4: the CPU area above it, the instrument's own channel.
    const int x3 = x2 + c + s;
    // Runs from the right edge of column 3 to the panel's edge. At u = 24 it is 10 + 48 = 58 high,
    // and the channel below starts at 4 + 24 + 33 = 61, so the two do not overlap.
    place (P::topRight, x2 + c, 0, w - x2 - c, (int) (cpuAreaGaps * (float) s + (float) (2 * u)));
    place (P::ampOutput, x3, s + u + top, c, getSectionRows (P::ampOutput) * (u + s) + s + u / 2);

    // The mixer across columns 3 and 4, the details area across the whole width below it.
    const int mixerY = std::max (bottomOr (P::ampOutput, 0), bottomOr (P::instrumentOutput, 0)) + s;
    place (P::masterOutput, x2, mixerY, 2 * c + s, compactHeight (P::masterOutput));

    const int detailsY = bottomOr (P::masterOutput, mixerY) + detailsGapInGaps * s;
    // Takes whatever height is left, so more rows in the sections above make the details area
    // shorter.
    place (P::pluginDetails, 0, detailsY, w, h - detailsY);

    // The overlay must follow a resize while it is open, to keep covering the whole panel.
    if (midiLearnOverlay != nullptr)
        midiLearnOverlay->setBounds (getLocalBounds());
}

void AdvancedControlComponent::openMidiLearn()
{
    // Only one overlay exists at a time. The help and the setup column are put away and the window
    // refreshed before the targets are looked for, so that they come from the panel as it stands
    // under the overlay.
    closeMidiLearn();
    main.showHelpOverlay (nullptr);
    main.setSetupColumnVisible (false);
    main.refresh();

    midiLearnOverlay = std::make_unique<MIDILearnComponent> (context, MIDILearnComponent::findTargets (*this),
                                                             [this] { closeMidiLearn(); });
    addAndMakeVisible (*midiLearnOverlay);
    midiLearnOverlay->setBounds (getLocalBounds());
    midiLearnOverlay->listenToWindowKeys();
}

void AdvancedControlComponent::closeMidiLearn()
{
    // Does nothing when no overlay is open, so callers need not check first.
    midiLearnOverlay.reset();
}

//==============================================================================
void AdvancedControlComponent::updateSection (PanelSection section)
{
    if (auto* component = getSection (section))
        component->update();
}

void AdvancedControlComponent::update()
{
    // Spreads the updates over a cycle of eight ticks so that no tick carries them all. Remainders
    // 1, 3, 5 and 7 each serve their own sections, and the even ones go to the velocity section,
    // which is thus updated every second tick.
    ++updateCount;

    switch (updateCount % updateCycle)
    {
        case 1:
            updateSection (P::recognition);
            updateSection (P::pluginStatus);
            break;
        case 3:
            updateSection (P::instrumentOutput);
            updateSection (P::ampOutput);
            break;
        case 5:
            updateSection (P::masterOutput);
            break;
        case 7:
            updateSection (P::topRight);
            break;
        default:
            updateSection (P::midiVelocity);
            break;
    }

    // The rack row keeps its own beat: its meters, and the check for a slot whose module changed;
    // the hint box looks under the mouse on the same beat.
    if (updateCount % detailsUpdateTicks == 0)
    {
        updateSection (P::pluginDetails);
        updateSection (P::helpRack);
    }
}

//==============================================================================
void AdvancedControlComponent::refreshSection (PanelSection section, bool rebuildModules)
{
    // The cast gives null both for an absent section and for one of another type, and either is
    // skipped.
    if (auto* refreshed = dynamic_cast<ControlPanelSection*> (getSection (section)))
        refreshed->refreshSection (rebuildModules);
}

void AdvancedControlComponent::refresh (bool rebuildModules)
{
    if (auto* hintBox = getSection (P::helpRack))
        hintBox->repaint();

    // Content comes before layout, because a refresh may change the row counts from which the
    // layout computes heights.
    for (const auto section : refreshOrder)
    {
        refreshSection (section, rebuildModules);

        if (section == P::patchManager)
            if (auto* patch = getSection (P::patchManager))
                patch->resized();
    }

    // The details area after the panel's layout: its modules (rebuilt when asked), its row, and the
    // outline flashing anew.
    resized();
    refreshSection (P::pluginDetails, rebuildModules);
}

void AdvancedControlComponent::rebuildModule (int slot)
{
    // Touches one slot only, unlike a refresh with rebuilding; without a details section it does
    // nothing.
    if (auto* details = dynamic_cast<PluginDetailsComponent*> (getSection (P::pluginDetails)))
        details->rebuildModule (slot);
}

void AdvancedControlComponent::patchChanged()
{
    // Another patch can bring other modules into the slots, so their editors are rebuilt and not
    // just refreshed.
    refresh (true);
}

void AdvancedControlComponent::showMessage (const juce::String& text)
{
    messageOverlay->showMessage (text);
}

//==============================================================================
bool AdvancedControlComponent::hasHelp()
{
    return true;
}

int AdvancedControlComponent::getIntroductionPage (Edition editionToAsk)
{
    // The value is a page's id, not its position in the tour; showHelp() puts it first in the
    // list.
    return editionToAsk == Edition::guitar ? 0 : 1;
}

int AdvancedControlComponent::getChecklistPage (Edition editionToAsk)
{
    return editionToAsk == Edition::guitar ? 6 : 7;
}

HelpComponent* AdvancedControlComponent::showHelp (int pageIndex)
{
    // The order in which ids are added is the order of the tour, and pageIndex counts positions in
    // this list.
    juce::Array<int> pageIds { getIntroductionPage (edition) };

    for (const auto section : helpOrder)
    {
        // The panel's own areas go in just before the section named here, which places the rack's
        // page ahead of the patch section's pages and the MIDI machines' page ahead of the
        // instrument's.
        if (section == P::patchManager)
            addHelpArea (rackHelpPage, pageIds, getSection (P::patchManager), getSection (P::masterOutput));

        if (section == P::instrumentOutput)
            addHelpArea (midiMachinesHelpPage, pageIds, getSection (P::midiMachines));

        if (auto* component = getSection (section))
            component->addHelpAreas (this, pageIds);
    }

    pageIds.add (getChecklistPage (edition));
    pageIds.add (aboutHelpPage);

    // A negative index counts from the end, so this has to wait until the list is complete: with
    // 12 pages, -1 becomes 11, the about page, and -2 becomes 10, the checklist.
    if (pageIndex < 0)
        pageIndex += pageIds.size();

    const HelpWords words { PELVANORE_PRODUCT_NAME, getInstrumentName (edition) };
    // The areas are read only now, after the sections have added theirs. Multiplying before
    // dividing keeps the width within a pixel of two thirds: 1000 gives 666. The panel keeps no
    // pointer to the new component here; the caller receives it.
    auto* help = new HelpComponent (getStyle(), *this, main.getWidth() * 2 / 3, pageIds, getHelpAreas(), pageIndex,
                                    desktopLayoutMode, words);
    help->showPage();
    return help;
}

#pragma once

// The control panel: the editor's main page, showing the whole signal chain at once. It builds its
// sections from the section table (ControlPanelSections), one line each, lays them out on the unit
// grid of the main window, hands the window's periodic update on to a few sections per tick,
// refreshes them all in a fixed order when the window asks or a patch changes (rebuilding the rack
// modules' editors then), and opens the interactive help for the whole panel.
//
// Layout (W x H, u = the style's unit size, s = u / 6; integer divisions; int() truncates a
// single-precision product): columns c = (W - 5s) / 4 wide from x0 = s, or, with the set-up
// column, c = (W - 6s) / 5 with "Host Information" and "MIDI Interface" in the first column and
// x0 = 2s + c. A section of r rows is r (u + s) + u / 2 + 2s high ("MIDI Interface"
// r (u + s) + s; "Articulation", "MIDI Machines" and "Mixer" r (u + s) + 2s; the instrument's own
// channel r (u + s) + s + u / 2). Footer (0, 0, W, int(1.3u)); column 1: "Patch" at int(1.4u),
// "Tracking" and "Articulation" below it; column 2: the hint box (x1, 2u, 2c + s, int(1.4u)), then
// "MIDI Velocity" and "MIDI Machines" from s + 2u + int(1.4u); column 3: "Instrument" there too;
// the CPU area from the end of column 3 to the right edge, int(2.5s + 2u) high; column 4: the
// instrument's own channel at s + u + int(1.4u); "Mixer" across columns 3 and 4 below the lower of
// the two; the details area across the whole width 4s below the mixer, down to the bottom. A panel
// 1000 x 663 at u 26 has columns 245 wide at x 4, 253, 502 and 751; with the set-up column 195
// wide at 4, 203, 402, 601 and 800.
//
// Message thread only.

#include "model/Edition.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelPage.h"
#include "ui/main/ControlPanelSections.h"
#include "ui/main/MIDILearnComponent.h"
#include "ui/main/MessageOverlay.h"
#include "ui/toolkit/FirstSight.h"

#include <array>
#include <memory>
#include <vector>

class MainComponent;

class AdvancedControlComponent : public ControlPanelPage,
                                 private UiContext::Session::PatchListener
{
public:
    /** Builds the sections of the table in its order, then refreshes with a rebuild. The window,
        the context's collaborators and the table's makers must outlive the panel. */
    AdvancedControlComponent (MainComponent& main, const UiContext& context, Edition edition,
                              const std::vector<PanelSectionLine>& sectionTable);
    /** Logs "Close Advanced Control" when the panel was ever on screen. */
    ~AdvancedControlComponent() override;

    void resized() override;
    void layoutContent() override;

    /** Counts the calls and passes every eighth tick on to its sections: the velocity section on
        the even counts, tracking and host information on 1, the instrument and its channel on 3,
        the mixer on 5, the CPU area on 7 (count mod 8); the details area and the hint box every
        third count. */
    void update() override;

    bool hasHelp() override;

    /** The tour of the panel: the edition's introduction, the sections' pages (host information,
        the rack over the patch and mixer, the patch, tracking, velocity, articulation, the MIDI
        machines, instrument, its channel, mixer, MIDI interface), the tracking checklist and the
        about page. A negative index counts from the end. */
    HelpComponent* showHelp (int pageIndex) override;

    /** Repaints the hint box, refreshes the sections in their order (MIDI interface, patch,
        tracking, velocity, articulation, MIDI machines, instrument, its channel, mixer, footer),
        rebuilds the details area's modules when asked, lays the panel out again, then the details
        area, whose outline flashes white again. */
    void refresh (bool rebuildModules) override;

    /** The details area's panel of the slot only (PluginDetailsComponent::rebuildModule()). */
    void rebuildModule (int slot) override;

    /** The section (null when the table has no line for it). */
    CorvComponent* getSection (PanelSection section) const noexcept { return sections[(size_t) section].get(); }

    int getUpdateCount() const noexcept { return updateCount; }

    /** The layer that shows the controller's short messages over the whole panel; hidden between them. */
    MessageOverlay& getMessageOverlay() const noexcept { return *messageOverlay; }

    /** Opens the MIDI learn overlay over the whole panel (replacing one that is open), after
        closing the help overlay and the set-up column; closeMidiLearn() deletes it. The panel
        owns the overlay and deletes it before its sections. */
    void openMidiLearn();
    void closeMidiLearn();
    MIDILearnComponent* getMidiLearnOverlay() const noexcept { return midiLearnOverlay.get(); }

    /** The help page ids of the tour's first and last pages in each edition. */
    static int getIntroductionPage (Edition edition);
    static int getChecklistPage (Edition edition);

private:
    void patchChanged() override;
    void showMessage (const juce::String& text) override;
    void refreshSection (PanelSection section, bool rebuildModules);
    void updateSection (PanelSection section);
    int getSectionRows (PanelSection section) const;

    MainComponent& main;
    UiContext context;
    const Edition edition;
    std::array<std::unique_ptr<CorvComponent>, (size_t) numPanelSections> sections;
    int updateCount = 0;
    std::unique_ptr<MessageOverlay> messageOverlay;
    std::unique_ptr<MIDILearnComponent> midiLearnOverlay; // over the sections it covers: goes first
    FirstSight sight { *this, {} };                       // its closing is logged only when it was seen

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvancedControlComponent)
};

// The control panel from a context of fakes, its sections those of the section table: the
// layout on the unit grid with and without the set-up column, the staggered update, the order of
// the sections' refreshes, and the help tour.

#include "ui/main/AdvancedControlComponent.h"

#include "ControlPanelFixture.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/FittedLabel.h"
#include "ui/toolkit/HelpComponent.h"
#include "ui/toolkit/SectionComponent.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using P = PanelSection;

/** A section that writes its name into a shared list whenever the panel refreshes it. */
class RecordingSection : public CorvComponent,
                         public ControlPanelSection
{
public:
    RecordingSection (UiStyle& style, P sectionToUse, juce::StringArray& logToUse)
        : CorvComponent (style),
          section (sectionToUse),
          log (logToUse)
    {
    }

    void refreshSection (bool rebuildModules) override
    {
        // A refresh with rebuildModules set adds the suffix, so midiPitch logs "midiPitch rebuild"
        // for true and plain "midiPitch" for false. One list thus shows both the order of the
        // calls and the flag each got.
        log.add (getPanelSectionName (section) + (rebuildModules ? " rebuild" : ""));
    }

    int getNumRows() override { return 2; }

private:
    const P section;
    // Held by reference, so the list must outlive the section; tests declare it before the panel
    // that owns the sections.
    juce::StringArray& log;
};

/** A titled section of the given rows that counts the panel's updates of it. */
class CountingSection : public SectionComponent,
                        public ControlPanelSection
{
public:
    CountingSection (UiStyle& style, int rowsToUse)
        : SectionComponent (style, style.palette[1], "Counting", juce::Colours::black, sectionHeaderFactor),
          rows (rowsToUse)
    {
    }

    int getNumRows() override { return rows; }
    void update() override { ++updateCount; }
    // Left empty so that the refresh a panel does while it is built leaves the update count at 0.
    void refreshSection (bool) override {}

    int getUpdateCount() const noexcept { return updateCount; }

private:
    // Taken from the real section this one stands in for, see tableOfCountingSections().
    const int rows;
    int updateCount = 0;
};

/** The program's table without the given sections. */
std::vector<PanelSectionLine> tableWithout (std::initializer_list<P> left)
{
    auto table = makePanelSectionTable();
    // remove_if keeps the order of the lines that stay, which the stacking of the sections in a
    // column relies on. A section the table does not hold changes nothing, and an empty list
    // leaves the table whole.
    table.erase (std::remove_if (table.begin(), table.end(),
                                 [left] (const PanelSectionLine& line) {
                                     // The lambda's copy of the initializer_list shares the
                                     // caller's array instead of copying the elements. That array
                                     // lasts until the caller's full expression ends, which is
                                     // enough because the predicate is used up inside this
                                     // function.
                                     return std::find (left.begin(), left.end(), line.section) != left.end();
                                 }),
                 table.end());
    return table;
}

/** The program's table with every section a counting one of the same rows. */
std::vector<PanelSectionLine> tableOfCountingSections()
{
    auto table = makePanelSectionTable();

    // The init capture copies the old maker into the new one before the assignment replaces it.
    // Capturing the line by reference instead would make the maker call itself without end, and
    // would dangle once the table is returned.
    for (auto& line : table)
        line.make = [make = line.make] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
            // The real section is built just to ask for its row count and is destroyed at the end
            // of this statement; the panel gets the counting one.
            return std::make_unique<CountingSection> (source.main.getStyle(), make (source)->getNumRows());
        };

    return table;
}
} // namespace

class AdvancedControlComponentTest : public fixtures::ControlPanelFixture
{
};

TEST_F (AdvancedControlComponentTest, LaysItsSectionsOutOnTheUnitGridInFourOrFiveColumns)
{
    auto& panel = showPanel();
    // The rectangles below hold for this size alone, so the test stops here if the panel has
    // another.
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));
    EXPECT_EQ (panel.getName(), "Advanced");

    // Bounds are relative to the panel. Columns are 4 pixels apart and 4 from the left edge: four
    // of 245 fill 4 + 4 * 245 + 3 * 4 + 4 = 1000, while five get (1000 - 6 * 4) / 5 = 195, rounded
    // down. A section over two columns takes the gap too, 2 * 245 + 4 = 494 or 2 * 195 + 4 = 394.
    // Down a column the next section starts 4 below the last: the patch manager ends at 36 + 81 =
    // 117, so recognition starts at 121.
    const struct
    {
        bool setup;
        P section;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { false, P::footer, { 0, 0, 1000, 33 } },           { false, P::patchManager, { 4, 36, 245, 81 } },
        { false, P::recognition, { 4, 121, 245, 111 } },    { false, P::midiPitch, { 4, 236, 245, 98 } },
        { false, P::helpRack, { 253, 52, 494, 36 } },       { false, P::midiVelocity, { 253, 92, 245, 111 } },
        { false, P::midiMachines, { 253, 207, 245, 128 } }, { false, P::instrumentOutput, { 502, 92, 245, 141 } },
        { false, P::topRight, { 747, 0, 253, 62 } },        { false, P::ampOutput, { 751, 66, 245, 167 } },
        { false, P::masterOutput, { 502, 237, 494, 98 } },  { false, P::pluginDetails, { 0, 351, 1000, 312 } },
        { true, P::pluginStatus, { 4, 36, 195, 141 } },     { true, P::midiRouting, { 4, 181, 195, 154 } },
        { true, P::patchManager, { 203, 36, 195, 81 } },    { true, P::helpRack, { 402, 52, 394, 36 } },
        { true, P::midiVelocity, { 402, 92, 195, 111 } },   { true, P::instrumentOutput, { 601, 92, 195, 141 } },
        { true, P::topRight, { 796, 0, 204, 62 } },         { true, P::ampOutput, { 800, 66, 195, 167 } },
        { true, P::masterOutput, { 601, 237, 394, 98 } },   { true, P::footer, { 0, 0, 1000, 33 } },
    };

    for (const bool setup : { false, true })
    {
        window->setSetupColumnVisible (setup);
        window->refresh();

        for (const auto& c : cases)
            if (c.setup == setup)
                EXPECT_TRUE (fixtures::boundsAre (panel, getPanelSectionName (c.section), c.bounds))
                    << "set-up column " << setup;

        // Both set-up sections stay in the panel while the column is off and are merely hidden, so
        // getSection() has to return them in both passes.
        for (const auto section : { P::pluginStatus, P::midiRouting })
            EXPECT_EQ (panel.getSection (section)->isVisible(), setup) << getPanelSectionName (section);

        const auto picture =
            fixtures::snapshotOn (panel, windowColour, setup ? "control-panel-setup" : "control-panel");
        // The probed area ends at x = 700, short of the top right section that starts at 747 or
        // 796 and lies over the footer's right end.
        EXPECT_TRUE (fixtures::areaIs (picture, { 500, 8, 200, 18 }, juce::Colour (0xff303030))) << "the footer";
        // The strip lies just right of the patch manager's column: 4 + 245 = 249 without the
        // set-up column, 203 + 195 = 398 with it. It must show the window's colour, so the panel
        // may not paint its own background there.
        EXPECT_TRUE (fixtures::areaIs (
            picture, setup ? juce::Rectangle<int> (398, 120, 4, 100) : juce::Rectangle<int> (249, 120, 4, 100),
            windowColour))
            << "the gap between the first two columns";
    }

    // Titled sections have a header bar; the side areas and the footer have none.
    for (const auto section : { P::patchManager, P::pluginStatus, P::midiRouting, P::ampOutput, P::recognition,
                                P::midiVelocity, P::midiPitch, P::midiMachines, P::instrumentOutput, P::masterOutput })
        EXPECT_NE (dynamic_cast<SectionComponent&> (*panel.getSection (section)).getHeader(), nullptr)
            << getPanelSectionName (section);

    // The cast is to a reference, so a section that is no SectionComponent throws std::bad_cast
    // here instead of passing as one without a header.
    for (const auto section : { P::helpRack, P::topRight, P::footer })
        EXPECT_EQ (dynamic_cast<SectionComponent&> (*panel.getSection (section)).getHeader(), nullptr)
            << getPanelSectionName (section);
}

// With the set-up column the columns narrow: the row names keep whole at a smaller size, and a
// name cut all the same (none at the default size) shows whole in its tooltip for the hint box.
TEST_F (AdvancedControlComponentTest, RowNamesStayWholeInTheNarrowColumnsOfTheSetUpColumn)
{
    auto& panel = showPanel();

    for (const bool setup : { false, true })
    {
        window->setSetupColumnVisible (setup);
        window->refresh();

        juce::StringArray names, cut;
        // A std::function rather than auto, because the lambda calls itself by name for the
        // children.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& component) {
            // Returning here skips the whole subtree, so labels inside the hidden set-up sections
            // do not count in the first pass.
            if (! component.isVisible())
                return;

            if (auto* label = dynamic_cast<FittedLabel*> (&component))
            {
                names.add (label->getText());

                if (label->isCut())
                {
                    cut.add (label->getText());
                    EXPECT_EQ (label->getTooltip(), label->getText());
                }
            }

            for (auto* child : component.getChildren())
                walk (*child);
        };
        walk (panel);

        // Guards the check below: a walk that found no labels would leave the list of cut names
        // empty and pass.
        for (const auto* name : { "Instrument", "Aftertouch", "Legato", "Master FX", "Noise Gate" })
            EXPECT_TRUE (names.contains (name)) << name << " set-up column " << setup;

        EXPECT_TRUE (cut.isEmpty()) << cut.joinIntoString (", ") << " set-up column " << setup;
    }
}

TEST_F (AdvancedControlComponentTest, SectionsBelowAnAbsentOneMoveUp)
{
    // Declared before the panels that are built on it, so it is destroyed after them.
    auto made = makeWindow();
    AdvancedControlComponent panel (*made, context, Edition::bass, tableWithout ({ P::recognition, P::midiVelocity }));
    panel.setBounds (0, 4, 1000, 663);

    EXPECT_EQ (panel.getSection (P::recognition), nullptr);
    // midiPitch takes recognition's y, 36 + 81 + 4 = 121, instead of 236, and midiMachines goes
    // from 207 up to 92. Their sizes stay as in the full table.
    EXPECT_TRUE (fixtures::boundsAre (panel, "midiPitch", { 4, 121, 245, 98 })) << "where tracking would start";
    EXPECT_TRUE (fixtures::boundsAre (panel, "midiMachines", { 253, 92, 245, 128 })) << "where velocity would start";

    AdvancedControlComponent unsized (*made, context, Edition::bass, makePanelSectionTable());
    EXPECT_EQ (unsized.getSection (P::patchManager)->getBounds(), juce::Rectangle<int>()) << "no layout at 0 x 0";
}

TEST_F (AdvancedControlComponentTest, EachTickUpdatesAFewSectionsInTurn)
{
    auto made = makeWindow();
    AdvancedControlComponent panel (*made, context, Edition::bass, tableOfCountingSections());
    // Works for sections the table makes, and needs every one of them to be a CountingSection:
    // getSection() gives null for an absent one, and the reference cast throws for another type.
    const auto updates = [&panel] (P section) {
        return dynamic_cast<CountingSection&> (*panel.getSection (section)).getUpdateCount();
    };

    // Counts are totals since the panel was built. Recognition and pluginStatus run at ticks 1 and
    // 9, eight apart, while the velocity counts fit a run on every even tick: 1 after tick 2, 2
    // after tick 5, 4 after ticks 8 and 9.
    const struct
    {
        int ticks;
        int tracking, hostInformation, velocity, instrument, amp, mixer, cpu;
    } cases[] = {
        { 1, 1, 1, 0, 0, 0, 0, 0 }, { 2, 1, 1, 1, 0, 0, 0, 0 }, { 3, 1, 1, 1, 1, 1, 0, 0 }, { 5, 1, 1, 2, 1, 1, 1, 0 },
        { 7, 1, 1, 3, 1, 1, 1, 1 }, { 8, 1, 1, 4, 1, 1, 1, 1 }, { 9, 2, 2, 4, 1, 1, 1, 1 },
    };

    for (const auto& c : cases)
    {
        // The panel carries on from the previous case, so the cases must stay in ascending order
        // of ticks; going from 3 to 5 runs two updates. The loop ends only because update() raises
        // the panel's own count.
        while (panel.getUpdateCount() < c.ticks)
            panel.update();

        SCOPED_TRACE (c.ticks);
        EXPECT_EQ (updates (P::recognition), c.tracking);
        EXPECT_EQ (updates (P::pluginStatus), c.hostInformation);
        EXPECT_EQ (updates (P::midiVelocity), c.velocity);
        EXPECT_EQ (updates (P::instrumentOutput), c.instrument);
        EXPECT_EQ (updates (P::ampOutput), c.amp);
        EXPECT_EQ (updates (P::masterOutput), c.mixer);
        EXPECT_EQ (updates (P::topRight), c.cpu);
        // Integer division: 0 after ticks 1 and 2, 1 after 3 and 5, 2 after 7 and 8, 3 after 9.
        EXPECT_EQ (updates (P::helpRack), c.ticks / 3) << "the hint box looks under the mouse every third tick";
        EXPECT_EQ (updates (P::patchManager), 0) << "no periodic work";
    }
}

TEST_F (AdvancedControlComponentTest, RefreshesItsSectionsInOrderAndRebuildsTheModulesOnAPatchChange)
{
    juce::StringArray log;
    auto table = makePanelSectionTable();

    // The section is captured by value since the makers run later, when the panel is built and
    // this loop's line is gone.
    for (auto& line : table)
        line.make = [&log,
                     section = line.section] (const PanelSectionSource& source) -> std::unique_ptr<CorvComponent> {
            return std::make_unique<RecordingSection> (source.main.getStyle(), section, log);
        };

    auto made = makeWindow();
    // The comparisons are exact, so they also prove what is not refreshed: pluginStatus, helpRack
    // and topRight have recording sections too, and a refresh of one would add an entry.
    const juce::StringArray sectionsInOrder { "midiRouting",  "patchManager", "recognition",      "midiVelocity",
                                              "midiPitch",    "midiMachines", "instrumentOutput", "ampOutput",
                                              "masterOutput", "footer" };
    const auto withRebuild = [&sectionsInOrder] {
        juce::StringArray rebuilt;

        for (const auto& name : sectionsInOrder)
            rebuilt.add (name + " rebuild");

        rebuilt.add ("pluginDetails rebuild");
        return rebuilt;
    }();

    {
        // The inner block ends the panel's life before the last checks, while the log and the fake
        // session live on.
        AdvancedControlComponent panel (*made, context, Edition::bass, table);
        EXPECT_EQ (log, withRebuild) << "built with a rebuild";

        log.clear();
        panel.refresh (false);
        auto withoutRebuild = sectionsInOrder;
        withoutRebuild.add ("pluginDetails");
        EXPECT_EQ (log, withoutRebuild) << "the details area keeps its editors, and lays out and lights its outline";

        log.clear();
        // The log is compared right after the report with no messages pumped, so the panel has to
        // refresh within the call and not later.
        fakes.session.reportPatchChange();
        EXPECT_EQ (log, withRebuild) << "a patch change rebuilds the editors";
    }

    log.clear();
    // Fails if a destroyed panel is still registered with the session, since its sections would be
    // asked to refresh again.
    fakes.session.reportPatchChange();
    EXPECT_TRUE (log.isEmpty()) << "a panel gone hears nothing";
    EXPECT_FALSE (fakes.session.log.contains ("Close Advanced Control")) << "a panel never on screen leaves unseen";
}

TEST_F (AdvancedControlComponentTest, TheHelpTourWalksTheSectionsOfTheEdition)
{
    showPanel();
    window->setSetupColumnVisible (true);
    window->refresh();

    // The editions differ in three places: the first page is 1 or 0, guitar has an extra page 42
    // after 48, and the page before the last is 7 or 6. That makes 15 pages for bass, hence "Page
    // 1 of 15", and 16 for guitar.
    const struct
    {
        Edition edition;
        juce::Array<int> pages;
    } cases[] = {
        { Edition::bass, { 1, 13, 14, 37, 30, 48, 45, 46, 47, 65, 58, 70, 53, 7, 9 } },
        { Edition::guitar, { 0, 13, 14, 37, 30, 48, 42, 45, 46, 47, 65, 58, 70, 53, 6, 9 } },
    };

    for (const auto& c : cases)
    {
        AdvancedControlComponent panel (*window, context, c.edition, makePanelSectionTable());
        window->addAndMakeVisible (panel);
        // Takes the place of the page already shown, at y = 4, which the expected window
        // coordinates below include.
        panel.setBounds (window->getPage()->getBounds());
        EXPECT_TRUE (panel.hasHelp());

        // The test takes ownership of the raw pointer showHelp() returns. Both help components are
        // declared after the panel and so are deleted before it.
        std::unique_ptr<HelpComponent> first (panel.showHelp (0));
        ASSERT_NE (first, nullptr);
        EXPECT_EQ (first->getPageIds(), c.pages);
        EXPECT_EQ (first->getCurrentIndex(), 0);
        EXPECT_EQ (first->getPageLabel()->getText(), "Page 1 of " + juce::String (c.pages.size()));

        std::unique_ptr<HelpComponent> last (panel.showHelp (-1));
        EXPECT_EQ (last->getCurrentIndex(), c.pages.size() - 1) << "the about page";

        // The rack's page covers the patch section and the mixer, in window coordinates.
        const auto* areas = panel.getHelpAreas();
        ASSERT_NE (areas, nullptr);
        // The union of the patch manager (203, 36, 195, 81) and the mixer (601, 237, 394, 98) runs
        // from x 203 to 995 and y 36 to 335, which is 792 x 299; the panel's own y of 4 moves it
        // down to 40.
        EXPECT_EQ (areas->at (14), juce::Rectangle<int> (203, 40, 792, 299));
        EXPECT_EQ (areas->at (37), juce::Rectangle<int> (203, 40, 195, 81));
        EXPECT_EQ (areas->at (13), juce::Rectangle<int> (4, 40, 195, 141));
        // The window does not own this local panel, so it is taken out before the pass ends and
        // the next edition's panel goes in.
        window->removeChildComponent (&panel);
    }
}

// Every module's panel in a full rack of the whole plug-in, as the control panel's rack row shows
// it at the editor's size (1000 x 667: unit 26, the row 1000 x 312): the patch "Weeping" with the
// six modules that fill its other slots, each slot's panel opened alone in turn, and then every
// module each slot's list offers put into that slot of the full rack. Each open panel lies on the
// row, shows its editor, keeps every control of its editor whole inside itself (nothing cut by
// the panel or by a container on the way) and shows its whole title, but for a hosted plug-in's
// name, which may be of any length. The full rack's panels are kept as pictures.

#include "engine/CorvellaInterface.h"
#include "model/RackSlot.h"
#include "support/ListFixtures.h"
#include "support/PluginHost.h"
#include "support/TemporaryHome.h"
#include "support/UiRig.h"
#include "ui/bridge/SlotModuleNames.h"
#include "ui/editors/ExternalProcessorEditor.h"
#include "ui/editors/ProcessorEditor.h"
#include "ui/main/PluginDetailsComponent.h"
#include "ui/toolkit/FittedLabel.h"

#include <gtest/gtest.h>

namespace
{
/** The control panel's rack row at the editor's size. */
constexpr int rowWidth = 1000;
constexpr int rowHeight = 312;
constexpr int editorUnit = 26;

class FullRackPanels : public fixtures::StyledTest
{
protected:
    void SetUp() override
    {
        host.runStartUp();
        juce::String error;
        ASSERT_TRUE (host.controller().loadPatch ("Weeping", error)) << error;

        // What "Weeping" leaves empty, as a user fills it: the fourth MIDI machine, the
        // instrument effect, the deep effect, the amp, the master effect and the reverb cabinet.
        const std::pair<RackSlot, const char*> added[] = {
            { RackSlot::midiMachine4, "Arpeggiator" },   { RackSlot::instrumentEffect, "Delay" },
            { RackSlot::stompEffect, "Varu Dorezizoz" }, { RackSlot::amp, "Tube Amp" },
            { RackSlot::masterEffect, "Flanger" },       { RackSlot::reverbCabinet, "Cabinet 2" },
        };

        for (const auto& [slot, name] : added)
            ASSERT_EQ (context.getRack().loadModule (slotIndex (slot), name), "") << name;

        for (int slot = 0; slot < numProcessedSlots; ++slot)
            ASSERT_NE (context.getRack().getModule (slot), nullptr) << "slot " << slot << " is empty";

        context.getStyle().unitSize = editorUnit;
    }

    /** The row with the slot's panel selected and open alone, as a press on its header leaves
        it. */
    PluginDetailsModule& openAlone (PluginDetailsComponent& row, int slot)
    {
        auto& open = main.getOpenModules();
        open.setSeveralVisible (false);
        open.collapseAll();
        open.setExpanded (slot, true);
        open.setSelectedSlot (slot);
        row.refresh (true);
        return *row.getModule (slot);
    }

    fixtures::TemporaryHome home;
    fixtures::PluginHost host;
    UiContext context { UiContext::fromController (host.controller()) };
    fixtures::RecordingMainWindow main { context.getStyle() };
};

/** A module's name in a picture's file name. */
juce::String fileNameOf (const juce::String& name)
{
    return name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

/** Each visible control of the component (a child without visible children of its own, with an
    area; of a label, its text) that does not show whole inside the panel: cut by the panel's edges
    or by a container on the way, or a label's text cut short; one line each. */
void findCutControls (juce::Component& component, juce::Component& panel, juce::StringArray& cut)
{
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;

        const bool hasVisibleChildren = std::any_of (child->getChildren().begin(), child->getChildren().end(),
                                                     [] (juce::Component* c) { return c->isVisible(); });

        if (hasVisibleChildren)
        {
            findCutControls (*child, panel, cut);
            continue;
        }

        // A label's control is its text, which a box larger than the panel may hold whole.
        auto own = child->getLocalBounds().toFloat();

        if (auto* label = dynamic_cast<FittedLabel*> (child))
        {
            if (label->isCut())
                cut.add ("the label \"" + label->getText() + "\" is cut");

            own = label->getFit().getBounds();

            if (own.isEmpty())
                continue;
        }

        const auto area = panel.getLocalArea (child, own);
        auto shown = area.getIntersection (panel.getLocalBounds().toFloat());

        for (auto* holder = child->getParentComponent(); holder != &panel; holder = holder->getParentComponent())
            shown = shown.getIntersection (panel.getLocalArea (holder, holder->getLocalBounds().toFloat()));

        // Less than half a pixel off on any side counts as whole: scaled edges fall between pixels.
        if (shown.getWidth() < area.getWidth() - 0.5f || shown.getHeight() < area.getHeight() - 0.5f)
            cut.add (juce::String (typeid (*child).name()) + " \"" + child->getName() + "\" at " + area.toString()
                     + " shows only " + shown.toString());
    }
}

/** The open panel lies on the row, shows its editor with every control whole, and its title
    whole (but for a hosted plug-in's). */
::testing::AssertionResult showsWhole (PluginDetailsComponent& row, PluginDetailsModule& panel)
{
    if (! row.getLocalBounds().contains (panel.getBounds()))
        return ::testing::AssertionFailure() << "the panel at " << panel.getBounds().toString() << " is off the row";

    auto* editor = panel.getEditor();

    if (editor == nullptr)
        return ::testing::AssertionSuccess() << "no editor";

    if (! editor->isVisible())
        return ::testing::AssertionFailure() << "the editor is hidden";

    juce::StringArray cut;
    findCutControls (*editor, panel, cut);

    if (! cut.isEmpty())
        return ::testing::AssertionFailure()
               << "at scale " << editor->getTransform().mat00 << ", cut: " << cut.joinIntoString ("; ");

    const bool hosted = dynamic_cast<ExternalProcessorEditor*> (editor) != nullptr;

    if (auto* header = panel.getHeader(); header != nullptr && ! hosted && header->getTitleFit().isCut())
        return ::testing::AssertionFailure() << "the title \"" << panel.getName() << "\" is cut";

    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F (FullRackPanels, EachPanelOfTheFullRackShowsWholeWhenOpened)
{
    PluginDetailsComponent row (main, context);
    row.setSize (rowWidth, rowHeight);

    for (int slot = 0; slot < numRackSlots; ++slot)
    {
        auto& panel = openAlone (row, slot);
        SCOPED_TRACE ("slot " + juce::String (slot) + ": " + panel.getName());
        EXPECT_TRUE (showsWhole (row, panel));
        fixtures::snapshot (row, "full-rack-panel-" + juce::String (slot).paddedLeft ('0', 2) + "-"
                                     + fileNameOf (panel.getName()));
    }
}

TEST_F (FullRackPanels, EveryModuleOfEachSlotsListShowsWholeInTheFullRack)
{
    PluginDetailsComponent row (main, context);
    row.setSize (rowWidth, rowHeight);
    int swept = 0;

    for (int slot = 0; slot < numProcessedSlots; ++slot)
    {
        const auto before = SlotModuleNames::ofModuleIn (context.getRack(), slot);

        for (const auto& name : SlotModuleNames::listedIn (context, slot))
        {
            SCOPED_TRACE ("slot " + juce::String (slot) + ": " + name);
            const auto error = context.getRack().loadModule (slot, name);

            if (error.isNotEmpty())
            {
                ADD_FAILURE() << error;
                continue;
            }

            auto& panel = openAlone (row, slot);
            const auto whole = showsWhole (row, panel);
            EXPECT_TRUE (whole);

            if (! whole) // the picture of a panel that does not show whole, to look at
                fixtures::snapshot (row, "full-rack-cut-" + juce::String (slot) + "-" + fileNameOf (name));

            ++swept;
        }

        ASSERT_EQ (context.getRack().loadModule (slot, before), "") << "slot " << slot << " back to " << before;
    }

    std::cout << swept << " modules swept\n";
}

// The rack row as the main window's list choices and header presses leave it: a choice in one
// panel's list changes that panel only (the cabinet keeps the reference its "Random" searches
// around, the pad synthesiser its oscillator choice, the sustain machine's mode list its choice);
// a program or module choice builds its own slot's panel anew and no other; a module chosen for a
// closed slot opens its panel; and, in a window on the test display, closing a panel from its
// header leaves no outline where the panel was and lights the outline again.

#include "ui/main/PluginDetailsComponent.h"

#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "midimachines/SustainMidiProcessor.h"
#include "support/MessagePump.h"
#include "ui/editors/CabinetComponent.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/editors/ImpulseEditorComponent.h"
#include "ui/editors/Nimbrello2Editor.h"
#include "ui/editors/ReverbEditorComponent.h"
#include "ui/editors/SustainEditorComponent.h"
#include "ui/main/ControlPanelFixture.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/CorvSelectionSlider.h"

#include <gtest/gtest.h>

namespace
{
constexpr int sustainSlot = 0;
constexpr int instrumentSlot = 5;
constexpr int stompSlot = 7;
constexpr int cabinetSlot = 10;
constexpr int reverbSlot = 13;

/** What the user does in a list's popup: the entry chosen, then the main window told. */
void choose (MainWindow& main, CorvList& list, const juce::String& entry)
{
    for (int i = 0; i < list.getNumItems(); ++i)
    {
        if (list.getItem (i).name == entry)
        {
            list.setSelectedIndex (i, true);
            main.handleListSelection (list);
            return;
        }
    }

    FAIL() << "no entry " << entry << " in " << list.getName();
}

juce::PluginDescription describe (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "Built-in";
    description.fileOrIdentifier = "builtin:" + name;
    return description;
}

/** The same pixels (the pictures of two cabinets differ in many). */
bool samePicture (const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
} // namespace

class RackRowChoicesTest : public fixtures::ControlPanelFixture
{
protected:
    void SetUp() override
    {
        ControlPanelFixture::SetUp();
        fakes.catalogue.getList (ModuleCatalogue::List::instruments).addType (describe ("MDA Piano"));
        fakes.rack.put (sustainSlot, new SustainMidiProcessor());
        fakes.rack.put (instrumentSlot, new fixtures::NamedModule ("Nimbrello", EditorKind::padSynth));
        fakes.rack.put (stompSlot, new fixtures::NamedModule ("Chorus", EditorKind::parameters, { "Warm", "Wide" }));
        fakes.rack.put (cabinetSlot, new ConvolverEffect ("Cabinet 1", ConvolverEffect::cabinetKind,
                                                          ConvolverEffect::builtInCabinets[0].id, false, 44100, 512));

        showPanel();
        auto& open = window->getOpenModules();
        open.setSeveralVisible (true);
        for (const int slot : { sustainSlot, instrumentSlot, stompSlot, cabinetSlot })
            open.setExpanded (slot, true);
        open.setSelectedSlot (instrumentSlot);
        window->refresh();
    }

    PluginDetailsComponent& row()
    {
        return *dynamic_cast<PluginDetailsComponent*> (getPanel().getSection (PanelSection::pluginDetails));
    }

    template <typename Editor>
    Editor& editorIn (int slot)
    {
        auto* module = row().getModule (slot);
        auto* editor = module != nullptr ? dynamic_cast<Editor*> (module->getEditor()) : nullptr;
        if (editor == nullptr)
            throw std::runtime_error ("no such editor in slot " + std::to_string (slot));
        return *editor;
    }

    std::array<PluginDetailsComponent::Module*, numRackSlots> panels()
    {
        std::array<PluginDetailsComponent::Module*, numRackSlots> all {};
        for (int slot = 0; slot < numRackSlots; ++slot)
            all[(size_t) slot] = row().getModule (slot);
        return all;
    }
};

TEST_F (RackRowChoicesTest, AChoiceInOnePanelsListLeavesEveryOtherEditorAsTheUserSetIt)
{
    // "Random" on the cabinet: a new cabinet, while the reference stays the loaded one.
    auto& cabinet = editorIn<ImpulseEditorComponent> (cabinetSlot);
    const auto reference = cabinet.getReferenceIdentity();
    const auto referencePicture = cabinet.getReferenceView()->getPicture().createCopy();
    cabinet.getRandomButton()->triggerClick();
    fixtures::deliverQueuedMessages();
    ASSERT_NE (cabinet.getCabinetIdentity(), reference) << "Random put a new cabinet into the slot";

    // The pad synthesiser's oscillator, then a choice in the sustain machine's mode list.
    choose (*window, *editorIn<Nimbrello2Editor> (instrumentSlot).getOscillatorList(), "Square");
    auto* modeList = dynamic_cast<CorvList*> (
        fixtures::findById (editorIn<SustainEditorComponent> (sustainSlot), SustainEditorComponent::typeListName));
    ASSERT_NE (modeList, nullptr);
    ASSERT_GE (modeList->getNumItems(), 2);
    const auto before = panels();
    choose (*window, *modeList, modeList->getItem (1).name);
    window->heartbeat(); // the tick after the choice

    EXPECT_EQ (panels(), before) << "no panel was built anew";
    auto& cabinetAfter = editorIn<ImpulseEditorComponent> (cabinetSlot);
    EXPECT_EQ (&cabinetAfter, &cabinet);
    EXPECT_EQ (cabinetAfter.getReferenceIdentity(), reference) << "the reference Similar searches around";
    EXPECT_TRUE (samePicture (cabinetAfter.getReferenceView()->getPicture(), referencePicture))
        << "the reference picture";
    EXPECT_FALSE (samePicture (cabinetAfter.getCurrentView()->getPicture(), referencePicture))
        << "the random cabinet's picture";
    EXPECT_EQ (editorIn<Nimbrello2Editor> (instrumentSlot).getOscillatorList()->getDisplayedText(), "Square");
    EXPECT_EQ (modeList->getSelectedIndex(), 1) << "the sustain machine's choice";
    EXPECT_EQ (window->getDialog(), nullptr) << "the popup closed";
}

TEST_F (RackRowChoicesTest, AProgramOrModuleChoiceBuildsItsOwnSlotsPanelAnewAndNoOther)
{
    auto& cabinet = editorIn<ImpulseEditorComponent> (cabinetSlot);
    cabinet.getRandomButton()->triggerClick();
    fixtures::deliverQueuedMessages();
    const auto reference = cabinet.getReferenceIdentity();

    const struct
    {
        const char* what;
        int slot;
        std::function<CorvList*()> list;
        const char* entry;
    } choices[] = {
        { "a program of the stomp effect", stompSlot,
          [this] { return row().getModule (stompSlot)->getEditor()->getProgramList(); }, "Wide" },
        { "a module for the instrument slot", instrumentSlot,
          [this] {
              auto* list = row().getSlotList (instrumentSlot);
              list->refresh();
              return list;
          },
          "MDA Piano" },
    };

    for (const auto& c : choices)
    {
        SCOPED_TRACE (c.what);
        auto* list = c.list();
        ASSERT_NE (list, nullptr);
        const auto before = panels();
        choose (*window, *list, c.entry);
        window->heartbeat();

        const auto after = panels();
        for (int slot = 0; slot < numRackSlots; ++slot)
        {
            if (slot == c.slot)
                EXPECT_NE (after[(size_t) slot], before[(size_t) slot]) << "built anew";
            else
                EXPECT_EQ (after[(size_t) slot], before[(size_t) slot]) << slot;
        }

        EXPECT_EQ (editorIn<ImpulseEditorComponent> (cabinetSlot).getReferenceIdentity(), reference);
    }

    EXPECT_EQ (row().getModule (instrumentSlot)->getName(), "MDA Piano");
}

TEST_F (RackRowChoicesTest, AProgramChosenWithTheKeysInTheReverbsPopupIsHeardAndShownWhateverTheListHeldSelected)
{
    // The default reverb (room size 38): its editor selects "Chamber" by rounding the room size,
    // while the module, and so the list's face on the panel's beat, names it "Room".
    fakes.rack.put (reverbSlot, new ReverbEffect (ReverbEffect::defaultReverbId, 0.3f, 44100, 512));
    auto& open = window->getOpenModules();
    open.setExpanded (reverbSlot, true);
    open.setSelectedSlot (reverbSlot);
    window->refresh();
    const auto beat = [this] {
        for (int i = 0; i < 16; ++i)
            window->heartbeat();
    };
    beat();

    auto* programs = editorIn<ReverbEditorComponent> (reverbSlot).getProgramList();
    ASSERT_NE (programs, nullptr);
    ASSERT_EQ (programs->getDisplayedText().toLowerCase(), "room");

    // The user's way: a click opens the popup, three rows down and Return choose "Chamber".
    programs->mouseDown (fixtures::mouseEventAt (*programs, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_NE (window->getDialog(), nullptr) << "the popup opened";
    std::function<CorvSelectionSlider*(juce::Component&)> findPopup = [&] (juce::Component& c) -> CorvSelectionSlider* {
        if (auto* found = dynamic_cast<CorvSelectionSlider*> (&c))
            return found;
        for (auto* child : c.getChildren())
            if (auto* found = findPopup (*child))
                return found;
        return nullptr;
    };
    auto* popup = findPopup (*window->getDialog());
    ASSERT_NE (popup, nullptr);
    for (const int key :
         { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
        popup->keyPressed (juce::KeyPress (key));
    beat(); // the beat after the choice: the reverb's editor waits for the mouse's release

    auto* asked = dynamic_cast<ReverbEffect*> (fakes.rack.getModule (reverbSlot).get());
    ASSERT_NE (asked, nullptr);
    EXPECT_EQ (ReverbEffect::settingOf (asked->getPendingId(), ReverbEffect::roomSize), 50)
        << "the chamber was asked of the reverb";

    // The reverb's editor, as its timer finds no mouse button held.
    editorIn<ReverbEditorComponent> (reverbSlot).applyPendingResponse (false);
    beat();

    auto* reverb = dynamic_cast<ReverbEffect*> (fakes.rack.getModule (reverbSlot).get());
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (ReverbEffect::settingOf (reverb->getReverbId(), ReverbEffect::roomSize), 50) << "the chamber is heard";
    auto* shown = editorIn<ReverbEditorComponent> (reverbSlot).getProgramList();
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getDisplayedText().toLowerCase(), "chamber") << "the list's face";
}

TEST_F (RackRowChoicesTest, AModuleChosenForAClosedSlotOpensItsPanel)
{
    // The instrument panel closed from its header, then "MDA Piano" from the instrument list.
    auto* panel = row().getModule (instrumentSlot);
    panel->headerClicked (
        fixtures::mouseEventAt (*panel->getHeader(), { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_FALSE (window->getOpenModules().isExpanded (instrumentSlot));
    const int closedWidth = row().getModule (instrumentSlot)->getWidth();

    auto* list = row().getSlotList (instrumentSlot);
    list->refresh();
    choose (*window, *list, "MDA Piano");
    window->heartbeat();

    EXPECT_TRUE (window->getOpenModules().isExpanded (instrumentSlot));
    ASSERT_NE (row().getModule (instrumentSlot), nullptr);
    EXPECT_EQ (row().getModule (instrumentSlot)->getName(), "MDA Piano");
    EXPECT_GT (row().getModule (instrumentSlot)->getWidth(), closedWidth) << "the panel is open in the row";
    EXPECT_FALSE (row().getModule (instrumentSlot)->getHeader()->isVertical());
}

//==============================================================================
class RackRowWindowTest : public fixtures::StyledDisplayTest
{
protected:
    fixtures::FakeUiCollaborators fakes;
    UiContext context { fakes.makeContext (style) };
};

TEST_F (RackRowWindowTest, ClosingAPanelFromItsHeaderLeavesNoOutlineWhereItWasAndLightsTheOutlineAgain)
{
    // The rack of a patch of nine modules; the distortion's panel is opened, then closed again.
    const std::pair<int, const char*> patch[] = { { 0, "Bassline" },     { 1, "Sustain" },    { 2, "Arpeggiator" },
                                                  { 4, "Oscilloscope" }, { 5, "Nimbrello" },  { 7, "Varu Dorezizoz" },
                                                  { 8, "Tube Amp" },     { 10, "Cabinet 1" }, { 13, "Reverb" } };
    for (const auto& [slot, name] : patch)
        fakes.rack.put (slot, new fixtures::NamedModule (name, EditorKind::none));

    fakes.session.acceptTerms();
    fakes.settings.setValue ("pluginvisibility", 2); // a press on an open panel's header closes it
    MainComponent main (context, std::vector<PageRecord> {}, nullptr);
    main.setSize (1000, 667);
    fixtures::TestWindow window (main);
    main.heartbeat();
    window.settle();

    auto* panel = dynamic_cast<AdvancedControlComponent*> (main.getPage());
    ASSERT_NE (panel, nullptr);
    auto& row = *dynamic_cast<PluginDetailsComponent*> (panel->getSection (PanelSection::pluginDetails));
    const auto press = [&row] (int slot) {
        auto& module = *row.getModule (slot);
        module.headerClicked (
            fixtures::mouseEventAt (*module.getHeader(), { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    };

    press (7);
    ASSERT_TRUE (main.getOpenModules().isExpanded (7));
    window.settle();
    for (int tick = 0; tick < 5; ++tick)
        row.timerCallback();
    ASSERT_EQ (row.getHighlightLevel(), 0.0f) << "the outline has faded to black";
    window.settle();

    // The area keeps its picture and paints again only what was marked, as the screen does.
    row.setBufferedToImage (true);
    fixtures::snapshot (main, "rack-row-panel-open");
    const auto openOutline = row.getOutline();
    ASSERT_FALSE (openOutline.isEmpty());

    press (7);
    ASSERT_FALSE (main.getOpenModules().isExpanded (7));
    EXPECT_FLOAT_EQ (row.getHighlightLevel(), 1.0f) << "the header press lights the outline again";

    const auto shown = fixtures::snapshot (main, "rack-row-panel-closed-as-shown");
    row.setBufferedToImage (false);
    const auto painted = fixtures::snapshot (main, "rack-row-panel-closed-painted-anew");

    // Every pixel of the open panel's outline shows what a whole new painting shows.
    const auto inMain = openOutline + row.getScreenPosition() - main.getScreenPosition();
    int stale = 0;
    for (int x = inMain.getX(); x < inMain.getRight(); ++x)
        for (const int y : { inMain.getY(), inMain.getBottom() - 1 })
            stale += shown.getPixelAt (x, y) != painted.getPixelAt (x, y) ? 1 : 0;
    for (int y = inMain.getY(); y < inMain.getBottom(); ++y)
        for (const int x : { inMain.getX(), inMain.getRight() - 1 })
            stale += shown.getPixelAt (x, y) != painted.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (stale, 0) << "pixels of the outline left where the open panel was, " << inMain.toString();
}

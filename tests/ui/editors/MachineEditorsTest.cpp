// The editors of the bassline, transpose and sustain machines, from the program's editor table:
// their layout at unit 25, the settings they show, what a user's choice or turn writes, and that
// building or rebuilding an editor never cuts a note the machine holds. The three editors share
// the tables.

#include "ui/editors/BasslineEditorComponent.h"
#include "ui/editors/SustainEditorComponent.h"
#include "ui/editors/TransposeEditorComponent.h"

#include "engine/ProcessValues.h"
#include "midimachines/BasslineMidiProcessor.h"
#include "midimachines/SustainMidiProcessor.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "support/MachineRunner.h"
#include "support/MessagePump.h"
#include "support/UiContextFixture.h"
#include "ui/bridge/EditorRegistry.h"
#include "ui/editors/MachinePedalComponent.h"

#include <gtest/gtest.h>

namespace
{
constexpr int editorSlot = 0;
constexpr int editorHeight = 300;
const juce::Colour editorGround { 0xff242424 };

using Pitches = std::vector<int>;

// The sustain machine is the default branch, so a kind without a case of its own would also get
// one; a new machine kind needs its own case here.
VSTHostProcessor::Ptr makeMachine (EditorKind kind)
{
    switch (kind)
    {
        case EditorKind::bassline:
            return new BasslineMidiProcessor();
        case EditorKind::transposer:
            return new TransposeMidiProcessor();
        default:
            return new SustainMidiProcessor();
    }
}

// A missing id and a component of another type both end as a null cast, and both throw here, so a
// test stops with the id in the message instead of using a null pointer. knobOf() and listOf()
// work the same way.
juce::Label& labelOf (juce::Component& editor, const juce::String& id)
{
    auto* label = dynamic_cast<juce::Label*> (fixtures::findById (editor, id));
    if (label == nullptr)
        throw std::runtime_error ("no label " + id.toStdString());
    return *label;
}

// Takes the caption a knob stands under and adds the editor's own id suffix, so tests name the
// caption once for the knob, the label and the value.
juce::Slider& knobOf (juce::Component& editor, const juce::String& caption)
{
    auto* knob =
        dynamic_cast<juce::Slider*> (fixtures::findById (editor, caption + MachineEditorComponent::knobIdSuffix));
    if (knob == nullptr)
        throw std::runtime_error ("no knob " + caption.toStdString());
    return *knob;
}

CorvList& listOf (juce::Component& editor, const juce::String& name)
{
    auto* list = dynamic_cast<CorvList*> (fixtures::findById (editor, name));
    if (list == nullptr)
        throw std::runtime_error ("no list " + name.toStdString());
    return *list;
}

// Reads the text on screen, not the machine's parameter; the tests compare the two separately to
// tell a write from a display update.
juce::String valueOf (juce::Component& editor, const juce::String& caption)
{
    return labelOf (editor, caption + MachineEditorComponent::valueIdSuffix).getText();
}
} // namespace

class MachineEditorsTest : public fixtures::UiContextFixture
{
protected:
    MachineEditorsTest()
    {
        style.setUnitSize (25);
        // The edition is shared by the whole process, and it decides ranges such as that of the
        // highest bass pitch, so it is set before any editor is built.
        ProcessValues::bassEdition = true;
    }

    // Puts back the edition that the build was compiled for, so that tests run later in the same
    // process don't inherit the bass edition.
    ~MachineEditorsTest() override { ProcessValues::bassEdition = ! PELVANORE_GUITAR_EDITION; }

    /** The editor the program's table builds for the machine in the editor slot, at its
        preferred width. */
    std::unique_ptr<ProcessorEditor> build (VSTHostProcessor::Ptr machine)
    {
        // The slot is filled first because the settings and the handlers reach the machine through
        // its slot; an editor over an empty slot would have nothing to show.
        fakes.rack.put (editorSlot, machine);
        auto editor = EditorRegistry::program().makeEditor (context, main, editorSlot, *machine);
        if (editor == nullptr)
            throw std::runtime_error ("no editor for the machine");
        // The height is passed in to get the width, and setSize() then runs the layout, so the
        // returned editor already has its controls placed.
        editor->setSize (editor->getPreferredWidth (editorHeight), editorHeight);
        return editor;
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (MachineEditorsTest, EachEditorLaysItsControlsOutInUnits)
{
    using R = juce::Rectangle<int>;
    // Sizes are units of 25 pixels cut down to whole pixels: the editors are 8, 7 and 4 units
    // wide, a pedal is 3 units square, and a knob of 1.5 units is 37.5, kept as 37.
    const struct
    {
        EditorKind kind;
        int width;
        std::vector<std::pair<juce::String, R>> controls;
    } editors[] = {
        { EditorKind::bassline,
          200,
          { { "Highest Bass Pitch", R (12, 41, 50, 25) },
            { "Highest Bass Pitch value", R (12, 66, 50, 25) },
            { "Bass Velocity Threshold", R (74, 41, 50, 25) },
            { "Bass Velocity Threshold value", R (74, 66, 50, 25) },
            { "Bass Octave Offset", R (136, 41, 50, 25) },
            { "Bass Octave Offset value", R (136, 66, 50, 25) },
            { "Highest Bass Pitch knob", R (19, 91, 37, 37) },
            { "Bass Velocity Threshold knob", R (81, 91, 37, 37) },
            { "Bass Octave Offset knob", R (142, 91, 37, 37) },
            { "Mode", R (4, 141, 192, 25) },
            { "pedal", R (112, 190, 75, 75) },
            { "Bass MIDI Channel", R (6, 182, 50, 20) },
            { "Bass MIDI Channel value", R (6, 197, 50, 25) },
            { "Bass MIDI Channel knob", R (62, 182, 37, 37) },
            { "Pedal MIDI CC", R (6, 232, 50, 20) },
            { "Pedal MIDI CC knob", R (62, 232, 37, 37) } } },
        { EditorKind::transposer,
          175,
          { { "Octaves", R (25, 37, 50, 20) },
            { "Octaves value", R (25, 49, 50, 25) },
            { "Semitones", R (100, 37, 50, 20) },
            { "Octaves knob", R (25, 77, 50, 50) },
            { "Semitones knob", R (100, 77, 50, 50) },
            { "Mode", R (4, 139, 167, 25) },
            { "Min. velocity", R (62, 172, 50, 20) },
            { "Min. velocity value", R (62, 184, 50, 25) },
            { "Min. velocity knob", R (62, 212, 50, 50) },
            { "pedal", R (100, 192, 75, 75) },
            { "MIDI CC", R (12, 184, 50, 20) },
            { "MIDI CC value", R (12, 196, 50, 25) },
            { "MIDI CC knob", R (62, 184, 37, 37) },
            { "Retrigger", R (12, 246, 50, 20) },
            { "Retrigger knob", R (62, 234, 37, 37) } } },
        { EditorKind::sustain,
          100,
          { { "Type of Sustain", R (4, 50, 92, 25) },
            { "MIDI CC knob", R (4, 83, 37, 37) },
            { "MIDI CC", R (50, 83, 50, 20) },
            { "MIDI CC value", R (50, 95, 50, 25) },
            { "pedal", R (12, 133, 75, 75) } } },
    };

    for (const auto& e : editors)
    {
        auto editor = build (makeMachine (e.kind));
        EXPECT_EQ (editor->getWidth(), e.width) << editor->getName();

        for (const auto& [id, bounds] : e.controls)
            EXPECT_TRUE (fixtures::boundsAre (*editor, id, bounds)) << editor->getName();

        fixtures::snapshotOn (*editor, editorGround, "machine-editor-" + editor->getName().toLowerCase());
    }
}

TEST_F (MachineEditorsTest, TheBasslineEditorShowsItsMachinesSettings)
{
    auto machine = makeMachine (EditorKind::bassline);
    const BasslineSettings settings (context, editorSlot);
    // build() puts the same machine in the slot again later, but the writes below go through the
    // slot and so need it there already.
    fakes.rack.put (editorSlot, machine);
    settings.write (BasslineSetting::onlyBass, 0);
    settings.write (BasslineSetting::autoMode, 1);
    settings.write (BasslineSetting::highestPitch, 28);
    settings.write (BasslineSetting::channel, 10);
    settings.write (BasslineSetting::octaveOffset, -1);

    auto editor = build (machine);
    auto& mode = listOf (*editor, "Mode");
    // Stops the test when nothing is selected, as the next line would otherwise ask the list for
    // item -1.
    ASSERT_GE (mode.getSelectedIndex(), 0);
    // Split (onlyBass 0) together with auto (autoMode 1) is the item with id 3. The id is
    // compared, not the index, because the two number the items differently.
    EXPECT_EQ (mode.getItem (mode.getSelectedIndex()).id, 3);
    EXPECT_EQ (mode.getDisplayedText(), "Bass Split, Auto");
    EXPECT_EQ (valueOf (*editor, "Highest Bass Pitch"), "E0");
    EXPECT_EQ (valueOf (*editor, "Bass MIDI Channel"), "10");
    EXPECT_EQ (knobOf (*editor, "Bass MIDI Channel").getValue(), 10.0);
    EXPECT_EQ (valueOf (*editor, "Bass Octave Offset"), "-1");
    EXPECT_EQ (valueOf (*editor, "Pedal MIDI CC"), "64");
    EXPECT_EQ (knobOf (*editor, "Highest Bass Pitch").getMinimum(), 26.0) << "the bass edition's range";
    EXPECT_EQ (knobOf (*editor, "Highest Bass Pitch").getMaximum(), 52.0);

    settings.write (BasslineSetting::highestPitch, 40);
    // The write above went to the machine and not through a control, so the editor is told to read
    // its settings again. The cast relies on the program's table building this class for the
    // bassline kind.
    static_cast<BasslineEditorComponent&> (*editor).refresh();
    EXPECT_EQ (valueOf (*editor, "Highest Bass Pitch"), "E1");

    // The octave is the pitch divided by 12, less 2, and the remainder picks the note: 60 is 5 *
    // 12 + 0, so C3, and 127 is 10 * 12 + 7, so G8. Pitches outside 0 to 127 give an empty name.
    const std::pair<int, const char*> names[] = { { 60, "C3" },  { 28, "E0" }, { 0, "C-2" },
                                                  { 127, "G8" }, { 130, "" },  { -1, "" } };
    for (const auto& [pitch, name] : names)
        EXPECT_EQ (BasslineEditorComponent::noteName (pitch), name) << pitch;
}

TEST_F (MachineEditorsTest, TheTransposeEditorShowsTheShiftAndOnlyTheCurrentModesControls)
{
    auto machine = makeMachine (EditorKind::transposer);
    const TransposeSettings settings (context, editorSlot);
    fakes.rack.put (editorSlot, machine);
    settings.write (TransposeSetting::octaves, 1);
    settings.write (TransposeSetting::semitones, -5);
    settings.write (TransposeSetting::pedalController, 64);
    settings.write (TransposeSetting::minVelocity, 30);

    // Both a pedal controller (64) and a minimum velocity (30) have been written by now, and the
    // list must still settle on one mode, the pedal's.
    auto editor = build (machine);
    EXPECT_EQ (valueOf (*editor, "Octaves"), "+1");
    EXPECT_EQ (valueOf (*editor, "Semitones"), "-5");
    EXPECT_EQ (listOf (*editor, "Mode").getDisplayedText(), "On pedal");

    // Each control listed belongs to exactly one of the two modes, so the same table serves for
    // both checks with the flag inverted. Octaves and Semitones are left out, as they belong to
    // neither group.
    const struct
    {
        const char* id;
        bool pedalMode;
    } controls[] = { { "MIDI CC knob", true },   { "MIDI CC value", true },       { "MIDI CC", true },
                     { "Retrigger", true },      { "Retrigger knob", true },      { "pedal", true },
                     { "Min. velocity", false }, { "Min. velocity knob", false }, { "Min. velocity value", false } };

    for (const auto& c : controls)
        EXPECT_EQ (fixtures::findById (*editor, c.id)->isVisible(), c.pedalMode) << c.id << " in pedal mode";

    // "On high velocity" starts that mode at 64 and swaps the controls.
    listOf (*editor, "Mode").setSelectedIndex (1, true);
    // Choosing the velocity mode clears the controller from 64 to 0 and replaces the earlier
    // minimum velocity of 30, so the two conditions are not left set together.
    EXPECT_EQ (settings.read (TransposeSetting::pedalController), 0);
    EXPECT_EQ (settings.read (TransposeSetting::minVelocity), 64);
    for (const auto& c : controls)
        EXPECT_EQ (fixtures::findById (*editor, c.id)->isVisible(), ! c.pedalMode) << c.id << " in velocity mode";
    EXPECT_EQ (valueOf (*editor, "Min. velocity"), "64");

    // Octaves is changed behind the editor's back; the choice of mode on the next line then shows
    // all settings again, which is how the label gets from "+1" to "0" without a call to
    // refresh().
    settings.write (TransposeSetting::octaves, 0);
    listOf (*editor, "Mode").setSelectedIndex (0, true);
    EXPECT_EQ (valueOf (*editor, "Octaves"), "0");
    EXPECT_EQ (settings.read (TransposeSetting::minVelocity), 0) << "\"Always transpose\" clears both";
}

TEST_F (MachineEditorsTest, TheSustainEditorNamesTheInstrumentAndShowsItsController)
{
    auto editor = build (makeMachine (EditorKind::sustain));
    auto& types = listOf (*editor, "Type of Sustain");
    // The count is asserted first because the lines below read item 1. Ids run one ahead of
    // indexes here: item 1 has id 2, and the machine's own type 1 is the first item.
    ASSERT_EQ (types.getNumItems(), 3);
    EXPECT_EQ (types.getItem (1).name, "Hold instrument, switch to Bass");
    EXPECT_EQ (types.getItem (1).id, 2);
    EXPECT_EQ (types.getDisplayedText(), "Piano sustain") << "the machine's own type, 1";
    EXPECT_EQ (valueOf (*editor, "MIDI CC"), "64");
    EXPECT_EQ (knobOf (*editor, "MIDI CC").getValue(), 64.0);
}

TEST_F (MachineEditorsTest, AUsersChangeWritesTheMachineAndShowsIt)
{
    // Each row acts on a control as a user would, then checks both the machine's parameter and the
    // text shown. Knob changes are sent synchronously, so the handler has finished before the
    // check and no messages need pumping.
    const struct
    {
        const char* what;
        EditorKind kind;
        std::function<void (juce::Component&)> act;
        std::function<void (VSTHostProcessor&, juce::Component&)> check;
    } changes[] = {
        { "bassline: \"Bass Only, Manual/Pedal\"", EditorKind::bassline,
          [] (juce::Component& e) { listOf (e, "Mode").setSelectedIndex (1, true); },
          [] (VSTHostProcessor& m, juce::Component& e) {
              EXPECT_EQ (m.getParameter (BasslineMidiProcessor::onlyBassParameter), 1.0);
              EXPECT_EQ (m.getParameter (BasslineMidiProcessor::autoBassParameter), 0.0);
              EXPECT_EQ (listOf (e, "Mode").getDisplayedText(), "Bass Only, Manual/Pedal");
          } },
        { "bassline: the channel knob", EditorKind::bassline,
          [] (juce::Component& e) { knobOf (e, "Bass MIDI Channel").setValue (12.4, juce::sendNotificationSync); },
          [] (VSTHostProcessor& m, juce::Component& e) {
              // Parameters are fractions from 0 to 1. The knob's 12.4 ends as channel 12, stored
              // as 12 / 16 = 0.75, and the label shows the whole number too.
              EXPECT_DOUBLE_EQ (m.getParameter (BasslineMidiProcessor::channelParameter), 12 / 16.0);
              EXPECT_EQ (valueOf (e, "Bass MIDI Channel"), "12");
          } },
        { "bassline: the octave knob", EditorKind::bassline,
          [] (juce::Component& e) { knobOf (e, "Bass Octave Offset").setValue (-2, juce::sendNotificationSync); },
          [] (VSTHostProcessor& m, juce::Component& e) {
              // An offset of -2 is the bottom of the parameter's range, so it is stored as 0.0 and
              // not as a negative number.
              EXPECT_EQ (m.getParameter (BasslineMidiProcessor::octaveParameter), 0.0);
              EXPECT_EQ (valueOf (e, "Bass Octave Offset"), "-2");
          } },
        { "transpose: Retrigger at 1, the rest not shown again", EditorKind::transposer,
          [] (juce::Component& e) {
              auto& editor = static_cast<TransposeEditorComponent&> (e);
              // Set directly on the machine, so the editor has not shown it. The Octaves label
              // still reading "0" afterwards proves that Retrigger's handler writes its own value
              // without refreshing the other controls.
              editor.getProcessor()->setParameter (TransposeMidiProcessor::octavesParameter, 1.0); // unseen
              knobOf (e, "Retrigger").setValue (1, juce::sendNotificationSync);
          },
          [] (VSTHostProcessor& m, juce::Component& e) {
              EXPECT_EQ (m.getParameter (TransposeMidiProcessor::retriggerParameter), 1.0);
              EXPECT_EQ (valueOf (e, "Octaves"), "0") << "no refresh";
          } },
        { "transpose: the semitones knob", EditorKind::transposer,
          [] (juce::Component& e) { knobOf (e, "Semitones").setValue (7, juce::sendNotificationSync); },
          [] (VSTHostProcessor& m, juce::Component& e) {
              // No shift sits at 0.5 and a semitone is 1/24, so +7 is stored as 7 / 24 + 0.5,
              // about 0.79.
              EXPECT_DOUBLE_EQ (m.getParameter (TransposeMidiProcessor::semitonesParameter), 7 / 24.0 + 0.5);
              EXPECT_EQ (valueOf (e, "Semitones"), "+7");
          } },
        { "sustain: the knob at 66", EditorKind::sustain,
          [] (juce::Component& e) { knobOf (e, "MIDI CC").setValue (66, juce::sendNotificationSync); },
          [] (VSTHostProcessor& m, juce::Component& e) {
              // The sustain controller is scaled by 128, so 66 becomes 0.515625; the highest bass
              // pitch, by contrast, is scaled by 127.
              EXPECT_DOUBLE_EQ (m.getParameter (SustainMidiProcessor::controllerParameter), 66 / 128.0);
              EXPECT_EQ (valueOf (e, "MIDI CC"), "66");
          } },
        { "sustain: \"Forward CC64 to instrument\"", EditorKind::sustain,
          [] (juce::Component& e) { listOf (e, "Type of Sustain").setSelectedIndex (2, true); },
          [] (VSTHostProcessor& m, juce::Component&) {
              EXPECT_EQ (static_cast<SustainMidiProcessor&> (m).getSustainType(),
                         SustainMidiProcessor::SustainType::forwardController);
          } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        // A new machine and editor for each row, so that one change cannot alter the starting
        // state of the next.
        auto machine = makeMachine (c.kind);
        auto editor = build (machine);
        c.act (*editor);
        c.check (*machine, *editor);
    }
}

TEST_F (MachineEditorsTest, BuildingAndRebuildingAnEditorKeepsTheNotesTheMachineHolds)
{
    fixtures::MachineRunner<BasslineMidiProcessor> bassline;
    fixtures::MachineRunner<TransposeMidiProcessor> transposer;
    fixtures::MachineRunner<SustainMidiProcessor> sustain;
    // 0.75 stands for one octave up, which is why note 40 comes out as 52 below.
    transposer.machine->setParameter (TransposeMidiProcessor::octavesParameter, 0.75);
    // Values the knobs cannot show: a knob moved into its range must not write it back.
    bassline.machine->setParameter (BasslineMidiProcessor::velocityThresholdParameter, 0.0);
    // This is pitch 60, while the knob stops at 52 in the bass edition. If building the editor
    // wrote the knob's limited value back, the state compared at the end would differ.
    bassline.machine->setParameter (BasslineMidiProcessor::highestPitchParameter, 60 / 127.0);

    const struct
    {
        const char* what;
        VSTHostProcessor::Ptr machine;
        // Runs one more block and returns the pitches still sounding. The bassline machine keeps
        // its note through an empty block, while the other two are sent theirs again.
        std::function<Pitches()> hold;
    } machines[] = {
        { "bassline", bassline.machine, [&] { return bassline.block ({}); } },
        { "transposer", transposer.machine, [&] { return transposer.block ({ fixtures::note (1, 40, 2) }); } },
        { "sustain", sustain.machine, [&] { return sustain.block ({ fixtures::note (1, 40, 2) }); } },
    };

    // The notes are started before any editor exists, so whatever cuts them later must come from
    // building, showing or destroying one.
    ASSERT_EQ (bassline.block ({ fixtures::note (1, 33, 1, 60.0f) }), Pitches { 33 });
    ASSERT_EQ (transposer.block ({ fixtures::note (1, 40, 1) }), Pitches { 52 });
    ASSERT_EQ (sustain.block ({ fixtures::note (1, 40, 1) }), Pitches { 40 });

    for (const auto& m : machines)
    {
        SCOPED_TRACE (m.what);
        const auto held = m.hold();
        // Without this check, a machine that had already lost its note would pass by comparing
        // empty with empty.
        ASSERT_FALSE (held.empty());
        juce::MemoryBlock before;
        m.machine->getState (before);

        // The second pass builds on a machine whose first editor has just been destroyed, so its
        // hold() would also show a note cut by that destruction.
        for (int rebuild = 0; rebuild < 2; ++rebuild)
        {
            auto editor = build (m.machine);
            fixtures::pumpMessagesFor (20); // any asynchronous notification would arrive now
            EXPECT_EQ (m.hold(), held) << "build " << rebuild;
        }

        juce::MemoryBlock after;
        // The state is compared as well as the notes, because a setting written back may leave the
        // notes that are sounding untouched.
        m.machine->getState (after);
        EXPECT_EQ (after, before) << "showing the settings wrote none";
    }
}

TEST_F (MachineEditorsTest, WithTheSlotEmptiedTheHandlersDoNothing)
{
    for (auto kind : { EditorKind::bassline, EditorKind::transposer, EditorKind::sustain })
    {
        auto machine = makeMachine (kind);
        auto editor = build (machine);
        juce::MemoryBlock before;
        machine->getState (before);
        // The editor stays open while its slot is emptied. The local machine pointer keeps the
        // machine alive, so its state can still be read afterwards.
        fakes.rack.put (editorSlot, nullptr);

        auto* list = dynamic_cast<CorvList*> (
            fixtures::findById (*editor, kind == EditorKind::sustain ? "Type of Sustain" : "Mode"));
        ASSERT_NE (list, nullptr);
        // The list and a knob are both moved, since each has its own handler that has to cope with
        // the empty slot.
        list->setSelectedIndex (1, true);
        knobOf (*editor, kind == EditorKind::bassline ? "Pedal MIDI CC" : "MIDI CC")
            .setValue (3, juce::sendNotificationSync);
        // Painting is exercised too: the editor must still draw, pedal included where it has one,
        // with no machine in the slot.
        fixtures::snapshotOn (*editor, editorGround, "machine-editor-emptied-" + editor->getName().toLowerCase());

        juce::MemoryBlock after;
        machine->getState (after);
        // An equal state means that neither handler reached the machine through a pointer kept
        // from before the slot was emptied.
        EXPECT_EQ (after, before) << editor->getName();
    }
}

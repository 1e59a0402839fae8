// The reverb editor: its places and picture at the unit size, the program its room size shows,
// "Generate" and a released knob putting a new reverb into the slot that the editor, its grid and
// the main window follow at once, a file reverb's single knob, and the table row that builds it.

#include "ui/editors/ReverbEditorComponent.h"

#include "effects/convolution/ReverbEffect.h"
#include "support/ImpulseEditorFixtures.h"
#include "ui/bridge/ReverbSlot.h"
#include "ui/editors/ModuleEditorFactory.h"
#include "ui/editors/ParameterSlider.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/SunkenPanel.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

constexpr int reverbSlot = 13;
// A mask of the variation's bits: shifting 1 up by n and taking 1 away leaves n ones. The cast
// comes first so that the shift is done in 64 bits.
constexpr uint64_t lowBits = ((uint64_t) 1 << ReverbEffect::variationBits) - 1;

/** An id with the three setting bytes and a variation. */
uint64_t idOf (int roomSize, int damping, int reflections, uint64_t variation = 0x12345)
{
    // Room size 38, damping 50 and reflections 33 give the top bytes 0x26, 0x32 and 0x21. Each
    // setting must fit a byte, because a damping of 256 would change the room size's byte. The
    // mask keeps a large variation out of the settings.
    return ((uint64_t) roomSize << 56) | ((uint64_t) damping << 48) | ((uint64_t) reflections << 40)
           | (variation & lowBits);
}

// Works on one slot whose module the editor itself replaces. Tests therefore ask for the slot's
// reverb and for the knobs again after each rebuild instead of keeping what they had.
class ReverbEditorTest : public fixtures::UiContextFixture
{
protected:
    // Returns a reference that stays valid for the whole test, even once the editor has put
    // another reverb into the slot.
    ReverbEffect& putReverb (uint64_t id, float mix = 0.3f)
    {
        auto* reverb = new ReverbEffect (id, mix, 44100, 512);
        fakes.rack.put (reverbSlot, reverb);
        // Holding the old reverb does more than keep it readable: its address can't be given to
        // the new one, so comparing the two pointers really tells them apart.
        kept.emplace_back (reverb);
        return *reverb;
    }

    // Null when the slot is empty or holds something other than a reverb.
    ReverbEffect* slotReverb() { return dynamic_cast<ReverbEffect*> (fakes.rack.getModule (reverbSlot).get()); }

    // Looks the knob up in the current grid, which must exist. The cast is to a reference, so a
    // widget of another type throws instead of giving null. A rebuild replaces the grid, so a knob
    // fetched earlier must not be used after it.
    static ParameterSlider& knob (ReverbEditorComponent& editor, int section, int widget)
    {
        return dynamic_cast<ParameterSlider&> (editor.getViewport()->getSection (section).getWidget (widget));
    }

    fixtures::RecordingMainWindow main { style };
    std::vector<VSTHostProcessor::Ptr> kept; // every module put, alive after its replacement
};
} // namespace

TEST_F (ReverbEditorTest, AtUnitTwentyFiveAndFourHundredWideEverythingHasItsPlace)
{
    putReverb (idOf (38, 50, 33));
    ReverbEditorComponent editor (context, main, reverbSlot);
    editor.setSize (400, 300);

    ASSERT_NE (editor.getViewport(), nullptr);
    // The width is 400 less a margin of 4 on each side.
    EXPECT_EQ (editor.getViewport()->getBounds(), Rect (4, 62, 392, 100));
    // Three units wide and one high, ending at 321 + 75 = 396, the same right margin as the
    // grid's.
    EXPECT_EQ (editor.getGenerateButton()->getBounds(), Rect (321, 175, 75, 25));
    EXPECT_EQ (editor.getGenerateButton()->getButtonText(), "Generate");
    EXPECT_EQ (editor.getGenerateButton()->getTooltip(), "Generate a new Reverb with the same settings");
    EXPECT_EQ (editor.getPreferredWidth (300), 348);
    // A much greater height gives the same answer, so the width doesn't follow the height.
    EXPECT_EQ (editor.getPreferredWidth (1000), 348);
    EXPECT_EQ (editor.getName(), "Reverb");
    ASSERT_TRUE (editor.getPicture().isValid());

    // Drawn over black, so that any place the editor leaves undrawn can be recognised by that
    // colour.
    const auto picture = fixtures::snapshotOn (editor, juce::Colours::black, "reverb-editor-400x300");

    // The sunken panel shows only along the picture's edge: its left column and its top line.
    EXPECT_TRUE (fixtures::areaIs (picture, { 4, 226, 1, 48 }, juce::Colour (sunkenPanelColour)));
    // The panel starts at 4 and is 392 wide, so its last column is 395.
    EXPECT_TRUE (fixtures::areaIs (picture, { 395, 226, 1, 48 }, juce::Colour (sunkenPanelColour)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 4, 200, 392, 1 }, juce::Colour (sunkenPanelTopLineColour)));

    // The picture fills (5, 201, 390, 73): its dark ground everywhere the envelope's line is not.
    const Rect pictureArea (5, 226, 390, 48);
    // The area starts at 226, one unit below the picture's top, to leave out the title. Half of
    // its pixels, 9360, is a loose bound that leaves room for the envelope's line whatever its
    // shape.
    EXPECT_GT (fixtures::countPixels (picture, pictureArea, juce::Colour (0xff262626)), 390 * 48 / 2);
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 275, 400, 25 }, juce::Colours::black)) << "nothing below the panel";

    // The title in grey, centred in the picture's top unit: about its middle, not at its ends.
    const juce::Colour grey (ReverbEditorComponent::titleColour);
    // Counts the pixels within 24 of the title's grey by taking those further off from the whole
    // area. The tolerance lets in the softened edges of drawn text.
    const auto nearGrey = [&] (Rect area) {
        return area.getWidth() * area.getHeight() - fixtures::countPixelsOtherThan (picture, area, grey, 24);
    };
    EXPECT_GT (nearGrey ({ 150, 202, 100, 20 }), 20);
    EXPECT_EQ (nearGrey ({ 300, 202, 90, 20 }), 0);
}

TEST_F (ReverbEditorTest, TheRoomSizeSelectsItsProgram)
{
    struct Case
    {
        int roomSize;
        int program;
    };

    // The rows stand on both sides of each border: 12 and 13, 37 and 38, 62 and 63, 87 and 88. The
    // value 255 is the largest a setting's byte can hold and still gives the last program.
    for (const auto& c : { Case { 38, 2 }, Case { 12, 0 }, Case { 13, 1 }, Case { 37, 1 }, Case { 62, 2 },
                           Case { 63, 3 }, Case { 87, 3 }, Case { 88, 4 }, Case { 100, 4 }, Case { 255, 4 } })
        EXPECT_EQ (ReverbSlot::programForRoomSize (c.roomSize), c.program) << c.roomSize;

    putReverb (idOf (38, 50, 33));
    ReverbEditorComponent editor (context, main, reverbSlot);
    ASSERT_NE (editor.getProgramList(), nullptr);
    // Room size 38 is the lowest that gives program 2, and the editor marks that row as selected.
    EXPECT_EQ (editor.getProgramList()->getSelectedIndex(), 2);
}

TEST_F (ReverbEditorTest, GenerateKeepsTheSettingsAndTheMixAndChangesOnlyTheVariation)
{
    const auto id = idOf (20, 70, 40);
    auto& old = putReverb (id, 0.3f);
    ReverbEditorComponent editor (context, main, reverbSlot);
    editor.setSize (400, 300);
    // Kept for its address alone. The rebuild replaces the grid, so this pointer may be compared
    // but not followed.
    const auto* oldGrid = editor.getViewport();
    const auto oldPicture = editor.getPicture();

    editor.getGenerateButton()->triggerClick();
    // A triggered click is posted as a message, so nothing has happened until the queue is
    // delivered.
    fixtures::deliverQueuedMessages();

    auto* reverb = slotReverb();
    ASSERT_NE (reverb, nullptr);
    ASSERT_NE (reverb, &old);
    // Clearing the variation's bits on both sides compares everything above them at once.
    EXPECT_EQ (reverb->getReverbId() & ~lowBits, id & ~lowBits) << "room size, damping and reflections kept";
    EXPECT_NE (reverb->getReverbId() & lowBits, id & lowBits);
    // With the requested id equal to the playing one, no further rebuild is waiting.
    EXPECT_EQ (reverb->getPendingId(), reverb->getReverbId());
    EXPECT_FLOAT_EQ (reverb->getMix(), 0.3f);
    EXPECT_EQ (fakes.rack.replacements, 1);
    EXPECT_EQ (main.refreshes, 1) << "the control panel follows the new module";

    // The editor and its grid follow the new reverb: a knob writes the new module, not the old.
    EXPECT_EQ (editor.getProcessor(), reverb);
    ASSERT_NE (editor.getViewport(), nullptr);
    EXPECT_NE (editor.getViewport(), oldGrid);
    EXPECT_EQ (editor.getViewport()->getProcessor(), reverb);
    EXPECT_EQ (editor.getViewport()->getBounds(), Rect (4, 62, 392, 100));
    EXPECT_NE (editor.getPicture().getPixelAt (100, 60), juce::Colour()) << "a picture";

    // The notification is synchronous, so the new setting has been requested when the call
    // returns. A knob value of 0.8 stands for a setting of 80.
    knob (editor, 0, 0).getKnob().setValue (0.8, juce::sendNotificationSync);
    EXPECT_EQ (ReverbEffect::settingOf (reverb->getPendingId(), ReverbEffect::roomSize), 80);
    EXPECT_EQ (ReverbEffect::settingOf (old.getPendingId(), ReverbEffect::roomSize), 20) << "the old one untouched";

    fixtures::snapshotOn (editor, juce::Colours::black, "reverb-editor-generated");
}

TEST_F (ReverbEditorTest, AReleasedKnobRebuildsTheReverbForItsSettingsNeverWhileTheMouseIsDown)
{
    // The mix differs from the fixture's default of 0.3, so a rebuild that fell back to a fixed
    // mix would show.
    auto& old = putReverb (idOf (20, 70, 40), 0.6f);
    ReverbEditorComponent editor (context, main, reverbSlot);
    editor.setSize (400, 300);

    // The argument tells whether the mouse is down. Here it is up, but the requested id still
    // equals the playing one, so there is nothing to apply.
    editor.applyPendingResponse (false);
    EXPECT_EQ (slotReverb(), &old) << "nothing asked";
    editor.update();
    EXPECT_FALSE (editor.isWaitingToRebuild()) << "no timer while nothing waits";

    knob (editor, 0, 0).getKnob().setValue (0.8, juce::sendNotificationSync);
    editor.update();
    EXPECT_TRUE (editor.isWaitingToRebuild()) << "the timer looks for the mouse's release";
    // A turned knob changes only the requested id. Its difference from the playing id is what
    // marks a rebuild as due, and it survives until the mouse is released.
    const auto requested = old.getPendingId();
    ASSERT_NE (requested, old.getReverbId());
    EXPECT_EQ (knob (editor, 0, 0).getValueLabel().getText(), "20") << "the playing setting until the rebuild";

    editor.applyPendingResponse (true);
    EXPECT_EQ (slotReverb(), &old) << "not under the user's hand";
    EXPECT_EQ (fakes.rack.replacements, 0);

    editor.applyPendingResponse (false);
    auto* reverb = slotReverb();
    ASSERT_NE (reverb, &old);
    EXPECT_EQ (reverb->getReverbId(), requested);
    EXPECT_EQ (reverb->getPendingId(), requested);
    EXPECT_FLOAT_EQ (reverb->getMix(), 0.6f);
    EXPECT_EQ (editor.getViewport()->getProcessor(), reverb) << "the grid is new";
    EXPECT_EQ (knob (editor, 0, 0).getValueLabel().getText(), "80");
    // Room size 80 lies between 63 and 87, so the selected program moves from 1 to 3.
    EXPECT_EQ (editor.getProgramList()->getSelectedIndex(), 3);
    EXPECT_FALSE (editor.isWaitingToRebuild()) << "the timer stops with the rebuild";

    // The new reverb plays what it was asked for, so a second call finds no difference and leaves
    // the slot alone.
    editor.applyPendingResponse (false);
    EXPECT_EQ (fakes.rack.replacements, 1) << "once";
}

TEST_F (ReverbEditorTest, AFileReverbShowsOneDryWetKnobAndGenerateMakesASynthesisedOne)
{
    const auto file = fakes.getUserFolder ("Reverbs").getChildFile ("Hall.wav");
    // The file has to exist before the effect is made from it. Two single peaks in 4410 samples
    // are enough to give a response.
    ASSERT_TRUE (fixtures::writeResponseFile (file, fixtures::sparseResponse (4410, { { 0, 1.0f }, { 2000, 0.5f } })));

    auto* fileReverb = new ReverbEffect (file, true, 44100, 512);
    fakes.rack.put (reverbSlot, fileReverb);
    kept.emplace_back (fileReverb);
    ReverbEditorComponent editor (context, main, reverbSlot);
    editor.setSize (400, 300);

    EXPECT_EQ (editor.getName(), "Hall");
    EXPECT_EQ (editor.getProgramList(), nullptr);
    ASSERT_EQ (editor.getViewport()->getNumSections(), 1);
    ASSERT_EQ (editor.getViewport()->getSection (0).getNumWidgets(), 1);
    EXPECT_EQ (knob (editor, 0, 0).getNameLabel().getText(), "Dry / Wet");
    fixtures::snapshotOn (editor, juce::Colours::black, "reverb-editor-file");

    // The value 0x42 leaves the three setting bytes at zero. The new reverb must take the id as
    // given and drop the file.
    editor.rebuildReverb (0x42);
    auto* reverb = slotReverb();
    ASSERT_NE (reverb, fileReverb);
    EXPECT_EQ (reverb->getReverbId(), 0x42u) << "the file reverb's requested id has no settings";
    EXPECT_TRUE (reverb->getFilePath().isEmpty());
}

TEST_F (ReverbEditorTest, WithoutAReverbNothingIsRebuilt)
{
    // The kind says reverb but the object is not a ReverbEffect, so the editor has to test the
    // module's real type before it rebuilds or draws anything.
    fakes.rack.put (reverbSlot, new fixtures::NamedModule ("Other", EditorKind::reverb));
    ReverbEditorComponent editor (context, main, reverbSlot);
    editor.setSize (400, 300);

    editor.getGenerateButton()->triggerClick();
    fixtures::deliverQueuedMessages();
    editor.applyPendingResponse (false);
    EXPECT_EQ (fakes.rack.replacements, 0);
    EXPECT_FALSE (editor.getPicture().isValid());
    EXPECT_EQ (editor.getName(), "Other");
}

TEST_F (ReverbEditorTest, TheTableBuildsTheReverbEditorForCodeSeven)
{
    putReverb (ReverbEffect::defaultReverbId);
    // The temporary editor lives to the end of the expression that casts it, so the cast result is
    // only compared with null and not kept.
    EXPECT_NE (dynamic_cast<ReverbEditorComponent*> (makeModuleEditor (context, main, reverbSlot).get()), nullptr);
}

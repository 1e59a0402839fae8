// The cabinet editor without its search: the places of its views and buttons at the unit size, a
// view's picture, title and frame, "Random" putting new cabinets into the slot that the editor
// follows while the reference stays, "Set Reference" and the identities it takes, the editor of
// an empty slot, what a search may install and how long it runs, and the table row that builds
// it. The search ("Similar") is tested with its thread in CabinetSearchTest.

#include "ui/editors/ImpulseEditorComponent.h"

#include "rack/settings/SettingsKeys.h"
#include "support/ImpulseEditorFixtures.h"
#include "ui/bridge/CabinetSlot.h"
#include "ui/editors/CabinetComponent.h"
#include "ui/editors/ModuleEditorFactory.h"
#include "ui/toolkit/CorvButton.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Exercises the cabinet editor on a fake rack whose slot is filled, where a test needs a module,
// before the editor is built, because the editor takes its name and reference from the module it
// finds there. Button clicks and generateCabinet() then act on the slot; the rack counts the
// replacements and the recording main window the refreshes, and the tests compare those counts
// with what the editor shows. The rules for installing a found cabinet and for the search time are
// checked on CabinetSlot directly, without an editor.
class ImpulseEditorTest : public fixtures::CabinetEditorFixture
{
};
} // namespace

TEST_F (ImpulseEditorTest, AtUnitTwentyFiveAndItsOwnWidthTheViewsAndButtonsHaveTheirPlaces)
{
    putCabinet (firstCabinet);
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    EXPECT_EQ (editor.getPreferredWidth (300), 150);
    editor.setSize (editor.getPreferredWidth (300), 300);

    // The column is 150 - 2 * 10 = 130 wide, shared by two buttons of 65. Each view ends 4 above
    // its buttons: 45 + 78 + 4 = 127 and 168 + 78 + 4 = 250.
    EXPECT_EQ (editor.getCurrentView()->getBounds(), Rect (10, 45, 130, 78));
    EXPECT_EQ (editor.getRandomButton()->getBounds(), Rect (10, 127, 65, 25));
    EXPECT_EQ (editor.getSimilarButton()->getBounds(), Rect (75, 127, 65, 25));
    EXPECT_EQ (editor.getReferenceView()->getBounds(), Rect (10, 168, 130, 78));
    EXPECT_EQ (editor.getSetReferenceButton()->getBounds(), Rect (10, 250, 130, 25));

    struct Text
    {
        CorvButton* button;
        const char* text;
        const char* tooltip;
    };

    for (const auto& t :
         { Text { editor.getRandomButton(), "Random", "Generate a new Cabinet randomly" },
           Text { editor.getSimilarButton(), "Similar",
                  "Generate new Cabinet, that is somewhat similar to the reference cabinet" },
           Text { editor.getSetReferenceButton(), "Set Reference",
                  "When you find a cabinet you like, set it as new reference and generate similar ones." } })
    {
        EXPECT_EQ (t.button->getButtonText(), t.text);
        EXPECT_EQ (t.button->getTooltip(), t.tooltip);
    }

    EXPECT_EQ (editor.getName(), "Cabinet 1");
    // Nobody has pressed "Set Reference" yet: the cabinet found in the slot is the first
    // reference.
    EXPECT_EQ (editor.getReferenceIdentity(), juce::String (firstCabinet));
    EXPECT_EQ (editor.getCurrentView()->getTitle(), "Current");
    EXPECT_EQ (editor.getReferenceView()->getTitle(), "Reference");
    fixtures::snapshotOn (editor, juce::Colours::black, "cabinet-editor-150x300");
}

TEST_F (ImpulseEditorTest, AViewDrawsThePictureBelowItsMarginTheTitleAndTheFrame)
{
    CabinetComponent view (style, "Current");
    view.setSize (130, 78);

    // A picture of one colour, so that its place shows exactly.
    juce::Image plain (juce::Image::ARGB, 128, 128, true);
    // Blue differs from the red ground of the snapshot below, so any pixel the view leaves
    // unpainted stands out as red.
    plain.clear (plain.getBounds(), juce::Colours::blue);
    view.setPicture (plain);

    const auto picture = fixtures::snapshotOn (view, juce::Colours::red, "cabinet-view-130x78");
    const juce::Colour frame (CabinetComponent::frameColour);

    // The frame, 2 pixels thick all round.
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 130, 2 }, frame));
    // The far strips start at the size less the thickness: 78 - 2 = 76 here and 130 - 2 = 128 for
    // the right side.
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 76, 130, 2 }, frame));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 2, 78 }, frame));
    EXPECT_TRUE (fixtures::areaIs (picture, { 128, 0, 2, 78 }, frame));

    // The picture in (0, 2, 130, 76): inside the frame, below the title box, all blue.
    EXPECT_TRUE (fixtures::areaIs (picture, { 2, 22, 126, 54 }, juce::Colours::blue));
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 130, 78 }, juce::Colours::red), 0) << "nothing uncovered";

    // The title in light grey inside (11, 0, 108, 22) and nowhere else.
    const juce::Colour title (CabinetComponent::titleColour);
    // Counts the pixels close to the title colour as the area less those that differ from it. The
    // tolerance of 40 lets in some of the smoothed edges of the letters. In the title box of 108 *
    // 22 = 2376 pixels, for example, 2300 differing ones would leave 76.
    const auto nearTitle = [&] (Rect area) {
        return area.getWidth() * area.getHeight() - fixtures::countPixelsOtherThan (picture, area, title, 40);
    };
    EXPECT_GT (nearTitle ({ 11, 0, 108, 22 }), 20);
    EXPECT_EQ (nearTitle ({ 0, 22, 130, 56 }), 0);
    EXPECT_EQ (nearTitle ({ 0, 0, 11, 22 }), 0);
    // Starts as true, so that the false expected below must come from the view. A view that takes
    // no clicks lets them through to the component behind it.
    bool clicks = true, childClicks = false;
    view.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

TEST_F (ImpulseEditorTest, RandomMakesNewCustomCabinetsWhileTheReferenceStays)
{
    auto& loaded = putCabinet (firstCabinet);
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    editor.setSize (150, 300);
    // A juce::Image shares its pixels when it is copied plainly, so the comparison needs a deep
    // copy that later drawing cannot change.
    const auto referencePicture = editor.getReferenceView()->getPicture().createCopy();
    ASSERT_TRUE (referencePicture.isValid());

    click (editor.getRandomButton());
    // Without this reference the second click could delete the first cabinet, leaving the pointer
    // below dangling while its id and name are still to be read.
    const VSTHostProcessor::Ptr firstHeld = fakes.rack.getModule (cabinetSlot); // kept past its replacement
    auto* first = slotCabinet();
    ASSERT_NE (first, &loaded);
    const auto firstId = first->getCabinetId();

    click (editor.getRandomButton());
    auto* second = slotCabinet();
    ASSERT_NE (second, first);

    EXPECT_GT (firstId, 0);
    EXPECT_GT (second->getCabinetId(), 0);
    EXPECT_NE (firstId, second->getCabinetId());
    EXPECT_EQ (first->getName(), "Custom Cabinet");
    EXPECT_EQ (second->getName(), "Custom Cabinet");
    EXPECT_EQ (editor.getName(), "Custom Cabinet");
    EXPECT_EQ (editor.getProcessor(), second) << "the editor follows the module it put into the slot";
    // One replacement and one refresh per click; the cabinet put in by the test itself is not
    // counted.
    EXPECT_EQ (fakes.rack.replacements, 2);
    EXPECT_EQ (main.refreshes, 2);

    EXPECT_EQ (editor.getReferenceIdentity(), juce::String (firstCabinet));
    auto& shown = editor.getReferenceView()->getPicture();
    ASSERT_EQ (shown.getBounds(), referencePicture.getBounds());
    // Samples a grid of every seventh pixel and stops at the first difference. The bounds were
    // compared before, so both pictures have each position.
    for (int y = 0; y < shown.getHeight(); y += 7)
        for (int x = 0; x < shown.getWidth(); x += 7)
            ASSERT_EQ (shown.getPixelAt (x, y), referencePicture.getPixelAt (x, y)) << x << ", " << y;

    fixtures::snapshotOn (editor, juce::Colours::black, "cabinet-editor-after-random");
}

TEST_F (ImpulseEditorTest, SetReferenceTakesTheCurrentCabinetsIdentityAndPicture)
{
    putCabinet (firstCabinet);
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    editor.setSize (150, 300);

    // A chosen id instead of a random one, so that the identity expected below is known: the
    // number as decimal text.
    editor.generateCabinet (123456789);
    click (editor.getSetReferenceButton());
    EXPECT_EQ (editor.getReferenceIdentity(), "123456789");

    const auto& current = editor.getCurrentView()->getPicture();
    const auto& reference = editor.getReferenceView()->getPicture();
    ASSERT_TRUE (reference.isValid());
    // Compares the addresses of the pixels, not their colours. With shared pixels, drawing the
    // next current cabinet could change the reference too.
    EXPECT_NE (reference.getPixelData(), current.getPixelData()) << "a copy";
    for (int y = 0; y < current.getHeight(); y += 5)
        EXPECT_EQ (reference.getPixelAt (64, y), current.getPixelAt (64, y));
}

TEST_F (ImpulseEditorTest, AFileCabinetsIdentityIsItsPath)
{
    const auto file = fakes.getUserFolder ("Cabinets").getChildFile ("Open Back.wav");
    // The file has to exist before the effect below is built from it.
    ASSERT_TRUE (fixtures::writeResponseFile (file, fixtures::sparseResponse (512, { { 0, 1.0f }, { 3, -0.5f } })));

    fakes.rack.put (cabinetSlot, new ConvolverEffect (ConvolverEffect::cabinetKind, file, false, 44100, 512));
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    EXPECT_EQ (editor.getCabinetIdentity(), file.getFullPathName());
    EXPECT_EQ (editor.getReferenceIdentity(), file.getFullPathName());
    // The name drops both the folder and the extension, while the identity keeps the full path.
    EXPECT_EQ (editor.getName(), "Open Back");
}

TEST_F (ImpulseEditorTest, WithAnEmptyReferenceSimilarDoesNothing)
{
    // A module that is no convolver: views and buttons, but no identity to search around.
    fakes.rack.put (cabinetSlot, new fixtures::NamedModule ("Other", EditorKind::cabinet));
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    editor.setSize (150, 300);
    // The precondition of the test: with an identity here, the click below could start a real
    // search.
    ASSERT_TRUE (editor.getReferenceIdentity().isEmpty());

    click (editor.getSimilarButton());
    EXPECT_FALSE (editor.isSearching());
    EXPECT_EQ (fakes.rack.replacements, 0);
    EXPECT_EQ (main.refreshes, 0);
    // The fallback name is used, not the module's own "Other".
    EXPECT_EQ (editor.getName(), "Impulse Response") << "no convolver to name it";
    EXPECT_FALSE (editor.getCurrentView()->getPicture().isValid());
}

TEST_F (ImpulseEditorTest, AnEmptySlotHasNeitherViewsNorButtons)
{
    ImpulseEditorComponent editor (context, main, cabinetSlot);
    editor.setSize (150, 300);
    EXPECT_EQ (editor.getName(), "Impulse Response");
    EXPECT_EQ (editor.getCurrentView(), nullptr);
    EXPECT_EQ (editor.getRandomButton(), nullptr);
    EXPECT_EQ (editor.getSetReferenceButton(), nullptr);
    // There is no view or module to work with here, so the call must return without touching
    // either and without starting a search.
    editor.generateCabinet (0);
    EXPECT_FALSE (editor.isSearching());
}

TEST_F (ImpulseEditorTest, TheTableBuildsTheCabinetEditorForCodeSix)
{
    putCabinet (firstCabinet);
    // The temporary editor lives until the end of the full expression, so the cast sees a living
    // object. A null result from the factory would cast to null and fail as well.
    EXPECT_NE (dynamic_cast<ImpulseEditorComponent*> (makeModuleEditor (context, main, cabinetSlot).get()), nullptr);
}

TEST_F (ImpulseEditorTest, AFoundCabinetIsInstalledOnlyWhileTheSlotHoldsTheOneTheSearchBeganFrom)
{
    auto& started = putCabinet (firstCabinet);
    // Keeps the starting cabinet alive once another takes its slot. Its address then cannot be
    // reused by a newer module, which would make the comparison by pointer meaningless.
    const VSTHostProcessor::Ptr startedFrom (&started);

    putCabinet (ConvolverEffect::builtInCabinets[1].id);
    // The id 42 is usable, so the refusal comes from the slot alone, which now holds another
    // cabinet.
    EXPECT_EQ (CabinetSlot::installFound (fakes.rack, cabinetSlot, startedFrom.get(), 42), nullptr);
    EXPECT_EQ (fakes.rack.replacements, 0);

    // With the starting cabinet back in its slot, the id alone decides: 0 is refused, then 42 is
    // installed. The successful call comes last because it changes what the slot holds.
    fakes.rack.put (cabinetSlot, startedFrom);
    EXPECT_EQ (CabinetSlot::installFound (fakes.rack, cabinetSlot, startedFrom.get(), 0), nullptr) << "found nothing";

    const auto installed = CabinetSlot::installFound (fakes.rack, cabinetSlot, startedFrom.get(), 42);
    ASSERT_NE (installed, nullptr);
    EXPECT_EQ (slotCabinet()->getCabinetId(), 42);
}

TEST_F (ImpulseEditorTest, TheSearchTimeIsWholeSecondsFromOneToThirty)
{
    struct Case
    {
        juce::var stored;
        int seconds;
    };

    // A value outside the range falls back to 1 and is not moved to the nearest limit: 31 gives 1,
    // not 30. A fraction is not rounded either, so 2.5 gives 1, as does text that is no number.
    for (const auto& c : { Case { juce::var(), 1 }, Case { 5, 5 }, Case { 30, 30 }, Case { 0, 1 }, Case { -3, 1 },
                           Case { 31, 1 }, Case { 2.5, 1 }, Case { "abc", 1 } })
    {
        // A fresh set for each case, so that no value carries over from the one before.
        juce::PropertySet settings;
        // The void case stores nothing and so tests a missing setting.
        if (! c.stored.isVoid())
            settings.setValue (SettingsKeys::cabinetSearchTime, c.stored);

        EXPECT_EQ (CabinetSlot::searchSeconds (settings), c.seconds) << c.stored.toString();
    }
}

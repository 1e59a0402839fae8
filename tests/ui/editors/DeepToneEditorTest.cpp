// The frequency-response display: the button and the view in units, the width it asks for, the
// capture toggled by clicks, the response drawn one pixel per bin on its gain scale with lines and
// ticks, black without a measurement, and a capture that never outlives its display: kept across
// a rebuild, stopped when the last editor goes and when the tool module leaves the tool slot.

#include "ui/editors/DeepToneEditor.h"
#include "model/RackSlot.h"

#include "support/MessagePump.h"
#include "support/UiContextFixture.h"
#include "ui/bridge/ResponseCaptureWatch.h"
#include "ui/editors/ToolDisplayFixtures.h"

#include <gtest/gtest.h>

class DeepToneEditorTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.setUnitSize (25);
        fakes.rack.put (slotIndex (RackSlot::tool), module);
    }

    std::unique_ptr<DeepToneEditor> makeEditor()
    {
        auto editor = fixtures::makeToolDisplay<DeepToneEditor> (context, main, 1, *module);
        editor->setSize (600, 250);
        return editor;
    }

    static void click (juce::Button& button)
    {
        button.triggerClick();
        fixtures::deliverQueuedMessages();
    }

    VSTHostProcessor::Ptr module { new fixtures::NamedModule ("Frequency Response", EditorKind::frequencyResponse,
                                                              {}) };
    fixtures::RecordingMainWindow main { style };
};

TEST_F (DeepToneEditorTest, TheButtonAndTheViewLieInUnitsAndTheEditorAsksFor500Pixels)
{
    auto editor = makeEditor();
    EXPECT_EQ (editor->getName(), "Deep Tone Editor");
    EXPECT_EQ (editor->getCaptureButton().getButtonText(), "capture");
    // At the right end of the header band, clear of the title at its left.
    EXPECT_EQ (editor->getCaptureButton().getBounds(), juce::Rectangle<int> (391, 10, 199, 25));
    editor->setSize (196, 250); // a row too narrow for the editor
    EXPECT_EQ (editor->getCaptureButton().getBounds(), juce::Rectangle<int> (98, 10, 88, 25)) << "the right half";
    editor->setSize (600, 250);
    EXPECT_EQ (editor->getResponseView().getBounds(), juce::Rectangle<int> (0, 50, 600, 200));
    EXPECT_TRUE (editor->getResponseView().isOpaque());

    for (const int height : { 0, 60, 250, 1000 })
        EXPECT_EQ (editor->getPreferredWidth (height), 500) << height;
}

TEST_F (DeepToneEditorTest, EachClickTogglesTheCaptureAndTheButtonIsLitWhileItRuns)
{
    auto editor = makeEditor();
    auto& button = editor->getCaptureButton();
    const auto lit = style.palette[UiStyle::markColourIndex].darker (0.4f);
    const auto unlit = style.palette[UiStyle::baseColourIndex].darker (0.4f);
    const juce::Point<int> plate { 5, 12 }; // left of the text, on the button's plate
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (fixtures::pixelIs (fixtures::snapshot (button, "deep-tone-capture-off"), plate, unlit, 2));

    click (button);
    EXPECT_TRUE (fakes.player.capturing);
    EXPECT_TRUE (button.getToggleState());
    button.setState (juce::Button::buttonNormal); // the click's flash of the pressed button over
    EXPECT_TRUE (fixtures::pixelIs (fixtures::snapshot (button, "deep-tone-capture-on"), plate, lit, 2));
    click (button);
    EXPECT_FALSE (fakes.player.capturing);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (fakes.player.captureStarts, 1);
    EXPECT_EQ (fakes.player.captureStops, 1);

    // A capture started or stopped elsewhere (a rebuilt editor, the closing of the last one) shows
    // at the next tick.
    fakes.player.setCapturingResponse (true);
    editor->update();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (makeEditor()->getCaptureButton().getToggleState()) << "a new editor shows the running capture";
    fakes.player.setCapturingResponse (false);
    editor->update();
    EXPECT_FALSE (button.getToggleState());
}

TEST_F (DeepToneEditorTest, TheResponseIsDrawnOnePixelPerBinOnItsGainScale)
{
    auto editor = makeEditor();
    auto& view = editor->getResponseView();
    ASSERT_EQ (view.getHeight(), 200);

    const juce::Colour response (FreqResponseComponent::responseColour), scale (FreqResponseComponent::scaleColour);
    const juce::Colour black = juce::Colours::black;

    // No capture, then a capture without a measurement: plain black, no scale.
    view.tick();
    EXPECT_TRUE (fixtures::areaIs (fixtures::snapshot (view, "deep-tone-no-capture"), view.getLocalBounds(), black));
    click (editor->getCaptureButton());
    EXPECT_TRUE (
        fixtures::areaIs (fixtures::snapshot (view, "deep-tone-no-measurement"), view.getLocalBounds(), black));

    fakes.player.response.assign (FreqResponseComponent::numBins, 0.0f);
    fakes.player.response[10] = 1.0f;  // unit gain: y 179, under the unit-gain line
    fakes.player.response[30] = 5.0f;  // y = 199 - 100
    fakes.player.response[40] = 0.25f; // y = 199 - 5
    fakes.player.response[50] = 12.0f; // above the top: clipped
    view.tick();
    const auto picture = fixtures::snapshot (view, "deep-tone-response");

    EXPECT_TRUE (fixtures::pixelIs (picture, { 30, 99 }, response));
    EXPECT_TRUE (fixtures::pixelIs (picture, { 40, 194 }, response));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 179, 600, 1 }, scale)); // unit gain, over bin 10's pixel
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 199, 600, 1 }, scale)); // zero gain, over the silent bins
    EXPECT_TRUE (fixtures::areaIs (picture, { 50, 0, 1, 179 }, black));

    for (const int x : { 19, 37, 56, 74, 93, 111, 130, 149, 167, 186 })
    {
        EXPECT_TRUE (fixtures::areaIs (picture, { x, 196, 1, 3 }, scale)) << x;
        EXPECT_TRUE (fixtures::pixelIs (picture, { x, 195 }, black)) << x;
    }

    EXPECT_EQ (fixtures::countPixels (picture, { 0, 180, 600, 16 }, scale), 0);
    EXPECT_EQ (fixtures::countPixels (picture, { 0, 0, 600, 199 }, response), 2);
    EXPECT_EQ (fixtures::countPixelsOtherThan (picture, { 512, 0, 88, 179 }, black), 0); // past bin 511

    click (editor->getCaptureButton()); // the second click stops: black again
    EXPECT_TRUE (fixtures::areaIs (fixtures::snapshot (view, "deep-tone-stopped"), view.getLocalBounds(), black));
}

TEST_F (DeepToneEditorTest, ARebuiltEditorKeepsTheCaptureButTheLastEditorToGoStopsIt)
{
    auto& watch = context.getCaptureWatch();
    auto editor = makeEditor();
    click (editor->getCaptureButton());
    fakes.player.response.assign (FreqResponseComponent::numBins, 0.5f);

    // A rebuild: the old editor goes and a new one comes within the same message.
    editor.reset();
    editor = makeEditor();
    watch.settle();
    EXPECT_TRUE (fakes.player.capturing);
    editor->getResponseView().tick();
    EXPECT_TRUE (editor->getResponseView().hasResponse()); // shows the running capture at once

    click (editor->getCaptureButton()); // and its first click stops it
    EXPECT_FALSE (fakes.player.capturing);
    click (editor->getCaptureButton());

    // The panel closes: after the current message, nothing shows the capture any more.
    editor.reset();
    EXPECT_TRUE (fakes.player.capturing);
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([this] { return ! fakes.player.capturing; }));
    EXPECT_EQ (fakes.player.captureStops, 2);
    EXPECT_EQ (watch.getNumViews(), 0);
}

TEST_F (DeepToneEditorTest, TheCaptureStopsWhenTheToolModuleLeavesTheToolSlot)
{
    auto editor = makeEditor();
    click (editor->getCaptureButton());
    editor->getResponseView().tick();
    EXPECT_TRUE (fakes.player.capturing);

    fakes.rack.put (slotIndex (RackSlot::tool),
                    new fixtures::NamedModule ("Oscilloscope", EditorKind::oscilloscope, {}));
    editor->getResponseView().tick();
    EXPECT_FALSE (fakes.player.capturing);

    fakes.rack.put (slotIndex (RackSlot::tool), module);
    click (editor->getCaptureButton());
    fakes.rack.put (slotIndex (RackSlot::tool), nullptr);
    editor->getResponseView().tick();
    EXPECT_FALSE (fakes.player.capturing);
}

TEST_F (DeepToneEditorTest, AContextThatGoesStopsACaptureNoEditorShows)
{
    auto other = std::make_unique<UiContext> (fakes.makeContext (style));
    {
        DeepToneEditor editor (*other, main);
        click (editor.getCaptureButton());
    }
    EXPECT_TRUE (fakes.player.capturing); // the stop waits for the end of the message...
    other.reset();
    EXPECT_FALSE (fakes.player.capturing); // ...unless the context goes first
}

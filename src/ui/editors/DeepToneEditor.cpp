#include "ui/editors/DeepToneEditor.h"

#include "ui/bridge/ResponseCaptureWatch.h"

const juce::String DeepToneEditor::displayName { "Deep Tone Editor" };
const juce::String DeepToneEditor::captureText { "capture" };

namespace
{
/** The view's top in units; the button's size and its distance from the top and right edges in
    pixels, at the right end of the header band, clear of the title at its left. */
constexpr int responseTopUnits = 2;
constexpr int captureButtonMargin = 10;
constexpr int captureButtonWidth = 199; // height: one unit
} // namespace

DeepToneEditor::DeepToneEditor (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main)
{
    captureButton = addButton (this, captureText, {});
    captureButton->setClickingTogglesState (true); // lit while the capture runs
    responseView = std::make_unique<FreqResponseComponent> (context);
    addAndMakeVisible (*responseView);
    context.getCaptureWatch().viewOpened();
    showCaptureState();
}

DeepToneEditor::~DeepToneEditor()
{
    leaveEngine();
    getContext().getCaptureWatch().viewClosed (getContext().getPlayer());
    responseView.reset();
    captureButton.reset();
}

void DeepToneEditor::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    responseView->setBounds (0, responseTopUnits * u, getWidth(), getHeight() - responseTopUnits * u);
    // In an editor narrower than it asks for, the button keeps to the band's right half.
    const int w = getWidth();
    const int x = juce::jmax (w - captureButtonMargin - captureButtonWidth, w / 2);
    captureButton->setBounds (x, captureButtonMargin, juce::jmax (0, w - captureButtonMargin - x), u);
}

int DeepToneEditor::getPreferredWidth (int)
{
    return preferredWidth;
}

void DeepToneEditor::buttonClicked (juce::Button* button)
{
    if (button != captureButton.get())
        return;

    auto& player = getContext().getPlayer();
    player.setCapturingResponse (! player.isCapturingResponse());
    showCaptureState();
    responseView->tick();
}

void DeepToneEditor::update()
{
    showCaptureState();
}

void DeepToneEditor::showCaptureState()
{
    captureButton->setToggleState (getContext().getPlayer().isCapturingResponse(), juce::dontSendNotification);
}

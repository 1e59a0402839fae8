#include "ui/editors/DeepToneEditor.h"

#include "ui/bridge/ResponseCaptureWatch.h"

const juce::String DeepToneEditor::displayName { "Deep Tone Editor" };
const juce::String DeepToneEditor::captureText { "capture" };

namespace
{
/** The view's top in units, and the button's place in pixels. */
constexpr int responseTopUnits = 2;
const juce::Rectangle<int> captureButtonArea { 10, 10, 199, 0 }; // height: one unit
} // namespace

DeepToneEditor::DeepToneEditor (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main)
{
    captureButton = addButton (this, captureText, {});
    responseView = std::make_unique<FreqResponseComponent> (context);
    addAndMakeVisible (*responseView);
    context.getCaptureWatch().viewOpened();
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
    captureButton->setBounds (captureButtonArea.withHeight (u));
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
    responseView->tick();
}

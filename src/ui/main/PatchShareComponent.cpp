#include "ui/main/PatchShareComponent.h"

#include "platform/NewFile.h"
#include "ui/bridge/PatchFiles.h"
#include "ui/bridge/WindowSettings.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String screenshotStem { "screenshot" };
const juce::String screenshotExtension { ".png" };
constexpr float shareLabelHeightInRows = 0.75f;
} // namespace

PatchShareComponent::PatchShareComponent (MainComponent& mainToUse, const UiContext& context)
    : SectionComponent (context.getStyle(), context.getStyle().palette[0], {}, dialogColour, sectionHeaderFactor),
      main (mainToUse),
      launcher (context.getLauncher())
{
    const juce::Font font ((float) main.getRowHeight());

    const auto addShareLabel = [this, &font] (const juce::String& text) {
        auto* label = own (addLabel (text, {}));
        label->setFont (font);
        addAndMakeVisible (label);
        return label;
    };

    introLabel = addShareLabel ("Share the following characters to let others play your Patch");
    hintLabel = addShareLabel ("The text below is selected: Ctrl+C copies it, to paste wherever you share it.");

    codeEditor = own (std::make_unique<juce::TextEditor>());
    codeEditor->setFont (font);
    codeEditor->setMultiLine (true, true);
    codeEditor->setSelectAllWhenFocused (true);
    codeEditor->addListener (this);
    addAndMakeVisible (codeEditor);

    lengthLabel = addShareLabel ({});

    juce::StringArray ignoredProblems; // the window reports them when it reads the settings
    if (WindowSettings::read (context.getSettings(), ignoredProblems).developer)
    {
        screenshotButton = own (addButton (this, "Make Screenshot of patch",
                                           "Make a screenshot of the patch settings for use when sharing or for "
                                           "video overlays"));
        addAndMakeVisible (screenshotButton);
    }

    const auto text = context.getPatchFiles()->makeShareText();
    codeEditor->setText (text, true);
    codeEditor->selectAll();
    lengthLabel->setText (juce::String (text.length()) + " characters", juce::dontSendNotification);

    const int r = main.getRowHeight();
    setSize (widthInRows * r, heightInRows * r);
}

PatchShareComponent::~PatchShareComponent()
{
    codeEditor->removeListener (this);
}

void PatchShareComponent::resized()
{
    SectionComponent::resized();

    const int r = main.getRowHeight();
    const int k = r / 6;
    const int h = (int) (shareLabelHeightInRows * (float) r);
    const int w = getWidth() - 6 * k;

    introLabel->setBounds (3 * k, 3 * k, w, h);
    hintLabel->setBounds (3 * k, r + 3 * k, w, h);
    codeEditor->setBounds (3 * k, 2 * r + 5 * k, w, getHeight() - 3 * r - 8 * k);
    lengthLabel->setBounds (3 * k, getHeight() - r + k, getWidth() / 2, h);

    if (screenshotButton != nullptr)
        screenshotButton->setBounds (2 * getWidth() / 3 - 3 * k, getHeight() - r, getWidth() / 3, r);
}

void PatchShareComponent::buttonClicked (juce::Button* button)
{
    if (button != screenshotButton)
        return;

    // Closing deletes this dialog: from there on only these are used.
    auto& window = main;
    auto& desktop = launcher;
    window.closeDialog();

    const auto file = writeScreenshot (window, juce::File::getSpecialLocation (juce::File::tempDirectory));

    if (file != juce::File())
        desktop.revealInFileManager (file);
}

void PatchShareComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
}

void PatchShareComponent::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Deletes this dialog; the editor that reported the key tolerates it.
    main.closeDialog();
}

juce::File PatchShareComponent::writeScreenshot (juce::Component& window, const juce::File& folder)
{
    const auto picture = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    juce::MemoryOutputStream stream;

    if (! juce::PNGImageFormat().writeImageToStream (picture, stream))
        return {};

    return writeNewFileIn (folder, screenshotStem, screenshotExtension, stream.getMemoryBlock());
}

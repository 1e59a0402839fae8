#include "ui/editors/SamplerEditorComponent.h"

#include "instruments/sfz/SFZSamplerSynth.h"
#include "ui/bridge/SlotModuleNames.h"
#include "ui/toolkit/MainWindow.h"

const juce::String SamplerEditorComponent::creditPrefix { "by " };

namespace
{
/** The link lies this many units below the header band's first unit. */
constexpr float creditOffsetUnits = 0.7f;
/** The load messages start this many units below the header band's first unit. */
constexpr float messagesOffsetUnits = 1.7f;
constexpr float messagesFontUnits = 0.6f;
constexpr int samplerEditorUnitsWide = 5;

/** The copyright line's author ends at this; its address starts with the scheme. */
const char* const creditAuthorEnd = ";";
const char* const creditAddressStart = "http://";
} // namespace

SamplerEditorComponent::SamplerEditorComponent (UiContext& context, MainWindow& main, int slot)
    : ProcessorEditor (context, main, slot)
{
    creditLink = addHyperlink (nullptr, {}, {});
    addAndMakeVisible (*creditLink);

    loadMessages = std::make_unique<juce::TextEditor>();
    loadMessages->setMultiLine (true, true);
    loadMessages->setReadOnly (true);
    loadMessages->setCaretVisible (false);
    loadMessages->setScrollbarsShown (true);
    loadMessages->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    loadMessages->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    loadMessages->setColour (juce::TextEditor::textColourId, juce::Colour (labelTextColour));
    // A juce::TextEditor applies its font and text colour to text inserted afterwards, so both are
    // set before setText().
    loadMessages->setFont (
        juce::Font (labelFontName, messagesFontUnits * (float) getStyle().unitSize, juce::Font::plain));
    addAndMakeVisible (*loadMessages);

    if (getProcessor() == nullptr)
        return;

    // Another kind of module fails the cast and leaves the messages empty; the credit is still
    // looked up by the module's name.
    if (const auto* sampler = dynamic_cast<SFZSamplerSynth*> (getProcessor()))
    {
        const auto text = sampler->getErrors().joinIntoString ("\n");
        // Passing false sends no text-changed message for this first filling.
        loadMessages->setText (text, false);
    }

    const auto bankName = SlotModuleNames::ofModuleIn (context.getRack(), slot);

    if (const auto* record = main.findSampleBankUpdate (bankName))
    {
        const auto credit = creditFor (record->copyright);
        creditLink->setURL (credit.address);
        creditLink->setButtonText (credit.text);
    }
}

SamplerEditorComponent::~SamplerEditorComponent()
{
    creditLink.reset();
    loadMessages.reset();
}

SamplerEditorComponent::Credit SamplerEditorComponent::creditFor (const juce::String& copyright)
{
    Credit credit;
    credit.text = creditPrefix + copyright.upToFirstOccurrenceOf (creditAuthorEnd, false, false);

    // The search does not depend on the ";" and matches this exact lower-case scheme; without it
    // the address stays an empty URL.
    if (const auto start = copyright.indexOf (creditAddressStart); start >= 0)
        credit.address = juce::URL (copyright.substring (start));

    return credit;
}

void SamplerEditorComponent::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const int s = u / bandMarginsPerUnit;
    // With u = 24 the link's top is int (16.8 + 24) = 40 and its bottom 64, which is also the
    // messages' top, int (40.8 + 24) = 64. The two offsets differ by exactly the link's height of
    // one unit, so changing one alone opens a gap or an overlap.
    creditLink->setBounds (s, (int) (creditOffsetUnits * (float) u + (float) u), getWidth() - 2 * s, u);
    const auto messagesTop = (int) (messagesOffsetUnits * (float) u + (float) u);
    // The height is held at 0 for an editor too low for the messages, with u = 24 one under 68
    // pixels.
    loadMessages->setBounds (s, messagesTop, getWidth() - 2 * s, juce::jmax (0, getHeight() - messagesTop - s));
}

int SamplerEditorComponent::getPreferredWidth (int)
{
    return samplerEditorUnitsWide * getStyle().unitSize;
}

// Replaces the base's handler, so a choice in a list heard here does not reach
// setCurrentProgram().
void SamplerEditorComponent::listChanged (CorvList&)
{
}

void SamplerEditorComponent::sliderValueChanged (juce::Slider*)
{
}

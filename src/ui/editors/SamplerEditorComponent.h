#pragma once

// The editor of the SFZ sampler (EditorKind::sampler): one link that credits the sample bank's
// author, "by " and the author, opening the author's web page. The credit is the copyright line of
// the bank's entry in the update file, which the main window keeps (findSampleBankUpdate(), looked
// up by the module's display name "NAME (SFZ)"): the author is the text before its first ";", the
// address the text from its first "http://" on. Without an entry the link stays empty; without
// "http://" it shows the author and opens nothing. The address is the update file's text: the
// link opens it only through the desktop launcher (CorvHyperlink), which refuses anything but an
// http or https address with a host.
//
// Below the link, the bank's load messages (a sample that could not be read, a line the bank's
// file cannot hold), one a line in the label font at 0.6 units, wrapped, as the sampler collected them when it loaded the bank; empty for
// a bank that loaded whole.
//
// The credit and the messages are read once, when the editor is built; the rack builds a new editor after its
// modules change.
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"

#include <memory>

class SamplerEditorComponent : public ProcessorEditor,
                               public juce::Slider::Listener
{
public:
    /** What the link's text starts with. */
    static const juce::String creditPrefix;

    /** The editor of the sampler in the rack slot. The context and the main window must outlive
        it. */
    SamplerEditorComponent (UiContext& context, MainWindow& main, int slot);
    ~SamplerEditorComponent() override;

    /** With u the unit size, s = u/6, w the width and h the height: the program list on the band,
        the link at (s, int (1.7u), w - 2s, u) and the load messages below it at
        (s, int (2.7u), w - 2s, h - int (2.7u) - s). */
    void resized() override;

    /** 5u, whatever the height. */
    int getPreferredWidth (int height) override;

    /** The sampler's lists and sliders change nothing. */
    void listChanged (CorvList& list) override;
    void sliderValueChanged (juce::Slider* slider) override;

    juce::HyperlinkButton& getCreditLink() const noexcept { return *creditLink; }
    juce::TextEditor& getLoadMessages() const noexcept { return *loadMessages; }

    /** The link's text and address for a copyright line "AUTHOR;http://...". */
    struct Credit
    {
        juce::String text;
        juce::URL address;
    };
    static Credit creditFor (const juce::String& copyright);

private:
    std::unique_ptr<juce::HyperlinkButton> creditLink;
    std::unique_ptr<juce::TextEditor> loadMessages; // read-only, wrapped, scrolls when long

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerEditorComponent)
};

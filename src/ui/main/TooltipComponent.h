#pragma once

// The hint box's text: the tooltip of whatever the mouse is over, otherwise the program's version
// (with "This is a BETA version" in a beta build) and a link to the product page on the maker's
// website. Until the user has opened the help tour (the setting "help-visited" below 2) it shows
// only "PLEASE READ "HELP"" instead. It looks under the mouse on the control panel's update
// (every third heartbeat, about 100 ms) and repaints only when its text changed; paints no ground.
//
// Layout (w wide; u the unit, s = u / 6): the link right-aligned at (w / 2, 3s, w / 2,
// int(0.85u + 0.5)); the text in light grey, optima at 0.53u, wrapped to w - 4s, one line 0.7u
// below the top, more lines s below it.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

class TooltipComponent : public CorvComponent,
                         public juce::Button::Listener
{
public:
    /** The context's collaborators must outlive the box. */
    explicit TooltipComponent (const UiContext& context);
    ~TooltipComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the tooltip under the main mouse pointer (showTextFor()). */
    void update() override;

    /** Opens the product page. */
    void buttonClicked (juce::Button* button) override;

    /** Shows the tooltip of the component (when it has a non-empty one and no modal component
        blocks it), else the default text. */
    void showTextFor (juce::Component* underMouse);

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getDefaultText() const noexcept { return defaultText; }
    const juce::TextLayout& getLayout() const noexcept { return layout; }
    juce::HyperlinkButton& getLink() const noexcept { return *link; }

    /** True while the box asks the user to read the help. */
    bool showsHelpHint() const;

    /** Where the text's layout is drawn: its top. */
    int getTextTop() const;

    /** The product page's address: the maker's host, "/" and the product name in lower case with
        "-" for every blank. */
    static juce::String makeProductPageAddress (const juce::String& productName);

private:
    void setText (const juce::String& newText);

    UiContext context;
    juce::AttributedString attributedText;
    juce::TextLayout layout;
    juce::String text;
    juce::Font font;
    juce::String defaultText;
    std::unique_ptr<juce::HyperlinkButton> link;
    bool hintShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipComponent)
};

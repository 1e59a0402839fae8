#pragma once

// The titled panel that groups the widgets of one section of the control panel, a dialog or a
// page. It owns the components it is given, paints its ground in one of four styles chosen by its
// background colour (banded grey for black, nothing for transparent black, a dark grey frame for
// transparent white, a plain fill for any other colour), and shows its title on a raised header
// bar along its left edge (read upwards) or its top. Message thread only.

#include "ui/toolkit/CorvComponent.h"

class CorvellaInterface;

class SectionComponent : public CorvComponent
{
public:
    /** Pixels of section height per group of four bands of the black ground. */
    static constexpr int bandGroupHeight = 26;

    /** The section takes its style from the controller, which must outlive it. An empty title
        makes no header. */
    SectionComponent (CorvellaInterface* interface, juce::Colour headerColour, const juce::String& title,
                      juce::Colour background, float headerFactor);
    ~SectionComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called by the header when it is pressed, with the header's mouse event. */
    virtual void headerClicked (const juce::MouseEvent& e);

    /** CorvComponent::addLabel in the label font, dark grey on a bright ground and light grey
        otherwise, then set in the style's label face (bebas or optima) at the current unit. */
    std::unique_ptr<juce::Label> addLabel (const juce::String& text, const juce::String& tooltip);
    using CorvComponent::addLabel;

    /** The grey level (0 to 255) of band i of n groups on the black ground. */
    static int bandGrey (int i, int n);

    //==============================================================================
    /** The raised title bar along the section's left edge (vertical) or top. */
    class Header : public CorvComponent
    {
    public:
        Header (SectionComponent* ownerSection, juce::Colour headerColour, float headerFactor);

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;

        /** The colour of the title text, from the bar's colour, factor and the style's shade. */
        juce::Colour getTextColour() const;

        /** The title's font and its box in the text frame (turned for a vertical bar). */
        juce::Font getTitleFont() const;
        juce::Rectangle<int> getTitleBox() const;
        juce::Justification getTitleJustification() const;

        SectionComponent* owner;
        juce::Colour colour;
        float heightFactor;
        bool vertical = true;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
    };

    //==============================================================================
    /** Deleted last to first when the section goes. */
    juce::OwnedArray<juce::Component> children;
    CorvellaInterface* interface;
    juce::Colour background;
    bool brightBackground;
    std::unique_ptr<Header> header;

private:
    void paintBands (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};

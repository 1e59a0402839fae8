#pragma once

// The titled panel that groups the widgets of one section of the control panel, a dialog or a
// page. It owns the components it is given, paints its ground in one of four styles chosen by its
// background colour (banded grey for black, nothing for transparent black, a dark grey frame for
// transparent white, a plain fill for any other colour), and shows its title on a raised header
// bar along its left edge (read upwards) or its top: whole where the bar leaves room, at a smaller
// size of its font before it is cut (TextFit), and a cut title whole in the header's tooltip.
// Message thread only.

#include "ui/toolkit/CorvComponent.h"
#include "ui/toolkit/TextFit.h"

#include <memory>

class SectionComponent : public CorvComponent
{
public:
    /** Pixels of section height per group of four bands of the black ground. */
    static constexpr int bandGroupHeight = 26;

    /** The style is not owned and must outlive the section. An empty title makes no header. */
    SectionComponent (UiStyle& style, juce::Colour headerColour, const juce::String& title, juce::Colour background,
                      float headerFactor);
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

    /** The ground colour the section was made with, which chooses its style of ground. */
    juce::Colour getBackground() const noexcept { return background; }

    /** True for a ground brighter than half (not transparent white): its labels are dark. */
    bool hasBrightBackground() const noexcept { return brightBackground; }

    /** Takes ownership of a component, which the caller makes a child where it belongs. The owned
        components go last to first when the section goes, after the header; the black ground's
        bands end at the first one. */
    template <typename ComponentType>
    ComponentType* own (std::unique_ptr<ComponentType> component)
    {
        auto* owned = component.get();
        ownedChildren.add (component.release());
        return owned;
    }

    const juce::OwnedArray<juce::Component>& getOwnedChildren() const noexcept { return ownedChildren; }

    //==============================================================================
    /** The raised title bar along the section's left edge (vertical) or top. */
    class Header : public CorvComponent,
                   public juce::TooltipClient,
                   private juce::ComponentListener
    {
    public:
        /** The header takes its owner's style and follows its name (the title); the owner
            outlives it. */
        Header (SectionComponent& ownerSection, juce::Colour headerColour, float headerFactor);
        ~Header() override;

        /** Draws the bar and the title laid out by refreshTitle(). */
        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;

        /** Lays the owner's name out in the title box again (TextFit, one line). */
        void refreshTitle();

        /** The whole title while it is cut, else nothing. */
        juce::String getTooltip() override;

        const TextFit& getTitleFit() const noexcept { return titleFit; }

        /** The colour of the title text, from the bar's colour, factor and the style's shade. */
        juce::Colour getTextColour() const;

        /** The title's font and its box in the text frame (turned for a vertical bar). */
        juce::Font getTitleFont() const;
        juce::Rectangle<int> getTitleBox() const;
        juce::Justification getTitleJustification() const;

        /** The bar's colour. */
        juce::Colour getColour() const noexcept { return colour; }

        /** The bar's thickness in units of the style's unit size; below 1 a thin bar. The owner's
            next layout (resized()) places the header by it. */
        float getHeightFactor() const noexcept { return heightFactor; }
        void setHeightFactor (float factor);

        /** Along the section's left edge (the default), else along its top. The owner's next
            layout places the header by it. */
        bool isVertical() const noexcept { return vertical; }
        void setVertical (bool shouldBeVertical);

        /** Along the top, the title ends at this x of the bar (something the owner lays over
            the bar's right part begins there); the title box's own margin when it is larger. A
            negative x gives the title the whole bar. */
        void setTitleEnd (int x);

        /** The width the whole title takes along the top, in the title font it has there. */
        float getTitleWidthAlongTop() const;

    private:
        /** A new title is laid out again. */
        void componentNameChanged (juce::Component& component) override;

        SectionComponent& owner;
        const juce::Colour colour;
        float heightFactor;
        bool vertical = true;
        int titleEnd = -1;
        TextFit titleFit;

        juce::Font getTitleFont (bool alongTop) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
    };

    /** The title bar; null for an untitled section. */
    Header* getHeader() const noexcept { return header.get(); }

private:
    void paintBands (juce::Graphics& g);

    juce::OwnedArray<juce::Component> ownedChildren; // deleted last to first when the section goes
    const juce::Colour background;
    const bool brightBackground;
    std::unique_ptr<Header> header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionComponent)
};

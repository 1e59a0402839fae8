#pragma once

// The base of every component of the program that is not a plain JUCE widget: pages, panels,
// sections, list selectors, the help viewer and module editors. It carries the instance's style,
// the help areas a page registers for its help tour, and the hooks through which the main window,
// the control panel and the help viewer drive pages and sections (periodic update, rows, layout,
// help). Its factories make the standard child widgets already styled, visible and attached; the
// caller owns what they return. Also the circular close button of pages and dialogs.
//
// Message thread only.

#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/UiStyle.h"

#include <map>
#include <memory>

class HelpComponent;

class CorvComponent : public juce::Component
{
public:
    /** Help page id -> the area that page explains, in the enclosing main window's coordinates. */
    using HelpAreaMap = std::map<int, juce::Rectangle<int>>;

    /** Corner size of the ground painted when the component paints its background. */
    static constexpr float backgroundCornerSize = 10.0f;

    /** Height of the fonts addLabel gives its labels before the owner lays them out. */
    static constexpr float labelFontHeight = 30.0f;

    /** The knob's arc, in radians clockwise from twelve o'clock: 1.2 pi to 2.8 pi. */
    static constexpr float knobStartAngle = 1.2f * juce::MathConstants<float>::pi;
    static constexpr float knobEndAngle = 2.8f * juce::MathConstants<float>::pi;
    static constexpr double knobMaximum = 100.0;
    static constexpr juce::uint32 knobFillColour = 0xff707070;
    static constexpr juce::uint32 knobOutlineColour = 0x7f505050;
    static constexpr juce::uint32 knobBackgroundColour = 0xff808080;

    /** The palette entry addRadioButton gives its buttons as their button colour. */
    static constexpr int radioButtonColourIndex = 9;

    /** Text colour of addLabel's labels. */
    static constexpr juce::uint32 labelTextColour = 0xffaaaaaa;

    /** The style is not owned and must outlive the component. */
    explicit CorvComponent (UiStyle& styleToUse);
    ~CorvComponent() override;

    /** Paints nothing, unless the component paints its background: then a rounded panelColour
        ground. */
    void paint (juce::Graphics& g) override;

    UiStyle& getStyle() const noexcept { return style; }

    /** Off unless a subclass (or its owner) wants the rounded panel ground; repaints on a change. */
    void setPaintsBackground (bool shouldPaint);
    bool getPaintsBackground() const noexcept { return paintsBackground; }

    /** The help areas registered so far (help page id -> area); null until the first is added. */
    const HelpAreaMap* getHelpAreas() const noexcept { return helpAreas.get(); }

    /** Registers the area a help page explains, in the enclosing main window's coordinates,
        replacing the page's earlier area. Pages add theirs through their help owner
        (addHelpAreas()). */
    void addHelpArea (int pageId, juce::Rectangle<int> area);

    /** Registers the area of the target (joined with the second and third components' areas when
        given and not empty) for the help page, in the coordinates of the main window that shows
        this component, replacing the page's earlier area, and appends the page id to pageIds. A
        null target records nothing. */
    void addHelpArea (int pageId, juce::Array<int>& pageIds, juce::Component* target, juce::Component* second = nullptr,
                      juce::Component* third = nullptr);

    //==============================================================================
    /** Whether the page offers an interactive help tour. */
    virtual bool hasHelp();

    /** A new help viewer of the page, opened at the given help page index, for the caller to own
        and show; null without help. */
    virtual HelpComponent* showHelp (int pageIndex);

    /** Registers, through the help owner, the help pages that explain this component's widgets;
        each registered page id is appended to pageIds. */
    virtual void addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds);

    /** Periodic refresh from the main window's timer; containers pass it on to their children. */
    virtual void update();

    /** The component's height in layout rows of the style's unit size. */
    virtual int getNumRows();

    /** Places the children in multiples of the unit size. */
    virtual void layoutContent();

    /** Scrolls the content so that a help area comes into view. */
    virtual void scrollToHelpArea (int offset);

    /** Vertical offset the help viewer adds to an area's position. */
    virtual int getHelpScrollOffset();

    //==============================================================================
    /** A CorvButton, not blinking; it notifies the listener (when given), does not repaint on
        mouse movement and does not take the keyboard focus. */
    std::unique_ptr<CorvButton> addButton (juce::Button::Listener* listener, const juce::String& text,
                                           const juce::String& tooltip);

    /** A text editor in the style's optima face at fontHeight; not editable means disabled and
        read-only. The text is set with a change notification. */
    std::unique_ptr<juce::TextEditor> addTextEditor (const juce::String& text, float fontHeight,
                                                     const juce::String& tooltip, bool editable, bool multiLine,
                                                     juce::Colour background, juce::Colour textColour);

    /** The program's knob: a rotary slider dragged horizontally and vertically, without a text
        box, 0 to 100 in steps of 1 (the caller sets the real range and value), turning from
        knobStartAngle to knobEndAngle and stopping at the ends, deaf to the mouse wheel, with the
        listener (when given) and the tooltip. */
    std::unique_ptr<juce::Slider> addKnob (juce::Slider::Listener* listener, const juce::String& tooltip);

    /** A text button that toggles when clicked, in the radio group (switching the group's other
        buttons off when it comes on), white text while on, not repainting on mouse movement and
        not taking the keyboard focus. Its button colour is palette entry radioButtonColourIndex,
        which the program's look and feel does not show: it draws toggling buttons by their state
        (CorvLookAndFeel). */
    std::unique_ptr<juce::TextButton> addRadioButton (juce::Button::Listener* listener, const juce::String& text,
                                                      int radioGroupId, const juce::String& tooltip);

    /** A left-aligned, vertically centred label in the named font that lets mouse clicks through
        to what lies below it, and keeps its text whole where it can (FittedLabel: smaller before
        cut, and a cut text whole in its tooltip). */
    std::unique_ptr<juce::Label> addLabel (const juce::String& text, const juce::String& tooltip,
                                           const juce::String& fontName);

    /** An image component showing the image (nothing for an empty image). */
    std::unique_ptr<juce::ImageComponent> addImage (const juce::Image& image, const juce::String& tooltip);

    /** A light grey hyperlink in the style's optima face, left-justified, without an address: a
        click reaches only the listener until the owner gives it one with setURL (which then also
        becomes its tooltip); addresses open through the desktop launcher. */
    std::unique_ptr<juce::HyperlinkButton> addHyperlink (juce::Button::Listener* listener, const juce::String& text,
                                                         const juce::String& tooltip);

    //==============================================================================
    /** The circular close button with a cross: grey at rest, its own colour under the mouse,
        light grey while pressed. */
    class CloseButton : public juce::Button
    {
    public:
        explicit CloseButton (juce::Colour hoverColour);

        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

        /** The colour under the mouse. */
        juce::Colour getHoverColour() const noexcept { return hoverColour; }

        /** The circle and cross of a close button of this size, in the graphics' colour; the
            message box's close button draws the same. */
        static void paintCross (juce::Graphics& g, int width, int height);

    private:
        const juce::Colour hoverColour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };

private:
    /** Makes the widget visible and a child of this component, at the end of the z-order. */
    template <typename WidgetType>
    std::unique_ptr<WidgetType> attach (std::unique_ptr<WidgetType> widget)
    {
        addAndMakeVisible (*widget);
        return widget;
    }

    UiStyle& style;
    std::unique_ptr<HelpAreaMap> helpAreas; // null until the first help area is added
    bool paintsBackground = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvComponent)
};

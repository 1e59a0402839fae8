#pragma once

// The one box in which the editor shows notices, questions and dialogs: a rounded panel with an
// optional title, an optional message laid out in lines of balanced length, an optional content
// component (a selector popup, a patch dialog, the plug-in browser) and one or two buttons. A
// first button named "Close" is the round close button in the top right corner instead of a
// button row. On a light ground the text is dark grey; on a dark one it is light grey under a thin
// line along the top.
//
// Sizes follow the main window's layout unit u (MainWindow::getRowHeight()): a box without content
// is two thirds of the window wide and 3 u + the message + 2 u (with a button row) high; a box with
// content takes the content's size plus its title, margin and button row.
//
// The main window owns the box and deletes it (MainWindow::closeDialog()); a pressed button tells
// the listener first and then asks the window to close the box, so nothing of the box runs after
// that. Message thread only.

#include "ui/toolkit/DialogListener2.h"
#include "ui/toolkit/MainWindow.h"

#include <memory>

class MessageBoxComponent : public juce::Component,
                            public juce::Button::Listener
{
public:
    /** The text of the first button that makes it the round close button. */
    static const juce::String closeButtonText;

    /** Width of a text button of the button row, in pixels. */
    static constexpr int buttonWidth = 100;

    /** Gap between the two buttons of a row, in pixels. */
    static constexpr int buttonGap = 5;

    /** Text colours on a light and on a dark ground, and the line along the top of a dark box. */
    static constexpr juce::uint32 darkTextColour = 0xff555555;
    static constexpr juce::uint32 lightTextColour = 0xffd3d3d3;
    static constexpr juce::uint32 topLineColour = 0xff505050;

    /** The box takes the content (may be null); the listener (may be null) is not owned. Empty
        title, text or button texts leave those parts out. */
    MessageBoxComponent (MainWindow& main, const juce::String& title, const juce::String& text, int dialogId,
                         DialogListener2* listener, std::unique_ptr<juce::Component> content,
                         const juce::String& firstButtonText, const juce::String& secondButtonText,
                         juce::Colour background);
    ~MessageBoxComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A click on the box outside its buttons and content (its title, its ground) takes the
        keyboard focus from a text field but keeps it in the window: the content takes it when it
        takes keys itself (a selector popup's search, arrows and Escape), else the main window
        (whose Escape closes the box). */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Takes the keyboard focus for the box, so that no key reaches what lies behind it: the
        content when it takes keys itself, else a notice's one button (Return presses it), else the
        main window (whose Escape closes a box the shade closes). */
    void takeKeyboardFocus();

    /** Tells the listener (0 for the first button, 1 for the other), then closes the box through
        the main window. */
    void buttonClicked (juce::Button* button) override;

    /** Escape on a box its shade does not close: presses the round close button, as a click
        does, while the box shows it (the box is deleted then); true when it did. A box whose close
        button is hidden (the scan console while the scan runs) stays. */
    bool pressCloseButton();

    juce::Colour getBackground() const noexcept { return background; }
    juce::Colour getTextColour() const noexcept { return textColour; }
    bool hasButtonRow() const noexcept;

    juce::Label* getTitle() const noexcept { return title.get(); }
    juce::Button* getFirstButton() const noexcept { return firstButton.get(); }
    juce::Button* getSecondButton() const noexcept { return secondButton.get(); }
    juce::Component* getContent() const noexcept { return content.get(); }
    const juce::TextLayout& getMessageLayout() const noexcept { return layout; }
    const juce::String& getMessageText() const noexcept { return message.getText(); }

    /** The round close button with a cross: light grey while pressed, white under the mouse, else
        its button colour. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();

        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
    };

private:
    std::unique_ptr<juce::Button> makeTextButton (const juce::String& text);
    void layOutMessage (const juce::String& text);
    int unit() const;

    MainWindow& main;
    const int dialogId;
    DialogListener2* const listener;
    std::unique_ptr<juce::Label> title;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::Button> firstButton;
    std::unique_ptr<juce::Button> secondButton;
    juce::TextLayout layout;
    juce::AttributedString message;
    const juce::Colour background;
    const juce::Colour textColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageBoxComponent)
};

#pragma once

// The interactive help viewer: it walks the user through one page (the control panel, the plug-in
// browser, the script editor) one help page at a time. For a help page with an area on the page it
// darkens the whole main window except a hole over the area and shows the page's title and text in
// a panel beside it (HelpTextComponent); for one without an area it darkens everything and centres
// the panel (CustomHelpComponent). A counter "Page n of N" sits at the bottom between a previous
// and a next button; the left and right arrow keys click them. Previous on the first page and next
// on the last show the same page again.
//
// The page that opens the help (the owner) collects the tour's page ids and the areas of its
// sections (CorvComponent::addHelpArea, in main-window coordinates), makes the viewer, calls
// showPage() once and hands it to the main window (MainWindow::showHelpOverlay), which lays it over
// everything and deletes it when the user closes the help. The viewer takes no clicks itself:
// clicks in the hole reach the page beneath, clicks on the shade are swallowed.
//
// Placement of the text panel beside an area (ax, ay, aw, ah), in a viewer W x H over an owner
// OW x OH, margins m1 = 10, m2 = 20 (5 and 10 in layout mode 1):
//  - left of it, laid out ax - 3 m1 wide at x = m1, when the space on the left is at least 0.9
//    times the space on the right and 1.5 times the spaces above and below;
//  - else above or below it (whichever side has more room), laid out 2 OW / 3 wide and centred on
//    the area within [OW / 4, OW - width], when the space on the right is less than twice that
//    above or below;
//  - else right of it, laid out OW / 2 wide, m2 from it;
// beside the area it is centred on the area's height and kept within the owner.
//
// Message thread only.

#include "ui/toolkit/CorvComponent.h"
#include "ui/toolkit/HelpPage.h"

#include <memory>

class CustomHelpComponent;
class HelpTextComponent;

class HelpComponent : public CorvComponent,
                      public juce::Button::Listener
{
public:
    static const juce::String componentName;

    /** The tooltips of the two buttons. */
    static const juce::String nextTooltip;
    static const juce::String previousTooltip;

    /** The tour of the owner (not owned; it and its help-area map, which may be null, must outlive
        the viewer), starting at startIndex (kept within the tour). panelWidth is the width of the
        centred panel; layoutMode the platform's layout mode; words fill the pages' placeholders. */
    HelpComponent (UiStyle& style, CorvComponent& owner, int panelWidth, const juce::Array<int>& pageIds,
                   const CorvComponent::HelpAreaMap* helpAreas, int startIndex, int layoutMode, HelpWords words);
    ~HelpComponent() override;

    /** Shows the help page at the current index: the shade, the panel, the counter and the
        buttons, sized to the main window that shows the owner (else to the owner). */
    void showPage();

    /** Right clicks next and Left clicks previous (the change follows on the message loop); true
        for these two, false for every other key, which travels on to the parents. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Steps back or forward within the tour and shows the page (again, at either end). */
    void buttonClicked (juce::Button* button) override;

    /** The shade fills the viewer. */
    void resized() override;

    /** Takes the keyboard focus once the main window shows it, so that the arrow keys work from
        the first page on. */
    void parentHierarchyChanged() override;

    //==============================================================================
    int getCurrentIndex() const noexcept { return currentIndex; }
    const juce::Array<int>& getPageIds() const noexcept { return pageIds; }
    juce::Label* getPageLabel() const noexcept { return pageLabel.get(); }
    juce::DrawableButton* getPreviousButton() const noexcept { return previousButton.get(); }
    juce::DrawableButton* getNextButton() const noexcept { return nextButton.get(); }
    HelpTextComponent* getTextPanel() const noexcept { return textPanel.get(); }
    CustomHelpComponent* getCustomPanel() const noexcept { return customPanel.get(); }
    juce::Component* getOverlay() const noexcept { return overlay.get(); }

private:
    std::unique_ptr<juce::DrawableButton> addArrowButton (const juce::String& normalName, const juce::String& overName,
                                                          const juce::String& tooltip);
    void placeTextPanel (juce::Rectangle<int> area, const juce::String& title, const juce::String& text);

    CorvComponent& owner;
    std::unique_ptr<juce::Label> pageLabel;
    std::unique_ptr<juce::DrawableButton> previousButton;
    std::unique_ptr<juce::DrawableButton> nextButton;
    std::unique_ptr<HelpTextComponent> textPanel;
    std::unique_ptr<CustomHelpComponent> customPanel;
    const juce::Array<int> pageIds;
    int currentIndex;
    const CorvComponent::HelpAreaMap* const helpAreas;
    const int panelWidth;
    const int layoutMode;
    const HelpWords words;
    std::unique_ptr<juce::Component> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpComponent)
};

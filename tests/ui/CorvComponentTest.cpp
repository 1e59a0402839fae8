// The component base: it paints no ground unless asked, its hooks do nothing by default, its five
// factories make styled, visible, attached widgets (buttons 0xff5f5f5f with white text, editors
// that are disabled exactly when not editable, labels that let clicks through, hyperlinks that
// reach their listener and open only web addresses), and the close button draws its circle and
// cross in its three colours.

#include "ui/toolkit/CorvComponent.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
// Counts clicks as a listener, so a test can tell that a notification came, and how many. Each
// test declares it before the button it listens to, so it is still alive when that button is
// destroyed.
class ClickCounter : public juce::Button::Listener
{
public:
    void buttonClicked (juce::Button*) override { ++clicks; }
    int clicks = 0;
};
} // namespace

// The component and its style belong to the fixture, while the widgets a test gets from the
// factories are locals of the test's body. The widgets therefore go first, and the component never
// loses its children's parent while they live.
class CorvComponentTest : public fixtures::StyledTest
{
protected:
    // The size is set here because the background test reads pixels by position, up to (299, 199),
    // the last one of a 300 by 200 picture.
    CorvComponentTest() { component.setSize (300, 200); }

    CorvComponent component { style };
};

TEST_F (CorvComponentTest, PaintsNothingUnlessItsGroundIsAskedFor)
{
    const auto bare = fixtures::snapshot (component, "corv-component-bare");
    // Counting over the whole bounds makes a single stray pixel fail the test, which a few sampled
    // points would miss.
    EXPECT_EQ (fixtures::countPixelsOtherThan (bare, bare.getBounds(), juce::Colours::transparentBlack), 0);

    component.setPaintsBackground (true);
    const auto ground = fixtures::snapshot (component, "corv-component-ground");
    // The area runs from 10 to 289 across and from 10 to 189 down: a margin of 10 pixels on each
    // side keeps the rounded corners and their blended edge out of the comparison.
    EXPECT_TRUE (fixtures::areaIs (ground, { 10, 10, 280, 180 }, panelColour));
    EXPECT_TRUE (fixtures::pixelIs (ground, { 0, 0 }, juce::Colours::transparentBlack)) << "rounded corners";
    EXPECT_TRUE (fixtures::pixelIs (ground, { 299, 199 }, juce::Colours::transparentBlack));
}

TEST_F (CorvComponentTest, HooksDoNothingByDefault)
{
    // Handed to addHelpAreas and expected to come back empty: the default hook must leave the
    // caller's list as it found it.
    juce::Array<int> pageIds;

    EXPECT_FALSE (component.hasHelp());
    EXPECT_EQ (component.showHelp (0), nullptr);
    component.addHelpAreas (&component, pageIds);
    component.update();
    component.layoutContent();
    component.scrollToHelpArea (40);
    EXPECT_EQ (component.getNumRows(), 0);
    EXPECT_EQ (component.getHelpScrollOffset(), 0);
    EXPECT_TRUE (pageIds.isEmpty());
    // Asked last on purpose: a null map after all the calls above shows that none of the hooks
    // creates it in passing. Callers must therefore check for null before reading the map.
    EXPECT_EQ (component.getHelpAreas(), nullptr) << "the help-area map is made only when an area is added";
}

TEST_F (CorvComponentTest, KeepsTheLatestAreaOfEachHelpPage)
{
    component.addHelpArea (3, { 10, 20, 30, 40 });
    component.addHelpArea (5, { 0, 0, 100, 25 });
    // Page 3 comes a second time, with page 5 in between. The rectangle has the same 30 by 40 size
    // and only a new position, so (15, 25) in place of (10, 20) tells which of the two was kept.
    component.addHelpArea (3, { 15, 25, 30, 40 });

    // An assertion, not an expectation, because the next check dereferences the pointer.
    ASSERT_NE (component.getHelpAreas(), nullptr);
    EXPECT_EQ (*component.getHelpAreas(),
               (CorvComponent::HelpAreaMap { { 3, { 15, 25, 30, 40 } }, { 5, { 0, 0, 100, 25 } } }));
}

TEST_F (CorvComponentTest, AButtonIsDarkenedPaletteGreyWithWhiteTextAndWorksWithoutAListener)
{
    // darker (0.4f) multiplies each colour channel by 1 / 1.4 and leaves the alpha alone: a grey
    // of 134, for example, becomes 95, which is 0x5f. The literal below pins the palette entry as
    // well as the factor.
    const auto normal = style.palette[1].darker (0.4f);
    EXPECT_EQ (normal, juce::Colour (0xff5f5f5f));

    auto button = component.addButton (nullptr, "Save", "Save the patch");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getParentComponent(), &component);
    // The factory appends the button as the last child, and JUCE paints later children over
    // earlier ones, so a new widget lies in front of those already there.
    EXPECT_EQ (component.getIndexOfChildComponent (button.get()), component.getNumChildComponents() - 1);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getButtonText(), "Save");
    EXPECT_EQ (button->getTooltip(), "Save the patch");
    EXPECT_FALSE (button->getWantsKeyboardFocus());
    EXPECT_FALSE (button->isBlinking());
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), normal);
    EXPECT_EQ (button->findColour (juce::TextButton::textColourOnId), juce::Colours::white);

    button->triggerClick();
    fixtures::pumpMessagesUntil ([&button] { return ! button->isDown(); }, 1000);

    button->setBounds (0, 0, 120, 40);
    // The button gets its bounds just before this, as the areas checked below are positions in a
    // picture of 120 by 40.
    const auto picture = fixtures::snapshot (*button, "corv-button");
    // The upper half of a wide bar is its own colour; the lower half shades towards the foot.
    EXPECT_TRUE (fixtures::areaIs (picture, { 6, 4, 10, 12 }, normal));
    // Text edges are blended with the ground, so only the solid parts of the letters are pure
    // white. A minimum count shows that white text is there without tying the test to the exact
    // shape or place of the glyphs.
    EXPECT_GT (fixtures::countPixels (picture, { 20, 2, 80, 36 }, juce::Colours::white), 10) << "white text";
}

TEST_F (CorvComponentTest, AButtonTellsItsListener)
{
    ClickCounter counter;
    auto button = component.addButton (&counter, "OK", {});

    // triggerClick only posts the click. The listener hears it when the message loop runs, so the
    // count can be judged only after the pump below.
    button->triggerClick();
    // The pump's own result is not checked: if the click never came, the comparison below fails
    // and shows the count.
    fixtures::pumpMessagesUntil ([&counter] { return counter.clicks == 1; }, 1000);
    EXPECT_EQ (counter.clicks, 1);
}

TEST_F (CorvComponentTest, TextEditorsAreDisabledAndReadOnlyExactlyWhenNotEditable)
{
    // 180 characters in all. At a font height of 17 they need far more than three lines of an
    // editor 120 pixels wide, which gives the wrapping check below a wide margin.
    const auto longText =
        juce::String::repeatedString ("a line long enough to wrap several times in a narrow editor ", 3);

    for (const bool editable : { false, true })
    {
        for (const bool multiLine : { false, true })
        {
            // Each failure inside the loops is printed with this text, which tells the four
            // combinations apart.
            SCOPED_TRACE (juce::String ("editable ") + (editable ? "yes" : "no") + ", multi-line "
                          + (multiLine ? "yes" : "no"));

            auto editor = component.addTextEditor (longText, 17.0f, "Notes", editable, multiLine, juce::Colours::white,
                                                   juce::Colour (0xff202020));
            // The width must be set before the text height is read, since it decides where a
            // multi-line editor wraps.
            editor->setBounds (0, 0, 120, 200);

            EXPECT_EQ (editor->getParentComponent(), &component);
            EXPECT_TRUE (editor->isVisible());
            EXPECT_EQ (editor->getText(), longText) << "the text is set whether or not it can be edited";
            // Enabled and read-only are separate states in JUCE: a read-only editor that is still
            // enabled could take the focus and let its text be selected. Both are checked so that
            // neither is dropped as a duplicate of the other.
            EXPECT_EQ (editor->isEnabled(), editable);
            EXPECT_EQ (editor->isReadOnly(), ! editable);
            EXPECT_EQ (editor->isMultiLine(), multiLine);
            EXPECT_EQ (editor->getTooltip(), "Notes");
            EXPECT_EQ (editor->getFont().getTypefaceName(), style.optima.getTypefaceName());
            EXPECT_EQ (editor->getFont().getHeight(), 17.0f);
            EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::white);
            EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xff202020));
            // Zero means that the editor shows its text as it is, not masked by a repeated
            // character.
            EXPECT_EQ (editor->getPasswordCharacter(), 0);

            // With the font at 17 this is 17, so wrapped text must be taller than 51 pixels and
            // unwrapped text at most 34. The limits are loose because a line's height need not
            // equal the font's.
            const auto oneLine = (int) std::ceil (editor->getFont().getHeight());

            if (multiLine)
                EXPECT_GT (editor->getTextHeight(), 3 * oneLine) << "the text wraps";
            else
                EXPECT_LE (editor->getTextHeight(), 2 * oneLine) << "the text stays on one line";
        }
    }
}

TEST_F (CorvComponentTest, LabelsAreGreyLeftAlignedAndLetClicksThrough)
{
    auto label = component.addLabel ("Input", "The input level", "bebas");

    EXPECT_EQ (label->getParentComponent(), &component);
    EXPECT_TRUE (label->isVisible());
    // The caption is held as the label's text only. Code that looks a label up by its component
    // name will not find it.
    EXPECT_TRUE (label->getName().isEmpty());
    EXPECT_EQ (label->getText(), "Input");
    EXPECT_EQ (label->getTooltip(), "The input level");
    EXPECT_EQ (label->getFont().getTypefaceName(), "bebas");
    EXPECT_EQ (label->getFont().getHeight(), 30.0f);
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);

    // Both start as the opposite of what is expected, so the checks pass only if the call really
    // wrote to them.
    bool self = true, children = false;
    label->getInterceptsMouseClicks (self, children);
    // The label itself is passed over when the mouse is hit-tested, so a click lands on whatever
    // lies behind it. Its children, if it had some, could still be clicked.
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    label->setBounds (0, 0, 200, 40);
    const auto picture = fixtures::snapshot (*label, "corv-label");
    // The last 50 of 200 pixels lie well past the short, left-aligned text, so only a painted
    // ground could colour them.
    EXPECT_TRUE (fixtures::areaIs (picture, { 150, 0, 50, 40 }, juce::Colours::transparentBlack))
        << "labels have a transparent ground";
}

TEST_F (CorvComponentTest, ImagesShowTheirImage)
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), juce::Colours::orange);

    auto shown = component.addImage (image, "Warning");
    EXPECT_EQ (shown->getParentComponent(), &component);
    EXPECT_TRUE (shown->isVisible());
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // their pixels look alike, so a redrawn or converted copy would fail here.
    EXPECT_EQ (shown->getImage(), image);
    EXPECT_EQ (shown->getTooltip(), "Warning");

    // A null image is valid input: the widget is still made and simply paints nothing.
    auto empty = component.addImage ({}, {});
    empty->setBounds (0, 0, 10, 10);
    const auto picture = fixtures::snapshot (*empty, "corv-image-empty");
    EXPECT_EQ (fixtures::countPixelsOtherThan (picture, picture.getBounds(), juce::Colours::transparentBlack), 0);
}

TEST_F (CorvComponentTest, HyperlinksReachOnlyTheirListenerUntilTheyHaveAnAddress)
{
    // Declared first, so that it is in place for both clicks below and is destroyed after the
    // link.
    fixtures::LaunchRecorder launches;
    ClickCounter counter;
    // Set before the link is made, since its font is measured in units: 0.6 of 40 gives a height
    // of 24 pixels.
    style.setUnitSize (40);

    auto link = component.addHyperlink (&counter, "by Someone", "Who made this");
    EXPECT_EQ (link->getParentComponent(), &component);
    EXPECT_TRUE (link->isVisible());
    EXPECT_EQ (link->getButtonText(), "by Someone");
    EXPECT_EQ (link->getTooltip(), "Who made this");
    EXPECT_TRUE (link->getURL().isEmpty());
    EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), juce::Colours::lightgrey);
    // The vertical flags are masked out, so the test pins only the left alignment.
    EXPECT_EQ (link->getJustificationType().getOnlyHorizontalFlags(), juce::Justification::left);

    link->triggerClick();
    // Waits for the button's return from its pressed state as well as for the click, so that the
    // pictures below show the link at rest.
    fixtures::pumpMessagesUntil ([&counter, &link] { return counter.clicks == 1 && ! link->isDown(); }, 1000);
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_TRUE (launches.webPages.isEmpty());

    // The font is the optima face at 0.6 units, kept at that height whatever the link's size:
    // the text's drawn height does not follow the component.
    link->setBounds (0, 0, 300, 100);
    const auto tall = fixtures::snapshot (*link, "corv-hyperlink");
    link->setBounds (0, 0, 300, 60);
    const auto shorter = fixtures::snapshot (*link, "corv-hyperlink-shorter");
    // Scans the rows from the top: the first with a drawn pixel fixes top, the last one fixes
    // bottom. Ink in rows 38 to 61 gives 61 - 38 + 1 = 24. A blank picture gives minus its height,
    // so two blank ones of 100 and 60 rows would differ and fail the comparison instead of passing
    // it.
    const auto inkHeight = [] (const juce::Image& picture) {
        int top = picture.getHeight(), bottom = -1;
        for (int y = 0; y < picture.getHeight(); ++y)
            if (fixtures::countPixelsOtherThan (picture, { 0, y, picture.getWidth(), 1 },
                                                juce::Colours::transparentBlack)
                > 0)
            {
                top = juce::jmin (top, y);
                bottom = y;
            }
        return bottom - top + 1;
    };
    EXPECT_EQ (inkHeight (tall), inkHeight (shorter));
    // With the font at 24 pixels, ink as tall as a whole unit of 40 would mean that the link's own
    // height had entered the font size.
    EXPECT_LT (inkHeight (tall), 40);

    link->setURL (juce::URL ("https://example.com/banks"));
    link->triggerClick();
    fixtures::pumpMessagesUntil ([&counter] { return counter.clicks == 2; }, 1000);
    EXPECT_EQ (counter.clicks, 2);
    // Compares the whole list, so the click made before the link had an address must have left no
    // entry, and this one exactly one.
    EXPECT_EQ (launches.webPages, juce::StringArray ("https://example.com/banks"));
}

TEST_F (CorvComponentTest, HyperlinksNeverOpenAddressesOtherThanWebPages)
{
    fixtures::LaunchRecorder launches;
    ClickCounter counter;
    auto link = component.addHyperlink (&counter, "credits", {});

    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm" })
    {
        link->setURL (juce::URL (address));
        link->triggerClick();
    }

    // Waits for the third click to be heard, because an empty page list means nothing while clicks
    // are still queued.
    fixtures::pumpMessagesUntil ([&counter] { return counter.clicks == 3; }, 1000);
    EXPECT_EQ (counter.clicks, 3) << "the listener still hears every click";
    EXPECT_TRUE (launches.webPages.isEmpty());
}

//==============================================================================
class CloseButtonTest : public fixtures::StyledTest
{
protected:
    // The pixel positions in the drawing test hold for a button of 24 by 24 only. Another size
    // here means working them out again.
    CloseButtonTest() { button.setSize (24, 24); }

    /** The picture of the button in a state, its pixels' colours without their coverage. */
    juce::Image pictureIn (juce::Button::ButtonState state, const juce::String& name)
    {
        // The state is set directly, without a mouse, and must be set before the picture is taken.
        button.setState (state);
        return fixtures::snapshot (button, name);
    }

    // Must stay declared above the button: members are initialised in the order of declaration,
    // and the button's constructor takes this colour.
    const juce::Colour hover = style.palette[7];
    CorvComponent::CloseButton button { hover };
};

TEST_F (CloseButtonTest, IsNamedCloseAndCarriesItsHoverColour)
{
    EXPECT_EQ (button.getName(), "Close");
    // JUCE's Button takes one string for both its name and its text, so the two can differ only
    // because one of them was set again afterwards.
    EXPECT_EQ (button.getButtonText(), "CloseButton");
    EXPECT_EQ (button.getHoverColour(), hover);
}

TEST_F (CloseButtonTest, DrawsItsCrossAndCircleInTheColourOfItsState)
{
    // One row for each state, with the colour it must give to the whole drawing. The name serves
    // twice, as the picture's name and as the trace that tells which state failed.
    const struct
    {
        juce::Button::ButtonState state;
        juce::Colour colour;
        const char* name;
    } states[] = {
        { juce::Button::buttonNormal, juce::Colours::grey, "close-button-rest" },
        { juce::Button::buttonOver, hover, "close-button-hover" },
        { juce::Button::buttonDown, juce::Colours::lightgrey, "close-button-pressed" },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        const auto picture = pictureIn (s.state, s.name);

        // The cross: two lines 2 pixels thick from (6, 6) to (18, 18) and from (18, 6) to (6, 18).
        for (const auto p :
             { juce::Point<int> (7, 7), juce::Point<int> (9, 9), juce::Point<int> (12, 12), juce::Point<int> (16, 16),
               juce::Point<int> (16, 7), juce::Point<int> (14, 9), juce::Point<int> (9, 14), juce::Point<int> (7, 16) })
            EXPECT_TRUE (fixtures::pixelIs (picture, p, s.colour)) << p.toString();

        // Past the ends of the cross, and between its arms inside the circle: nothing.
        for (const auto p : { juce::Point<int> (4, 4), juce::Point<int> (19, 19), juce::Point<int> (12, 7),
                              juce::Point<int> (7, 12), juce::Point<int> (12, 17) })
            EXPECT_TRUE (fixtures::pixelIs (picture, p, juce::Colours::transparentBlack)) << p.toString();

        // The circle from (3, 3) to (21, 21), 1 pixel thick: partly covered pixels of the state's
        // colour where it crosses the middle lines, nothing outside it.
        for (const auto p : { juce::Point<int> (12, 3), juce::Point<int> (12, 20), juce::Point<int> (3, 12),
                              juce::Point<int> (20, 12) })
        {
            // How far the thin line covers a pixel depends on the smoothing of its edge, so the
            // alpha is read from the picture instead of being predicted.
            const auto pixel = picture.getPixelAt (p.x, p.y);
            EXPECT_GT (pixel.getAlpha(), 60) << p.toString();
            // Compares with the state's colour at the pixel's own alpha. The coverage was judged
            // by the lower limit above, so this check is about the colour alone.
            EXPECT_TRUE (fixtures::pixelIs (picture, p, s.colour.withAlpha (pixel.getAlpha()), 3)) << p.toString();
        }

        for (const auto p :
             { juce::Point<int> (12, 1), juce::Point<int> (1, 12), juce::Point<int> (22, 12), juce::Point<int> (2, 2) })
            EXPECT_TRUE (fixtures::pixelIs (picture, p, juce::Colours::transparentBlack)) << p.toString();
    }
}

//==============================================================================
class CorvComponentWindowTest : public fixtures::StyledDisplayTest
{
protected:
    // As a member, the page is destroyed after the widgets and the window that a test declares in
    // its body.
    CorvComponent page { style };
};

TEST_F (CorvComponentWindowTest, TheCloseButtonFollowsTheMouse)
{
    ClickCounter counter;
    CorvComponent::CloseButton close (style.palette[7]);
    close.addListener (&counter);
    page.setSize (100, 100);
    page.addAndMakeVisible (close);
    // Bounds of 38 to 62 in both directions put the button's centre at (50, 50) on the page, where
    // the mouse goes below.
    close.setBounds (38, 38, 24, 24);
    // Made after the page has its size and child, and declared last, so the window goes before the
    // button and the page it shows.
    fixtures::TestWindow window (page);

    // Page point (50, 50) is (12, 12) inside the button, where the two lines of the cross meet.
    // That pixel is fully covered, so it holds the state's plain colour with no blending.
    const auto centreColour = [&close] (const juce::String& name) {
        return fixtures::snapshot (close, name).getPixelAt (12, 12);
    };

    EXPECT_EQ (centreColour ("close-button-window-rest"), juce::Colours::grey);

    window.moveMouse ({ 50, 50 });
    EXPECT_TRUE (close.isOver());
    EXPECT_EQ (centreColour ("close-button-window-hover"), style.palette[7]);

    window.pressMouse ({ 50, 50 });
    EXPECT_TRUE (close.isDown());
    EXPECT_EQ (centreColour ("close-button-window-pressed"), juce::Colours::lightgrey);

    window.releaseMouse ({ 50, 50 });
    // A JUCE button clicks by default when the mouse is released over it, not when it is pressed,
    // so the count is taken only now.
    EXPECT_EQ (counter.clicks, 1);

    // (5, 5) is on the page but outside the button's square, which starts at 38, so the button
    // must fall back to its resting colour.
    window.moveMouse ({ 5, 5 });
    EXPECT_FALSE (close.isOver());
    EXPECT_EQ (centreColour ("close-button-window-left"), juce::Colours::grey);
}

TEST_F (CorvComponentWindowTest, TypingReachesOnlyAnEditableTextEditor)
{
    page.setSize (300, 100);
    auto editable = page.addTextEditor ("", 18.0f, {}, true, false, juce::Colours::white, juce::Colours::black);
    // Differs from the first editor in its text and in the editable flag. Colours, font and size
    // are the same, so the flag accounts for the different behaviour.
    auto fixed = page.addTextEditor ("fixed", 18.0f, {}, false, false, juce::Colours::white, juce::Colours::black);
    editable->setBounds (10, 10, 280, 30);
    fixed->setBounds (10, 50, 280, 30);
    fixtures::TestWindow window (page);

    window.click ({ 100, 25 });
    // Typed keys go to the component with the focus, so without this the text check below would
    // say nothing about the editor.
    ASSERT_TRUE (window.focus (*editable));
    window.type ("Bass 1");
    // Takes the "1" off "Bass 1" before the "2" is typed, which shows that editing keys reach the
    // editor as well as characters.
    window.pressKey (juce::KeyPress (juce::KeyPress::backspaceKey));
    window.type ("2");
    EXPECT_EQ (editable->getText(), "Bass 2");

    // (100, 65) lies inside the second editor, which spans 50 to 80 down the page.
    window.click ({ 100, 65 });
    EXPECT_FALSE (fixed->hasKeyboardFocus (false)) << "a disabled editor takes no focus";
    // Asking for the focus in code must fail just as the click did.
    EXPECT_FALSE (window.focus (*fixed));
    window.type ("xy");
    EXPECT_EQ (fixed->getText(), "fixed");
}

TEST_F (CorvComponentWindowTest, FactoryButtonsAreClickedButNeverTakeTheKeyboardFocus)
{
    ClickCounter counter;
    page.setSize (200, 80);
    auto editor = page.addTextEditor ("", 18.0f, {}, true, false, juce::Colours::white, juce::Colours::black);
    auto button = page.addButton (&counter, "Apply", {});
    editor->setBounds (10, 10, 180, 25);
    button->setBounds (10, 45, 100, 25);
    fixtures::TestWindow window (page);

    ASSERT_TRUE (window.focus (*editor));
    // Lands on the button, which spans 10 to 110 across and 45 to 70 down. The editor had the
    // focus before the click, so a button that took it would show at once.
    window.click ({ 50, 57 });
    EXPECT_EQ (counter.clicks, 1);
    EXPECT_FALSE (button->hasKeyboardFocus (false));
    EXPECT_TRUE (editor->hasKeyboardFocus (false)) << "the editor keeps the focus";

    // Return clicks a JUCE button that has the keyboard focus, which is why the focus must stay in
    // the editor after a click on the button.
    window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    window.pressKey (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (counter.clicks, 1) << "keys go to the editor, not the button";
}

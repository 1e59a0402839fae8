// The editor shell on a real display: the processor opens it at 1000 x 667 with the aspect ratio
// held at 1.5, its look and feel becomes the default with the program's colours and drawables,
// and its main window shows the terms page until they are accepted, then the control panel, painted
// in the style's ground colour, with pages' titles in the style's title face; its pages log only
// what was on screen, nothing of an editor a host dropped unseen. The footer's help tour leaves the
// current patch and its unsaved changes alone.

#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/MCPlugin.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/EULAComponent.h"
#include "ui/main/FooterComponent.h"
#include "ui/main/MainComponent.h"

#include "support/GuiEnvironment.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
/** A page with nothing but the product's name in the style's title face over the window ground,
    filling it a fifth of the page high. */
class TitlePage : public CorvComponent
{
public:
    explicit TitlePage (UiStyle& styleToUse)
        : CorvComponent (styleToUse)
    {
        setOpaque (true);
    }

    static juce::String getTitle() { return PELVANORE_PRODUCT_NAME; }

    juce::Font getTitleFont() const { return getStyle().bebas.withHeight ((float) getHeight() * 0.2f); }

    juce::Rectangle<int> getTitleArea() const
    {
        return getLocalBounds().withSizeKeepingCentre (getWidth(), juce::roundToInt (getTitleFont().getHeight()));
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (windowColour);
        g.setColour (lightTextColour);
        g.setFont (getTitleFont());
        g.drawText (getTitle(), getTitleArea(), juce::Justification::centred, false);
    }
};

/** Mean absolute difference of the brightness of two images over an area, 0 to 1. */
double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness());

    return sum / (double) (area.getWidth() * area.getHeight());
}

/** The title page's title drawn as outlines of the given typeface, over the window ground, at the
    title page's place in the editor. */
juce::Image titleInTypeface (juce::Typeface::Ptr typeface, const TitlePage& titlePage,
                             juce::Rectangle<int> editorBounds)
{
    juce::Image image (juce::Image::ARGB, editorBounds.getWidth(), editorBounds.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (windowColour);

    const auto area = titlePage.getTitleArea().translated (0, titlePage.getY()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (typeface).withHeight (titlePage.getTitleFont().getHeight()),
                          TitlePage::getTitle(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, 1, 1.0f);

    juce::Path outlines;
    glyphs.createPath (outlines);
    g.setColour (lightTextColour);
    g.fillPath (outlines);
    return image;
}

void saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (PELVANORE_BINARY_DIR).getChildFile ("screenshots").getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

class EditorShell : public DisplayTest
{
protected:
    void SetUp() override
    {
        // The process's own display with a window manager's atoms, before JUCE first connects:
        // the terms page's test puts its editor on the desktop.
        fixtures::prepareTestDisplay();
        DisplayTest::SetUp();

        if (! IsSkipped())
            processor = MCPlugin::create();
    }

    void TearDown() override
    {
        processor.reset();
        DisplayTest::TearDown();
    }

    std::unique_ptr<CorvellaPluginAudioProcessorEditor> openEditor()
    {
        auto* editor = dynamic_cast<CorvellaPluginAudioProcessorEditor*> (processor->createEditor());
        EXPECT_NE (editor, nullptr);
        return std::unique_ptr<CorvellaPluginAudioProcessorEditor> (editor);
    }

    fixtures::TemporaryHome home; // the processor's controller keeps its settings here
    std::unique_ptr<MCPlugin> processor;
};

TEST_F (EditorShell, OpensAt1000By667AndResizable)
{
    EXPECT_TRUE (processor->hasEditor());
    auto editor = openEditor();

    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 667);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (editor->getConstrainer()->getFixedAspectRatio(), 1.5);

    ASSERT_NE (editor->getMainComponent(), nullptr);
    EXPECT_EQ (editor->getMainComponent()->getBounds(), editor->getLocalBounds());
}

TEST_F (EditorShell, HoldsTheAspectRatioWhenDraggedToAnotherSize)
{
    auto editor = openEditor();

    struct Drag
    {
        juce::Rectangle<int> target;
        bool top, left, bottom, right;
    };

    for (auto drag : { Drag { { 0, 0, 1200, 667 }, false, false, true, true },   // corner, wider
                       Drag { { 0, 0, 1000, 500 }, false, false, true, false },  // bottom edge, lower
                       Drag { { 0, 0, 600, 667 }, false, false, false, true } }) // right edge, narrower
    {
        editor->getConstrainer()->setBoundsForComponent (editor.get(), drag.target, drag.top, drag.left, drag.bottom,
                                                         drag.right);

        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.5, 0.01) << editor->getBounds().toString();
        EXPECT_EQ (editor->getMainComponent()->getBounds(), editor->getLocalBounds());
    }
}

TEST_F (EditorShell, InstallsItsLookAndFeelAsTheDefaultUntilItCloses)
{
    auto editor = openEditor();
    auto& lookAndFeel = editor->getCorvLookAndFeel();

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (&editor->getMainComponent()->getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (&lookAndFeel.getStyle(), &processor->getStyle());

    EXPECT_NE (lookAndFeel.getSliderThumb (true), nullptr);
    EXPECT_NE (lookAndFeel.getSliderThumb (false), nullptr);
    EXPECT_NE (lookAndFeel.getRightArrow (false), nullptr);
    EXPECT_NE (lookAndFeel.getRightArrow (true), nullptr);

    editor.reset();
    EXPECT_EQ (dynamic_cast<CorvLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorShell, AnEditorStillOpenTakesTheDefaultBackWhenALaterOneCloses)
{
    // Two instances, each with its editor open, as in a host with the plug-in on two tracks.
    auto secondProcessor = MCPlugin::create();
    auto first = openEditor();
    auto second = std::unique_ptr<CorvellaPluginAudioProcessorEditor> (
        dynamic_cast<CorvellaPluginAudioProcessorEditor*> (secondProcessor->createEditor()));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second->getCorvLookAndFeel());

    // Fonts the first editor resolves after the second has closed still come from the archive.
    second.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first->getCorvLookAndFeel());
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (juce::Font ("bebas", 18.0f, juce::Font::plain).getTypefacePtr()->getName(), "bebas");

    first.reset();
    EXPECT_EQ (dynamic_cast<CorvLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    secondProcessor.reset();
}

TEST_F (EditorShell, EveryEditorSetsTheSameWidgetColours)
{
    const std::vector<std::pair<int, juce::uint32>> expected {
        { juce::TextButton::buttonColourId, 0xff000000 },
        { juce::TextButton::buttonOnColourId, 0xff4444ff },
        { juce::TextButton::textColourOnId, 0xff000000 },
        { juce::TextButton::textColourOffId, 0xff000000 },
        { juce::PopupMenu::backgroundColourId, 0xe6666666 },
        { juce::PopupMenu::textColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff333333 },
        { juce::ComboBox::backgroundColourId, 0xff555555 },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::TooltipWindow::backgroundColourId, 0xffffffff },
        { juce::TooltipWindow::textColourId, 0xff000000 },
        { juce::TooltipWindow::outlineColourId, 0x4c000000 },
        { juce::AlertWindow::backgroundColourId, 0xffededed },
        { juce::AlertWindow::textColourId, 0xff000000 },
        { juce::AlertWindow::outlineColourId, 0xff000000 },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::TextEditor::outlineColourId, 0xe6666666 },
        { juce::TextEditor::focusedOutlineColourId, 0xe6666666 },
        { juce::TextEditor::highlightColourId, 0xff868686 }, // palette entry 1
    };

    auto first = openEditor();
    auto second = openEditor(); // a second view of the same instance, as a host may open

    for (auto* editor : { first.get(), second.get() })
        for (auto& [colourId, argb] : expected)
            EXPECT_EQ (editor->getCorvLookAndFeel().findColour (colourId).getARGB(), argb)
                << "colour id 0x" << std::hex << colourId;

    // Closing the later one leaves the first drawing with its own look and feel.
    second.reset();
    EXPECT_EQ (&first->getMainComponent()->getLookAndFeel(), &first->getCorvLookAndFeel());
}

TEST_F (EditorShell, ShowsTheTermsPageUntilTheyAreAcceptedThenThePanel)
{
    auto editor = openEditor();
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* main = editor->getMainComponent();
    main->heartbeat();

    auto* terms = dynamic_cast<EULAComponent*> (main->getPage());
    ASSERT_NE (terms, nullptr) << "a fresh home shows the terms page first";
    EXPECT_EQ (terms->getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));

    terms->getAcceptButton().triggerClick();
    fixtures::pumpMessagesUntil ([main] { return main->getPage() == nullptr; });
    EXPECT_EQ (main->getPage(), nullptr) << "the accepted terms page is gone";
    EXPECT_EQ (processor->getController()->getSettings()->getValue ("eula-plugin"), "1.2.1");

    main->heartbeat();
    EXPECT_NE (dynamic_cast<AdvancedControlComponent*> (main->getPage()), nullptr) << "the next tick builds the panel";
    editor.reset();

    // What the user saw, each once: the panel built while the terms stood in for it was never seen.
    juce::StringArray log;
    log.addLines (processor->getController()->getLogFile().loadFileAsString());
    EXPECT_EQ (std::count (log.begin(), log.end(), "Show EULA"), 1) << log.joinIntoString ("\n");
    EXPECT_EQ (std::count (log.begin(), log.end(), "Close EULA"), 1) << log.joinIntoString ("\n");
    EXPECT_EQ (std::count (log.begin(), log.end(), "Close Advanced Control"), 1) << log.joinIntoString ("\n");
    EXPECT_LT (log.indexOf ("Show EULA"), log.indexOf ("Close EULA"));
    EXPECT_LT (log.indexOf ("Close EULA"), log.indexOf ("Close Advanced Control"));
}

TEST_F (EditorShell, AnEditorAHostDropsUnseenLogsNothingOfItsPages)
{
    // A host may make editors only to ask about them, and delete them without ever putting them on
    // the desktop, even after the plug-in's heartbeat has built their pages.
    for (const bool termsAccepted : { false, true })
    {
        SCOPED_TRACE (termsAccepted ? "terms accepted" : "fresh home");

        if (termsAccepted)
            processor->getController()->setEulaAccepted();

        const auto logBefore = processor->getController()->getLogFile().getSize();
        {
            auto editor = openEditor();
            editor->getMainComponent()->heartbeat();
            editor->getMainComponent()->heartbeat();
            ASSERT_NE (editor->getMainComponent()->getPage(), nullptr);
        }

        const auto added = processor->getController()->getLogFile().loadFileAsString().substring ((int) logBefore);
        EXPECT_FALSE (added.contains ("EULA")) << added;
        EXPECT_FALSE (added.contains ("Close Advanced Control")) << added;
    }
}

TEST_F (EditorShell, PaintsTheWindowGroundAndTheTitleInTheArchiveTitleFace)
{
    processor->getController()->setEulaAccepted();
    auto editor = openEditor();
    editor->getMainComponent()->heartbeat();
    auto* main = editor->getMainComponent();
    auto* panel = dynamic_cast<AdvancedControlComponent*> (main->getPage());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 4, 1000, 663));

    const auto panelShot = editor->createComponentSnapshot (editor->getLocalBounds());
    saveScreenshot (panelShot, "editor.png");
    EXPECT_EQ (panelShot.getPixelAt (500, 20).getARGB(), FooterComponent::groundColour.getARGB()) << "the footer";
    EXPECT_EQ (panelShot.getPixelAt (251, 200).getARGB(), windowColour.getARGB()) << "between the columns";

    // A page's title, painted through the editor's look and feel.
    ASSERT_TRUE (main->showPage (std::make_unique<TitlePage> (main->getStyle()), false));
    auto* titlePage = dynamic_cast<TitlePage*> (main->getPage());
    ASSERT_NE (titlePage, nullptr);

    const auto screenshot = editor->createComponentSnapshot (editor->getLocalBounds());
    saveScreenshot (screenshot, "editor-title-page.png");

    // Ground: the window colour everywhere outside the title, corner resizer aside.
    for (auto point : { juce::Point<int> (2, 2), juce::Point<int> (997, 2), juce::Point<int> (2, 664),
                        juce::Point<int> (500, 60), juce::Point<int> (500, 600) })
        EXPECT_EQ (screenshot.getPixelAt (point.x, point.y).getARGB(), windowColour.getARGB()) << point.toString();

    // Title: light text, in the archive's bebas face rather than the system's sans-serif.
    auto& lookAndFeel = editor->getCorvLookAndFeel();
    auto archiveFace = lookAndFeel.getTypefaceForFont (juce::Font ("bebas", 10.0f, juce::Font::plain));
    auto systemFace = juce::Font::getDefaultTypefaceForFont (juce::Font (10.0f));
    ASSERT_EQ (archiveFace->getName(), "bebas");
    ASSERT_NE (systemFace->getName(), "bebas");

    EXPECT_EQ (titlePage->getTitleFont().getTypefacePtr().get(), archiveFace.get());

    const auto titleArea = titlePage->getTitleArea().translated (0, titlePage->getY());
    int lightPixels = 0;

    for (int y = titleArea.getY(); y < titleArea.getBottom(); ++y)
        for (int x = titleArea.getX(); x < titleArea.getRight(); ++x)
            if (screenshot.getPixelAt (x, y).getBrightness() > 0.8f)
                ++lightPixels;

    EXPECT_GT (lightPixels, 1000) << "the title is drawn";

    const auto bounds = editor->getLocalBounds();
    const auto inArchiveFace =
        meanDifference (screenshot, titleInTypeface (archiveFace, *titlePage, bounds), titleArea);
    const auto inSystemFace = meanDifference (screenshot, titleInTypeface (systemFace, *titlePage, bounds), titleArea);

    EXPECT_LT (inArchiveFace, 0.01);
    EXPECT_GT (inSystemFace, 5.0 * inArchiveFace);
}

TEST_F (EditorShell, TheHelpTourLeavesTheCurrentPatchAndItsChangesAlone)
{
    auto* controller = processor->getController();
    controller->setEulaAccepted();
    auto editor = openEditor();
    auto* main = editor->getMainComponent();
    main->heartbeat();
    auto* panel = dynamic_cast<AdvancedControlComponent*> (main->getPage());
    ASSERT_NE (panel, nullptr);

    juce::String error;
    ASSERT_TRUE (controller->loadPatch ("Default", error)) << error;
    const int gainControl = 2;
    controller->applyControlValue (gainControl, 0.37);
    const auto changed = controller->getControlValue (gainControl);
    const auto logFile = controller->getLogFile();
    const auto logBefore = logFile.loadFileAsString();
    EXPECT_TRUE (logBefore.contains ("Load Patch:")) << "the log shows patch loads: " << logBefore;

    auto& footer = dynamic_cast<FooterComponent&> (*panel->getSection (PanelSection::footer));
    footer.buttonClicked (&footer.getHelpButton());
    main->heartbeat();

    ASSERT_NE (main->getHelpOverlay(), nullptr) << "the tour shows";
    const auto logAfter = logFile.loadFileAsString().substring (logBefore.length());
    EXPECT_FALSE (logAfter.contains ("Load Patch:")) << logAfter;
    EXPECT_EQ (controller->getControlValue (gainControl), changed) << "the unsaved change survives";
    EXPECT_EQ (controller->getSettings()->getValue ("help-visited"), "2");
}

// ScalableSVG: sized from its drawable, scaled by width with the aspect ratio kept, stretched
// onto its area when painted, transparent to the mouse.

#include "ui/toolkit/ScalableSVG.h"

#include "support/GuiEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** A drawable that deletes its children with itself. */
struct OwningComposite : juce::DrawableComposite
{
    ~OwningComposite() override { deleteAllChildren(); }
};

/** A drawable covering (0, 0, width, height): red on its left half, blue on its right. */
std::unique_ptr<juce::Drawable> rectangles (float width, float height)
{
    auto drawable = std::make_unique<OwningComposite>();

    for (auto [x, colour] : { std::pair { 0.0f, juce::Colours::red }, std::pair { width / 2.0f, juce::Colours::blue } })
    {
        auto* half = new juce::DrawableRectangle();
        half->setRectangle (juce::Parallelogram<float> ({ x, 0.0f, width / 2.0f, height }));
        half->setFill (colour);
        half->setStrokeThickness (0.0f);
        drawable->addAndMakeVisible (half);
    }

    drawable->resetBoundingBoxToContentArea();
    return drawable;
}
} // namespace

class ScalableSVGTest : public GuiTest
{
};

TEST_F (ScalableSVGTest, TakesTheSizeOfItsDrawable)
{
    ScalableSVG svg (rectangles (200.0f, 50.0f));

    EXPECT_EQ (svg.getWidth(), 200);
    EXPECT_EQ (svg.getHeight(), 50);
    EXPECT_EQ (svg.getArea(), juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 50.0f));
    EXPECT_TRUE (svg.isVisible());
}

TEST_F (ScalableSVGTest, ScalesToAWidthKeepingTheAspectRatio)
{
    struct Case
    {
        float width;
        int expectedHeight;
    };

    for (auto c : { Case { 400.0f, 100 }, Case { 100.0f, 25 }, Case { 30.0f, 8 } }) // 7.5 rounds to 8
    {
        ScalableSVG svg (rectangles (200.0f, 50.0f));
        svg.setTopLeftPosition (12, 34);
        svg.setDisplayWidth (c.width);

        EXPECT_EQ (svg.getWidth(), (int) c.width);
        EXPECT_EQ (svg.getHeight(), c.expectedHeight) << c.width;
        EXPECT_EQ (svg.getPosition(), juce::Point<int> (12, 34)) << "the position stays";
    }
}

TEST_F (ScalableSVGTest, StretchesTheDrawableOntoItsArea)
{
    ScalableSVG svg (rectangles (200.0f, 50.0f));
    svg.setDisplayWidth (100.0f);

    const auto image = svg.createComponentSnapshot (svg.getLocalBounds());
    ASSERT_EQ (image.getWidth(), 100);
    ASSERT_EQ (image.getHeight(), 25);

    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (48, 23), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (52, 1), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (98, 23), juce::Colours::blue);
}

TEST_F (ScalableSVGTest, LetsMouseClicksThrough)
{
    juce::Component parent;
    parent.setSize (300, 100);
    parent.setVisible (true);

    ScalableSVG svg (rectangles (200.0f, 50.0f));
    parent.addChildComponent (svg);

    bool clicksSelf = true, clicksChildren = true;
    svg.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
    EXPECT_EQ (parent.getComponentAt (10, 10), &parent);
}

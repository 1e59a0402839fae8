// The style object: lookups in the embedded resource archive, drawable recolouring, the fonts
// and their archive typefaces, the palette and the shade.

#include "ui/toolkit/UiStyle.h"
#include "ui/toolkit/CorvLookAndFeel.h"

#include "support/GuiEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
/** A ZIP archive of text entries, in the given order. */
juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;

    // The builder owns the streams and reads them in writeToStream, and each stream holds its own
    // copy of its text. Entries are added as they come, so two of the same name both reach the
    // archive in their order.
    for (auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, name,
                          juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** Every fill colour of the drawable's shapes, however deeply nested. */
void collectFillColours (const juce::Component& component, std::set<juce::uint32>& colours)
{
    // Solid fills alone are collected; a gradient or image fill has no single colour and is passed
    // over, and so are stroke colours.
    if (auto* shape = dynamic_cast<const juce::DrawableShape*> (&component))
        if (shape->getFill().isColour())
            colours.insert (shape->getFill().colour.getARGB());

    // A JUCE drawable is a component and a group holds its shapes as children, so walking the
    // component tree reaches shapes inside nested groups.
    for (auto* child : component.getChildren())
        collectFillColours (*child, colours);
}

std::set<juce::uint32> fillColoursOf (const juce::Drawable& drawable)
{
    std::set<juce::uint32> colours;
    collectFillColours (drawable, colours);
    return colours;
}

// Opaque ARGB forms of the SVG colours #555555, #ffff00 and #ff00ff: the grey that recolouring
// writes and the two markers it replaces.
constexpr juce::uint32 markerGrey = 0xff555555;
constexpr juce::uint32 yellowMarker = 0xffffff00;
constexpr juce::uint32 magentaMarker = 0xffff00ff;
} // namespace

//==============================================================================
class EmbeddedArchive : public GuiTest
{
protected:
    // Built without arguments, the style reads the embedded archive; ArchiveOfOurOwn below hands
    // in its own bytes instead.
    UiStyle style;
};

TEST_F (EmbeddedArchive, HoldsEveryDrawableTheProgramLoads)
{
    for (auto name :
         { "slider_thumb_normal", "slider_thumb_disabled", "leftarrow_normal", "leftarrow_down", "rightarrow_normal",
           "rightarrow_down", "helpleft", "helpleft_over", "helpright", "helpright_over", "vnlogo", "setup" })
    {
        // The name goes in without its extension; the archive built further down shows that
        // "lower" finds the entry "lower.svg".
        auto drawable = style.loadDrawable (name);
        ASSERT_NE (drawable, nullptr) << name;
        // An SVG can parse and still draw nothing, which a check for null alone would miss.
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << name;
    }
}

TEST_F (EmbeddedArchive, LeavesOutTheDrawablesThatStayAbsent)
{
    EXPECT_EQ (style.loadDrawable ("header_background"), nullptr);
    EXPECT_EQ (style.loadDrawable ("flow_standalone_daw"), nullptr);
    EXPECT_EQ (style.loadDrawable (""), nullptr);
}

TEST_F (EmbeddedArchive, ComparesEntryNamesWithTheirCase)
{
    // Finding the entry by its exact name first shows that it exists, so the nulls below come from
    // the changed case alone.
    EXPECT_NE (style.loadDrawable ("leftarrow_normal"), nullptr);

    for (auto name : { "Leftarrow_normal", "leftarrow_Normal", "LEFTARROW_NORMAL", "leftarrow_normaL" })
        EXPECT_EQ (style.loadDrawable (name), nullptr) << name;

    EXPECT_TRUE (style.loadImage ("Warning").isValid());
    EXPECT_FALSE (style.loadImage ("warning").isValid());
}

TEST_F (EmbeddedArchive, DecodesTheWarningImage)
{
    const auto warning = style.loadImage ("Warning");
    ASSERT_TRUE (warning.isValid());
    EXPECT_EQ (warning.getWidth(), 64);
    EXPECT_EQ (warning.getHeight(), 64);
    EXPECT_EQ (warning.getPixelAt (0, 0).getAlpha(), 0);     // outside the triangle
    EXPECT_EQ (warning.getPixelAt (32, 32).getAlpha(), 255); // inside it

    EXPECT_FALSE (style.loadImage ("Missing").isValid());
}

TEST_F (EmbeddedArchive, HoldsTheTypefacesAndTheMetronomeClicks)
{
    // openEntry takes the full entry name with its extension, unlike loadDrawable and loadImage.
    for (auto entry : { "bebasneue.font", "optima.font", "prosto-one.font", "xolonium.font" })
        EXPECT_NE (style.openEntry (entry), nullptr) << entry;

    juce::WavAudioFormat wav;

    for (auto entry : { "click_high.wav", "click_low.wav" })
    {
        auto stream = style.openEntry (entry);
        ASSERT_NE (stream, nullptr) << entry;

        // The reader takes over the released stream. The true argument makes JUCE delete the
        // stream even when no reader can be made, so a bad entry does not leak it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
        ASSERT_NE (reader, nullptr) << entry;
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_GT (reader->lengthInSamples, 0);
        // The sample rate is a double, so the quotient is in seconds with its fraction kept: at
        // 44100 Hz the limit of 0.1 is 4410 samples.
        EXPECT_LT (reader->lengthInSamples / reader->sampleRate, 0.1) << "a click is short";

        juce::Range<float> level;
        // One channel is read, so one range is enough. Its end is the highest sample value, where
        // 1.0 is full scale; a silent or very faint click would stay below the 0.5 asked for.
        reader->readMaxLevels (0, reader->lengthInSamples, &level, 1);
        EXPECT_GT (level.getEnd(), 0.5f) << entry;
        EXPECT_LE (level.getEnd(), 1.0f) << entry;
    }
}

//==============================================================================
TEST (DrawableRecolouring, ReplacesBothMarkersInAnyCaseByDarkGrey)
{
    // The last case holds near misses: #FFFF01 is one digit away from yellow and #00FFFF has the
    // digits of a marker in another order, so both must come back unchanged, upper case included.
    const std::map<juce::String, juce::String> cases {
        { "fill=\"#FFFF00\"", "fill=\"#555555\"" },
        { "fill=\"#ffff00\"", "fill=\"#555555\"" },
        { "fill=\"#FF00FF\"", "fill=\"#555555\"" },
        { "fill=\"#fF00Ff\"", "fill=\"#555555\"" },
        { "a=\"#FFFF00\" b=\"#ff00ff\"", "a=\"#555555\" b=\"#555555\"" },
        { "fill=\"#FFFF01\" stroke=\"#00FFFF\"", "fill=\"#FFFF01\" stroke=\"#00FFFF\"" },
    };

    for (auto& [svg, expected] : cases)
        EXPECT_EQ (UiStyle::recolourMarkers (svg), expected) << svg;
}

TEST_F (EmbeddedArchive, DrawsTheHighlightedPartsOfArchiveDrawablesInDarkGrey)
{
    for (auto name : { "leftarrow_down", "rightarrow_down", "helpleft_over", "helpright_over" })
    {
        auto drawable = style.loadDrawable (name);
        ASSERT_NE (drawable, nullptr) << name;

        // A set holds a colour at most once, so a count of 1 means that the grey occurs somewhere,
        // not that a single shape has it.
        const auto colours = fillColoursOf (*drawable);
        EXPECT_EQ (colours.count (markerGrey), 1u) << name;
        EXPECT_EQ (colours.count (yellowMarker), 0u) << name;
        EXPECT_EQ (colours.count (magentaMarker), 0u) << name;
    }
}

class ArchiveOfOurOwn : public GuiTest
{
protected:
    // Each entry serves one test: markers in lower and upper case, text that is not XML, XML whose
    // root is not svg, and one name used twice with different fills, blue first and green second.
    const juce::MemoryBlock zip = zipOf ({
        { "lower.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                       "<rect width=\"10\" height=\"10\" fill=\"#ffff00\"/></svg>" },
        { "magenta.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                         "<rect width=\"10\" height=\"10\" fill=\"#FF00FF\"/></svg>" },
        { "notxml.svg", "this is not XML" },
        { "notsvg.svg", "<html><body/></html>" },
        { "twice.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                       "<rect width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>" },
        { "twice.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                       "<rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>" },
    });

    // The style reads the zip's memory in place, so the block has to outlive it. Members are built
    // in the order of their declaration and destroyed in reverse, which is why zip must stay
    // declared above style.
    UiStyle style { zip.getData(), zip.getSize() };
};

TEST_F (ArchiveOfOurOwn, RecoloursMarkersWrittenInLowerCase)
{
    auto drawable = style.loadDrawable ("lower");
    ASSERT_NE (drawable, nullptr);
    // Comparing the whole set also proves that no marker colour is left beside the grey.
    EXPECT_EQ (fillColoursOf (*drawable), std::set<juce::uint32> { markerGrey });

    drawable = style.loadDrawable ("magenta");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (fillColoursOf (*drawable), std::set<juce::uint32> { markerGrey });
}

TEST_F (ArchiveOfOurOwn, YieldsNullForTextThatIsNotAnSvgDocument)
{
    // The two fail at different stages: "notxml" cannot be parsed at all, while "notsvg" is
    // well-formed XML with the wrong root element.
    EXPECT_EQ (style.loadDrawable ("notxml"), nullptr);
    EXPECT_EQ (style.loadDrawable ("notsvg"), nullptr);
}

TEST_F (ArchiveOfOurOwn, TakesTheFirstOfTwoEntriesWithTheSameName)
{
    auto drawable = style.loadDrawable ("twice");
    ASSERT_NE (drawable, nullptr);
    // Blue is the fill of the first "twice.svg"; the second would give 0xff00ff00.
    EXPECT_EQ (fillColoursOf (*drawable), std::set<juce::uint32> { 0xff0000ff });
}

TEST_F (ArchiveOfOurOwn, ReadsTheBytesWhereTheyLie)
{
    // Not a copy: the style's stream reads the caller's memory.
    EXPECT_EQ (style.resourceStream.getData(), zip.getData());
    EXPECT_EQ (style.resourceStream.getDataSize(), zip.getSize());
}

class UiStyleArchive : public GuiTest
{
};

TEST_F (UiStyleArchive, OverBytesThatAreNoZipHasNoEntries)
{
    // sizeof counts the terminating zero too, which does no harm in bytes that are meant to be no
    // archive.
    const char garbage[] = "definitely not a zip archive";
    UiStyle style (garbage, sizeof (garbage));

    // Bytes without a zip directory give an empty archive, so lookups fail in the same way as for
    // an unknown name.
    EXPECT_EQ (style.resources.getNumEntries(), 0);
    EXPECT_EQ (style.loadDrawable ("leftarrow_normal"), nullptr);
    EXPECT_FALSE (style.loadImage ("Warning").isValid());
}

//==============================================================================
// Fonts and palettes are plain values, but JUCE keeps its typeface cache in the GUI environment.
class UiStyleFonts : public GuiTest
{
};

TEST_F (UiStyleFonts, StartAtTheDefaultUnit)
{
    UiStyle style;
    EXPECT_EQ (style.unitSize, 25);
    // The heights follow from the unit: 25 * 0.6 = 15 for optima, and 1.2 times that, 18, for
    // bebas.
    EXPECT_EQ (style.optima.getHeight(), 15.0f);
    EXPECT_EQ (style.bebas.getHeight(), 18.0f);
    EXPECT_EQ (style.optima.getTypefaceName(), "optima");
    EXPECT_EQ (style.bebas.getTypefaceName(), "bebas");
    EXPECT_EQ (style.optima.getStyleFlags(), juce::Font::plain);
    EXPECT_EQ (style.bebas.getStyleFlags(), juce::Font::plain);
}

TEST_F (UiStyleFonts, FollowTheUnitSize)
{
    struct Case
    {
        int unit;
        float optima;
        float bebas;
    };

    // Heights are compared exactly, so the bebas values are written as products in single
    // precision. For a unit of 32, optima is 32 * 0.6 = 19.2 and bebas 19.2f * 1.2f, which may
    // differ from the literal 23.04f in its last bit.
    for (auto c : { Case { 25, 15.0f, 18.0f }, Case { 32, 19.2f, 19.2f * 1.2f }, Case { 50, 30.0f, 36.0f },
                    Case { 1, 0.6f, 0.6f * 1.2f } })
    {
        UiStyle style;
        style.setUnitSize (c.unit);
        EXPECT_EQ (style.unitSize, c.unit);
        EXPECT_EQ (style.optima.getHeight(), c.optima) << c.unit;
        EXPECT_EQ (style.bebas.getHeight(), c.bebas) << c.unit;
        EXPECT_EQ (style.bebas.getTypefaceName(), "bebas");
    }

    // Ties the product used above to the plain number, within a tolerance, since the two need not
    // be equal bit for bit.
    EXPECT_NEAR (19.2f * 1.2f, 23.04f, 1.0e-5f);
}

class ArchiveTypefaces : public GuiTest
{
protected:
    // GoogleTest calls SetUp after the fixture is constructed, so lookAndFeel is made while the
    // palette is still unfilled, and the colours arrive only here.
    void SetUp() override { style.fillPalette(); }

    juce::String typefaceNameFor (const juce::String& fontName)
    {
        // Asking the look-and-feel directly keeps JUCE's typeface cache out of the answer. A null
        // typeface becomes an empty name, so the caller's comparison fails instead of the test
        // crashing.
        auto typeface = lookAndFeel->getTypefaceForFont (juce::Font (fontName, 18.0f, juce::Font::plain));
        return typeface != nullptr ? typeface->getName() : juce::String();
    }

    // Has to stay above lookAndFeel, whose initialiser takes this style.
    UiStyle style;
    std::unique_ptr<CorvLookAndFeel> lookAndFeel = std::make_unique<CorvLookAndFeel> (style);
};

TEST_F (ArchiveTypefaces, ResolveTheProgramsFontNamesInAnyCase)
{
    // JUCE's placeholder for the default sans-serif font is among the names, so a font created
    // without a typeface name is drawn in optima too.
    const std::map<juce::String, juce::String> cases {
        { "bebas", "bebas" },   { "BEBAS", "bebas" },   { "optima", "optima" },
        { "Optima", "optima" }, { "oPTIMA", "optima" }, { juce::Font::getDefaultSansSerifFontName(), "optima" },
        { "prosto", "prosto" }, { "Prosto", "prosto" }, { "logo", "logo" },
        { "LOGO", "logo" },
    };

    for (auto& [fontName, typeface] : cases)
        EXPECT_EQ (typefaceNameFor (fontName), typeface) << fontName;
}

TEST_F (ArchiveTypefaces, LeaveOtherNamesToTheSystem)
{
    const std::set<juce::String> archiveNames { "bebas", "optima", "prosto", "logo" };
    const auto helvetica = typefaceNameFor ("Helvetica");
    // Which face stands in for Helvetica depends on the system, so the test asks only that it is
    // none of the archive's four.
    EXPECT_EQ (archiveNames.count (helvetica), 0u) << helvetica;
}

TEST_F (ArchiveTypefaces, ReadEachTypefaceOnceAndKeepIt)
{
    auto first = lookAndFeel->getTypefaceForFont (style.bebas);
    // Another height must give the same object: a typeface is kept by its name, not by its size.
    auto second = lookAndFeel->getTypefaceForFont (style.bebas.withHeight (40.0f));
    EXPECT_EQ (first.get(), second.get());
    EXPECT_NE (first.get(), lookAndFeel->getTypefaceForFont (style.optima).get());
}

TEST_F (ArchiveTypefaces, HoldTheGlyphsOfLatinText)
{
    for (auto font : { style.bebas, style.optima, juce::Font ("prosto", 18.0f, 0), juce::Font ("logo", 18.0f, 0) })
    {
        auto typeface = lookAndFeel->getTypefaceForFont (font);
        ASSERT_NE (typeface, nullptr);

        // The string is given as UTF-8, so the last four bytes become two accented letters and the
        // loop runs over ten characters, not twelve bytes.
        for (auto c : juce::String (juce::CharPointer_UTF8 ("AZaz09?!\xc3\xa9\xc3\x9c"))) // with e-acute and U-umlaut
        {
            juce::Path outline;
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1);
            EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline)) << typeface->getName() << " " << (int) c;
            EXPECT_FALSE (outline.isEmpty()) << typeface->getName() << " " << (int) c;
            // JUCE returns one more offset than glyphs: the first is where the glyph starts and
            // the second where the next would, so this is the advance of the character.
            EXPECT_GT (offsets[1], 0.0f);
        }
    }
}

TEST_F (ArchiveTypefaces, MeasureTextInProportionToTheUnit)
{
    auto typeface = lookAndFeel->getTypefaceForFont (style.bebas);
    // Making the font from the typeface itself avoids a lookup by name, so both widths come from
    // the archive's face.
    const auto widthAt25 = juce::Font (typeface).withHeight (style.bebas.getHeight()).getStringWidthFloat ("DUNMERRO");

    style.setUnitSize (32);
    const auto widthAt32 = juce::Font (typeface).withHeight (style.bebas.getHeight()).getStringWidthFloat ("DUNMERRO");

    EXPECT_GT (widthAt25, 0.0f);
    // The bebas height goes from 18 to 23.04, a ratio of 1.28, which is 32 / 25; the tolerance
    // allows for rounding in the widths.
    EXPECT_NEAR (widthAt32 / widthAt25, 32.0f / 25.0f, 1.0e-3f);
}

//==============================================================================
class UiStylePalette : public GuiTest
{
};

TEST_F (UiStylePalette, IsTransparentUntilFilled)
{
    UiStyle style;

    for (auto colour : style.palette)
        EXPECT_EQ (colour.getARGB(), 0u);
}

TEST_F (UiStylePalette, HoldsTheProgramsTenColours)
{
    UiStyle style;
    style.fillPalette();

    // Entries 1 and 6 hold the same grey, so a mix-up of those two would not show here.
    const juce::uint32 expected[] = { 0xff242424, 0xff868686, 0xffea8c55, 0xffc95d63, 0xff266dd3,
                                      0xff8963ba, 0xff868686, 0xffd9f0ff, 0xffee8434, 0xff48a448 };

    for (size_t i = 0; i < style.palette.size(); ++i)
        EXPECT_EQ (style.palette[i].getARGB(), expected[i]) << "entry " << i;
}

TEST_F (UiStylePalette, PanelsDarkenByTheShade)
{
    UiStyle style;
    style.fillPalette();
    EXPECT_EQ (style.shade, 0.3f);

    const double contrast = 0.8; // the setting's default
    // The shade is what the contrast leaves of 1, here 0.2.
    style.shade = (float) (1.0 - contrast);
    // Each channel of 0xff266dd3 is divided by 1 + 0.2 and cut to a whole number: 38 / 1.2 = 31.7
    // gives 0x1f, 109 / 1.2 = 90.8 gives 0x5a and 211 / 1.2 = 175.8 gives 0xaf.
    EXPECT_EQ (style.shaded (style.palette[4]).getARGB(), 0xff1f5aafu);

    style.shade = 0.0f;
    EXPECT_EQ (style.shaded (style.palette[4]), style.palette[4]);

    // A larger contrast gives a smaller shade and a brighter panel.
    style.shade = 0.5f;
    const auto darker = style.shaded (style.palette[2]);
    style.shade = 0.1f;
    EXPECT_GT (style.shaded (style.palette[2]).getBrightness(), darker.getBrightness());
    // Shading changes the colour channels alone; a panel stays opaque.
    EXPECT_EQ (darker.getAlpha(), 0xff);
}

TEST (ToolkitConstants, HaveTheirValues)
{
    EXPECT_EQ (windowColour.getARGB(), 0xff202020u);
    EXPECT_EQ (panelColour.getARGB(), 0xff3c3c3cu);
    EXPECT_EQ (lightTextColour.getARGB(), 0xffecececu);
    EXPECT_EQ (dialogColour.getARGB(), 0xffc8c8c8u);
    // The capital letter does not matter to the lookup, which finds the archive's "optima" in any
    // case.
    EXPECT_EQ (labelFontName, "Optima");
}

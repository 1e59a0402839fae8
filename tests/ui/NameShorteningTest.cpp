// How a name too long for its place is cut: after a word, before its qualifier in brackets, which
// keeps its last path step (where the identifiers of two plug-ins of one name differ); and when
// JUCE's fitted text shows a name other than whole with its lines broken at blanks.

#include "ui/toolkit/NameShortening.h"

#include "support/UiRig.h"

#include <gtest/gtest.h>

class NameShorteningTest : public fixtures::StyledTest
{
};

TEST_F (NameShorteningTest, ANameIsCutBeforeItsQualifierWhichKeepsItsEnd)
{
    const auto font = style.optima.withHeight (14.0f);
    const auto widthOf = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };
    const juce::String namesake = "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/Overdrive)";
    const juce::String copy = "MDA Overdrive (LV2 https://pelvanore.example/tests/Tgan)";

    const struct
    {
        const char* what;
        juce::String name;
        float width;
        const char* starts; // how the shortened name starts
        const char* ends;   // and ends
    } cases[] = {
        { "fits: whole", namesake, widthOf (namesake) + 1.0f, "MDA Overdrive (LV2 http", "/Overdrive)" },
        { "no qualifier: cut at its end", "Allpass delay line, cubic spline interpolation", 120.0f, "Allpass", "..." },
        { "a format: the head cut before it", "Allpass delay line, cubic spline interpolation (LV2)", 150.0f, "Allpass",
          "... (LV2)" },
        { "an identifier: the head whole beside its end", namesake, widthOf ("MDA Overdrive (...a/Overdrive)") + 1.0f,
          "MDA Overdrive (...", "/Overdrive)" },
        { "the other identifier", copy, widthOf ("MDA Overdrive (...a/Overdrive)") + 1.0f, "MDA Overdrive (...",
          "/Tgan)" },
        { "narrower still: both cut, each keeping its part", copy, widthOf ("MDA Ov... (.../Tgan)") + 1.0f, "MDA",
          "Tgan)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shortened = NameShortening::shorten (c.name, font, c.width);
        EXPECT_LE (widthOf (shortened), c.width) << shortened;
        EXPECT_TRUE (shortened.startsWith (c.starts)) << shortened;
        EXPECT_TRUE (shortened.endsWith (c.ends)) << shortened;
        EXPECT_EQ (shortened == c.name, widthOf (c.name) <= c.width) << shortened;
    }

    // The qualifier is the last group in brackets, nested ones matched; a name that is nothing but
    // one has none.
    using Split = std::pair<juce::String, juce::String>;
    EXPECT_EQ (NameShortening::splitQualifier ("Cabinet 1 (1_180)"), Split ("Cabinet 1", "(1_180)"));
    EXPECT_EQ (NameShortening::splitQualifier ("Gain (VST3 /a (b)/Gain.vst3 #1f)"),
               Split ("Gain", "(VST3 /a (b)/Gain.vst3 #1f)"));
    EXPECT_EQ (NameShortening::splitQualifier ("(LV2)"), Split());
    EXPECT_EQ (NameShortening::splitQualifier ("Tube Amp"), Split());
    EXPECT_EQ (NameShortening::cutEnd ("Tube Amp", font, 1.0f), "");
}

TEST_F (NameShorteningTest, ANameIsCutAfterAWordAndAQualifierBeforeItsLastPathStep)
{
    const auto font = style.optima.withHeight (14.0f);
    const auto widthOf = [&font] (const juce::String& text) { return font.getStringWidthFloat (text); };
    const juce::String twinZ = "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/OverdrivZ)";
    const juce::String twinW = "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/OverdrivW)";
    const juce::String longWords = "Allpass delay line, cubic spline interpolation";
    const juce::String vst3 = "Gain (VST3 /usr/lib/vst3/Pelvanore Gain.vst3 #1f)";

    const struct
    {
        juce::String name;
        juce::String widthOfText; // the place is as wide as this text and one pixel
        juce::String shown;
    } cases[] = {
        { twinZ, twinZ, twinZ },
        { twinZ, "MDA Overdrive (.../OverdrivZ)", "MDA Overdrive (.../OverdrivZ)" },
        { twinW, "MDA Overdrive (.../OverdrivW)", "MDA Overdrive (.../OverdrivW)" },
        { twinW, "MDA Overdrive (.../OverdrivW", "MDA... (.../OverdrivW)" },
        { twinW, "MDA... (.../OverdrivW)", "MDA... (.../OverdrivW)" },
        { longWords, "Allpass delay line, cub...", "Allpass delay line..." },
        { longWords + " (LV2)", "Allpass delay line... (LV2)", "Allpass delay line... (LV2)" },
        { vst3, "Gain (.../Pelvanore Gain.vst3 #1f)", "Gain (.../Pelvanore Gain.vst3 #1f)" },
        // Where not even a first word fits beside the qualifier, the ellipsis stands for the head;
        // a name without one is cut inside its first word then.
        { twinW, "MD... (.../OverdrivW)", "... (.../OverdrivW)" },
        { "Supercalifragilistic Delay", "Supercal...", "Supercal..." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NameShortening::shorten (c.name, font, widthOf (c.widthOfText) + 1.0f), c.shown)
            << c.name << " in the width of " << c.widthOfText;

    // At every width from the narrowest the twins fit in to their whole width: whole words of the
    // head, and the whole qualifier or its last path step, which tells the twins apart.
    const auto whole = juce::StringArray { "...", "MDA...", "MDA Overdrive" };
    const auto qualifiers = juce::StringArray { "(LV2 http://drobilla.net/plugins/mda/OverdrivW)", "(.../OverdrivW)" };

    for (float width = widthOf ("... (.../OverdrivW)") + 1.0f; width <= widthOf (twinW) + 1.0f; width += 3.0f)
    {
        const auto shown = NameShortening::shorten (twinW, font, width);
        const auto [head, qualifier] = NameShortening::splitQualifier (shown);
        EXPECT_TRUE (whole.contains (head)) << shown << " at " << width;
        EXPECT_TRUE (qualifiers.contains (qualifier)) << shown << " at " << width;
        EXPECT_LE (widthOf (shown), width) << shown;
    }

    // Each part cut alone, as a name on two lines shows them.
    EXPECT_EQ (NameShortening::cutQualifier ("(LV2 http://drobilla.net/plugins/mda/OverdrivW)", font,
                                             widthOf ("(...mda/OverdrivW)") + 1.0f),
               "(.../OverdrivW)");
    EXPECT_EQ (NameShortening::cutEnd ("MDA Overdrive", font, widthOf ("MDA Overdr...") + 1.0f), "MDA...");
    EXPECT_EQ (NameShortening::shortestTail ("(LV2)"), "(LV2)");
    EXPECT_EQ (NameShortening::shortestTail ("(LV2 urn:pelvanore:gain)"), "(...:gain)");
}

TEST_F (NameShorteningTest, AFittedLayoutIsBrokenOrCutUnlessItShowsTheNameWholeBrokenAtBlanks)
{
    const auto font = style.bebas.withHeight (25.0f);
    const struct
    {
        const char* name;
        float width;
        bool brokenOrCut;
    } cases[] = {
        { "Tube Amp", 146.0f, false },
        { "Pelvanore Test Sine (VST3)", 146.0f, false }, // two lines, broken at a blank
        { "MDA Overdrive (LV2 http://drobilla.net/plugins/mda/Overdrive)", 146.0f, true },
        { "Supercalifragilisticexpialidocious Delay", 60.0f, true },
    };

    for (const auto& c : cases)
    {
        juce::GlyphArrangement layout;
        layout.addFittedText (font, c.name, 0.0f, 0.0f, c.width, 26.0f, juce::Justification::centred, 2);
        EXPECT_EQ (NameShortening::isBrokenOrCut (layout, c.name), c.brokenOrCut) << c.name;
    }
}

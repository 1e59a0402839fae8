// The module factory's rules over every family this build registers, as one table: built-in names
// first (exact or any case), then the format names, then the hosted formats; identifiers that
// name no built-in response (including numbers too large for their type) fall through to the
// hosted formats and fail with their message; an error on entry leaves only built-in names.

#include "rack/BuiltInModules.h"
#include "rack/ImpulseIdentifier.h"

#include "effects/AmpEffect.h"
#include "effects/DelayEffect.h"
#include "effects/convolution/ConvolverEffect.h"
#include "effects/convolution/ReverbEffect.h"
#include "midimachines/SustainMidiProcessor.h"

#include <gtest/gtest.h>

namespace
{

/** What the factory made: the module's name, "null" or "error: " + the text. */
juce::String made (const juce::String& identifier, const juce::String& format, const juce::String& name = {},
                   bool restoring = false, juce::String error = {})
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    d.pluginFormatName = format;
    d.name = name;

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    ModuleContext context;
    context.pluginFormats = &formats;

    const auto module = getModuleRegistry().create (d, context, restoring, error);

    if (module == nullptr)
        return error.isEmpty() ? juce::String ("null") : "error: " + error;

    juce::String result = module->getName();
    if (auto* amp = dynamic_cast<AmpEffect*> (module.get()))
        result << " (amp kind " << (int) amp->getKind() << ")";
    if (auto* reverb = dynamic_cast<ReverbEffect*> (module.get()))
        result << " (" << reverb->getImpulse().getNumSamples() << " samples)";
    if (dynamic_cast<SustainMidiProcessor*> (module.get()) != nullptr)
        result << " (machine)";
    return result;
}
} // namespace

TEST (ModuleFactory, FollowsItsRulesAndEdgeCasesOverEveryFamily)
{
    const struct
    {
        const char* identifier;
        const char* format;
        const char* name;
        bool restoring;
        const char* expected;
    } cases[] = {
        // Built-in names: exact rows are case-sensitive, any-case rows are not.
        { "tube amp", "", "", false, "error: there is no module called \"tube amp\"" },
        { "Tube Amp", "", "", false, "Tube Amp (amp kind 1)" },
        { "Tube Amp (HQ)", "", "", false, "Tube Amp (amp kind 1)" },
        { "Vorn Amp", "", "", false, "Vorn Amp (amp kind 0)" },
        { "sustain", "", "", false, "Sustain (machine)" },
        { "SUSTAIN", "", "", false, "Sustain (machine)" },
        { "Sustain", "", "", false, "Sustain (machine)" },
        // Stage 1 comes before the format is looked at.
        { "Delay", "VST", "", false, "Delay" },
        { "Delay", "Reverb", "", true, "Delay" },
        // Built-in impulse responses.
        { "1_1801053456648607582", "Built-in", "Cabinet 1", false, "Cabinet 1" },
        { "100_7", "Built-in", "", false, "Reverb (19456 samples)" },
        { "1_0", "Built-in", "", false, "error: there is no Built-in module \"1_0\"" },
        { "0_5", "Built-in", "", false, "error: there is no Built-in module \"0_5\"" },
        { "1", "Built-in", "", false, "error: there is no Built-in module \"1\"" },
        { "abc_1", "Built-in", "", false, "error: there is no Built-in module \"abc_1\"" },
        { "99999999999_1", "Built-in", "", false, "error: there is no Built-in module \"99999999999_1\"" },
        { "1_99999999999999999999", "Built-in", "", false,
          "error: there is no Built-in module \"1_99999999999999999999\"" },
        // The reverb: the digits select nothing; a state to come means nothing is synthesised.
        { "2751769258435193524", "Reverb", "", false, "Reverb (19456 samples)" },
        { "2751769258435193524", "Reverb", "", true, "Reverb (0 samples)" },
        { "", "Reverb", "", false, "Reverb (19456 samples)" },
        // Native modules: an empty identifier makes nothing and says nothing.
        { "", "NHX", "", false, "null" },
        { "", "EQX", "", false, "null" },
        // Formats nobody makes.
        { "x", "Bogus", "", false, "error: there is no Bogus module \"x\"" },
        { "/no/such/plugin.vst3", "VST", "", false, "error: there is no VST module \"/no/such/plugin.vst3\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.identifier) + " / " + c.format);
        EXPECT_EQ (made (c.identifier, c.format, c.name, c.restoring), c.expected);
    }
}

TEST (ModuleFactory, AnErrorOnEntryLeavesOnlyTheBuiltInNames)
{
    EXPECT_EQ (made ("Delay", "", {}, false, "earlier"), "Delay");
    EXPECT_EQ (made ("100_7", "Built-in", {}, false, "earlier"), "error: earlier");
    EXPECT_EQ (made ("x", "Bogus", {}, false, "earlier"), "error: earlier");
}

TEST (ImpulseIdentifier, ReadsKindAndIdAndRefusesWhatDoesNotFit)
{
    const struct
    {
        const char* text;
        bool parses;
        int kind;
        juce::int64 id;
    } cases[] = {
        { "1_1801053456648607582", true, 1, 1801053456648607582LL },
        { "100_7", true, 100, 7 },
        { "1", true, 1, 0 },
        { "_5", true, 0, 5 },
        { "", true, 0, 0 },
        { "1_2_3", true, 1, 2 },
        { "1_9223372036854775807", true, 1, 9223372036854775807LL },
        { "1_9223372036854775808", false, 0, 0 },
        { "2147483648_1", false, 0, 0 },
        { "abc_1", false, 0, 0 },
        { "1_-5", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = ImpulseIdentifier::parse (c.text);
        ASSERT_EQ (parsed.has_value(), c.parses);
        if (parsed.has_value())
        {
            EXPECT_EQ (parsed->kind, c.kind);
            EXPECT_EQ (parsed->id, c.id);
        }
    }

    EXPECT_EQ (ImpulseIdentifier::leadingNumber ("-9223372036854775808"), std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (ImpulseIdentifier::leadingNumber ("12ab"), 12);
}

// The sampler's editor: built by the program's table for code 10, the credit link's place and
// width at the unit size, the credit looked up by the module's display name, its text and address
// from the copyright line, and a click that opens only web addresses through the launcher.

#include "ui/editors/SamplerEditorComponent.h"

#include "instruments/sfz/SFZSamplerSynth.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/UiContextFixture.h"
#include "support/UiRig.h"
#include "ui/editors/ModuleEditorFactory.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Rect = juce::Rectangle<int>;

constexpr int samplerSlot = 7;

/** A main window whose update check announced the banks the test gives it, by exact name. */
class BankWindow : public fixtures::RecordingMainWindow
{
public:
    using RecordingMainWindow::RecordingMainWindow;

    // Notes every name asked for, found or not, so a test can count the lookups. The returned
    // pointer leads into the map, where it stays valid while other banks are added, because map
    // nodes don't move.
    const SampleBankRecord* findSampleBankUpdate (const juce::String& bankName) const override
    {
        asked.add (bankName);
        const auto found = banks.find (bankName);
        return found == banks.end() ? nullptr : &found->second;
    }

    // Files the record under the full display name but stores the name without its suffix:
    // "Strings (SFZ)" is the key and "Strings" the record's name. Announcing the same name again
    // overwrites the earlier record.
    void announce (const juce::String& displayName, const juce::String& copyright)
    {
        SampleBankRecord record;
        record.name = displayName.upToLastOccurrenceOf (" (SFZ)", false, false);
        record.copyright = copyright;
        banks[displayName] = record;
    }

    std::map<juce::String, SampleBankRecord> banks;
    // Mutable because the lookup that fills it is a const override.
    mutable juce::StringArray asked;
};

// Each test announces its banks first and builds the editor afterwards, since the credit is looked
// up while the editor is being built.
class SamplerEditorTest : public fixtures::UiContextFixture
{
protected:
    // The path need not exist, because nothing is loaded here. The name "Strings (SFZ)" that the
    // editor looks up is available without the bank's contents.
    SamplerEditorTest() { fakes.rack.put (samplerSlot, new SFZSamplerSynth ("/nowhere/Strings/Strings.sfz")); }

    // Goes through the program's own table, so a missing or wrong row there fails every test that
    // builds an editor. Returns null after recording that failure, so callers must check the
    // result.
    std::unique_ptr<SamplerEditorComponent> makeEditor()
    {
        auto built = makeModuleEditor (context, main, samplerSlot, EditorRegistry::program());
        auto* editor = dynamic_cast<SamplerEditorComponent*> (built.get());
        EXPECT_NE (editor, nullptr);

        if (editor == nullptr)
            return nullptr;

        // Ownership is given up only after the cast has succeeded. On the early return above the
        // editor still belongs to its first owner, which deletes it.
        built.release();
        return std::unique_ptr<SamplerEditorComponent> (editor);
    }

    BankWindow main { style };
};
} // namespace

TEST_F (SamplerEditorTest, TheLinkLiesUnderTheBandAndTheEditorIsFiveUnitsWide)
{
    // The pixel numbers below hold for this unit size only.
    ASSERT_EQ (style.unitSize, 25);
    main.announce ("Strings (SFZ)", "Jane Doe;http://127.0.0.1:8080/jane");
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (main.asked, juce::StringArray ("Strings (SFZ)")) << "looked up once, by the display name";

    editor->setSize (125, 300);
    // The width is 125 less 4 on each side. The link is one unit high and ends at 42 + 25 = 67.
    EXPECT_EQ (editor->getCreditLink().getBounds(), Rect (4, 42, 117, 25));
    EXPECT_TRUE (editor->getCreditLink().isVisible());
    EXPECT_EQ (editor->getPreferredWidth (300), 125);
    // Five units whatever the height: 5 * 25 = 125 for both 300 and 40.
    EXPECT_EQ (editor->getPreferredWidth (40), 125);

    editor->setSize (300, 200);
    EXPECT_EQ (editor->getCreditLink().getBounds(), Rect (4, 42, 292, 25));

    const auto picture = fixtures::snapshotOn (*editor, juce::Colours::black, "sampler-editor-credit");
    // Only a few pixels have to differ clearly from black, so the check doesn't depend on the
    // exact shapes of the font.
    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 4, 42, 150, 25 }, juce::Colours::black, 40), 20)
        << "the credit's text shows";
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 70, 300, 130 }, juce::Colours::black));
}

TEST_F (SamplerEditorTest, TheCopyrightLineGivesTheLinksTextAndAddress)
{
    const struct
    {
        const char* copyright;
        const char* text;
        const char* address;
    } cases[] = {
        { "Jane Doe;http://127.0.0.1:8080/jane", "by Jane Doe", "http://127.0.0.1:8080/jane" },
        { "Jane Doe", "by Jane Doe", "" },
        { "Jane Doe;https://example.org/jane", "by Jane Doe", "" }, // only "http://" is looked for
        { "Jane;Doe;see http://a.example/x;y", "by Jane", "http://a.example/x;y" },
        { "Jane Doe;HTTP://a.example/", "by Jane Doe", "" }, // compared with case
        { "Jane Doe;javascript:alert(1)", "by Jane Doe", "" },
        { "Jane Doe;file:///etc/passwd", "by Jane Doe", "" },
        { "", "by ", "" },
    };

    for (const auto& c : cases)
    {
        const auto credit = SamplerEditorComponent::creditFor (c.copyright);
        EXPECT_EQ (credit.text, c.text) << c.copyright;
        // The argument true keeps the address's query parameters in the compared string.
        EXPECT_EQ (credit.address.toString (true), c.address) << c.copyright;
    }

    main.announce ("Strings (SFZ)", "Jane Doe");
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getCreditLink().getButtonText(), "by Jane Doe");
    EXPECT_TRUE (editor->getCreditLink().getURL().isEmpty());
}

TEST_F (SamplerEditorTest, WithoutAnAnnouncedBankTheLinkStaysEmpty)
{
    // A bank is announced, but under another name, so a lookup that took any record it found would
    // show a credit here.
    main.announce ("Piano (SFZ)", "Jane Doe;http://127.0.0.1:8080/jane");
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getCreditLink().getButtonText(), "");
    EXPECT_TRUE (editor->getCreditLink().getURL().isEmpty());

    // Must exist before the click, so that a launch is recorded from the start.
    fixtures::LaunchRecorder launches;
    editor->getCreditLink().triggerClick();
    fixtures::deliverQueuedMessages();
    EXPECT_TRUE (launches.webPages.isEmpty());
}

TEST_F (SamplerEditorTest, AClickOpensOnlyAWebAddressAndOnlyThroughTheLauncher)
{
    const struct
    {
        const char* copyright;
        const char* opened; // null: nothing opens
    } cases[] = {
        { "Jane Doe;http://127.0.0.1:8080/jane", "http://127.0.0.1:8080/jane" },
        { "Jane Doe;javascript:alert(1)//http://", nullptr }, // "http://" with no host
        { "Jane Doe;file:///home/jane", nullptr },
        { "Jane Doe;http:///etc/passwd", nullptr },
        { "Jane Doe;http://a.example/x y", nullptr }, // white space
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.copyright);
        // Overwrites the record of the previous row. A new editor is then needed, because an
        // existing one has already taken its credit.
        main.announce ("Strings (SFZ)", c.copyright);
        auto editor = makeEditor();
        ASSERT_NE (editor, nullptr);
        // The credit is shown even when its address is one that will not open.
        EXPECT_EQ (editor->getCreditLink().getButtonText(), "by Jane Doe");

        fixtures::LaunchRecorder launches;
        editor->getCreditLink().triggerClick();
        fixtures::deliverQueuedMessages();
        // The whole list is compared, so a second launch would fail as well as a wrong one.
        EXPECT_EQ (launches.webPages, c.opened == nullptr ? juce::StringArray() : juce::StringArray (c.opened));
    }
}

TEST_F (SamplerEditorTest, TheBanksLoadMessagesShowUnderTheLinkAndABankThatLoadedWholeShowsNone)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    // The fixture's sampler has not been loaded, so it has nothing to report yet.
    EXPECT_TRUE (editor->getLoadMessages().getText().isEmpty());

    const auto folder = fixtures::makeTemporaryFolder ("sampler-editor-");
    const auto bank = folder.getChildFile ("Gone.sfz");
    // Both regions name samples that are not in the new folder, so the load yields exactly two
    // messages.
    bank.replaceWithText ("<region> sample=missing.wav\n<region> sample=also missing.wav\n");
    // A counted pointer, because the test still needs the sampler for loading before the rack has
    // it.
    juce::ReferenceCountedObjectPtr<SFZSamplerSynth> sampler (new SFZSamplerSynth (bank.getFullPathName()));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Loaded before the editor is built, since the editor shows the messages that exist by then.
    sampler->load (formats);
    fakes.rack.put (samplerSlot, sampler.get());

    editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    editor->setSize (125, 300);

    const auto text = editor->getLoadMessages().getText();
    // One message to a line with no line break at the end. The second region's message comes
    // first.
    EXPECT_EQ (text, "Couldn't load sample \"also missing.wav\" (the file does not exist)\n"
                     "Couldn't load sample \"missing.wav\" (the file does not exist)");
    // Starts where the link ends, at 67, and reaches 67 + 229 = 296, a margin of 4 above the
    // bottom.
    EXPECT_EQ (editor->getLoadMessages().getBounds(), Rect (4, 67, 117, 229));
    EXPECT_TRUE (editor->getLoadMessages().isVisible());

    // The messages are drawn in their area (the picture is kept for review).
    const auto picture = fixtures::snapshotOn (*editor, juce::Colours::white, "sampler-editor-load-messages");
    // Looks only at the upper 60 pixels of the area, where the text begins.
    EXPECT_GT (fixtures::countPixelsOtherThan (picture, { 4, 67, 117, 60 }, juce::Colours::white, 40), 20);
    EXPECT_FLOAT_EQ (editor->getLoadMessages().getFont().getHeight(), 15.0f) << "0.6 units";

    editor.reset();
    folder.deleteRecursively();
}

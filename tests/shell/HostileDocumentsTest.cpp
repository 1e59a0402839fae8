// Documents JUCE's XML parser cannot survive (nested deeper than any real one, or sending it round
// in place for ever), where the plug-in meets them: a patch file named as the start-up patch, a
// state blob from the host (before and after the start-up restores the rack) and the settings
// file (its document, and the values and names its save hands the parser again). None reaches
// the parser, whose recursion would overflow the stack and take the host down; each is refused
// with a line in the log, the file stays where the user can find it, and the plug-in goes on with
// what it would have had without the document.

#include "engine/CorvellaInterface.h"
#include "model/SafeXml.h"
#include "shell/MCPlugin.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** Far deeper than the stack of any thread survives in JUCE's parser. */
constexpr int hostileDepth = 200000;

juce::String deeplyNested (const juce::String& root)
{
    juce::String text;
    text.preallocateBytes ((size_t) hostileDepth * 3 + 32);
    text << "<" << root << ">";

    for (int i = 0; i < hostileDepth; ++i)
        text << "<a>";

    return text;
}

juce::MemoryBlock toBlock (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) MCPlugin::stateMagic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

class HostileDocumentsTest : public GuiTest
{
protected:
    ~HostileDocumentsTest() override { plugin.reset(); }

    void make() { plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_Undefined); }

    CorvellaInterface& controller() const { return *plugin->getController(); }

    void runTicks (int count)
    {
        for (int i = 0; i < count; ++i)
            plugin->timerCallback();
    }

    void setState (const juce::MemoryBlock& blob)
    {
        plugin->setStateInformation (blob.getData(), (int) blob.getSize());
    }

    bool logContains (const juce::String& fragment) const
    {
        return controller().getLogFile().loadFileAsString().contains (fragment);
    }

    juce::File settingsFile() const { return home.getMakerFolder().getChildFile (PELVANORE_PRODUCT_NAME ".settings"); }

    fixtures::TemporaryHome home;
    std::unique_ptr<MCPlugin> plugin;
};
} // namespace

TEST_F (HostileDocumentsTest, ADeepPatchFileIsRefusedAtStartUpAndKept)
{
    make();
    const auto file = controller().getPatchLibrary().getFile ("Deep");
    const auto text = deeplyNested ("patch");
    ASSERT_TRUE (file.replaceWithText (text));
    controller().getSettings()->setValue ("patch", "Deep");

    runTicks (2);

    // The start-up falls back to the default patch, which is built in.
    EXPECT_EQ (controller().getCurrentPatchName(), controller().getDefaultPatchName());
    EXPECT_TRUE (logContains ("Error: Could not read patch Deep: it is nested deeper than "
                              + juce::String (SafeXml::maxNestingDepth) + " elements"));
    EXPECT_EQ (file.loadFileAsString(), text);

    juce::String errorText;
    EXPECT_FALSE (controller().loadPatch ("Deep", errorText));
    EXPECT_TRUE (errorText.contains ("nested deeper")) << errorText;
}

TEST_F (HostileDocumentsTest, AStateTheParserCannotSurviveIsRefusedBeforeAndAfterTheRestore)
{
    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
        const char* problem;
    } cases[] = {
        { "a deep state", blobOf (deeplyNested ("patch")), "it is nested deeper than" },
        // JUCE's parser goes round in place for ever on a processing instruction before text.
        { "a state the parser never finishes", blobOf ("<patch><legato value=\"40\"/><?note?>text</patch>"),
          "the parser would never finish reading it" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        make();

        // Before the start-up's restore: nothing waits, so the settings' patch is loaded.
        setState (c.blob);
        EXPECT_FALSE (plugin->isStateWaiting());
        EXPECT_TRUE (logContains (juce::String ("The host's state was not read: ") + c.problem));

        runTicks (2);
        controller().getControlStore().setInt (Controls::legato, 120);

        // After it: the rack keeps what it has.
        setState (c.blob);
        EXPECT_FALSE (plugin->isStateWaiting());
        EXPECT_EQ (controller().getControlInt (Controls::legato), 120);

        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        EXPECT_NE (MCPlugin::readStateBlob (saved.getData(), (int) saved.getSize()), nullptr);
        plugin.reset();
    }
}

TEST_F (HostileDocumentsTest, ASettingsFileTheParserCannotSurviveIsKeptAsideAndTheSettingsStartEmpty)
{
    // JUCE parses the file when the settings open, and every value again when they are saved,
    // which the controller does at once: a value holding deep XML (which its binary form, or a
    // value full of character references, carries) is as fatal as a deep file.
    juce::MemoryOutputStream binary;
    binary.write ("PROP", 4);
    binary.writeInt (1);
    binary.writeString ("patch");
    binary.writeString (deeplyNested ("a"));

    // JUCE's binary form holds any bytes; a name that is no UTF-8 would be saved as another name.
    juce::MemoryOutputStream badName;
    badName.write ("PROP", 4);
    badName.writeInt (1);
    badName.write ("patch\xff", 7);
    badName.writeString ("Rhodes");

    // A malformed sequence JUCE reads as a zero hides the rest of the name from a count of its
    // characters: the name seems empty, or shorter than it is.
    juce::MemoryOutputStream hiddenName;
    hiddenName.write ("PROP", 4);
    hiddenName.writeInt (2);
    hiddenName.writeString ("midiinputchannel");
    hiddenName.writeString ("3");
    hiddenName.write ("\xe0\xe0patch", 8);
    hiddenName.writeString ("Rhodes");

    // JUCE counts the values of its binary form down past the smallest int.
    juce::MemoryOutputStream negativeCount;
    negativeCount.write ("PROP", 4);
    negativeCount.writeInt (std::numeric_limits<int>::min());
    negativeCount.writeString ("midiinputchannel");
    negativeCount.writeString ("3");

    juce::MemoryOutputStream references;
    references << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"patch\" val=\"";

    for (int i = 0; i < hostileDepth; ++i)
        references << "&lt;a&gt;";

    references << "\"/></PROPERTIES>";

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* problem;
    } cases[] = {
        { "a deep document", toBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + deeplyNested ("PROPERTIES")),
          "it is nested deeper than" },
        { "a deep value in the binary form", binary.getMemoryBlock(), "its value \"patch\": it is nested deeper than" },
        { "a name that is no UTF-8 in the binary form", badName.getMemoryBlock(),
          "the name of its value 1: it is not UTF-8 text" },
        { "a name that seems empty in the binary form", hiddenName.getMemoryBlock(),
          "the name of its value 2: it is not UTF-8 text" },
        { "a negative count of values in the binary form", negativeCount.getMemoryBlock(),
          "it announces -2147483648 values" },
        { "a value JUCE cannot write on one line",
          toBlock (
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"patch\"><a>text<b><c/></b></a>"
              "</VALUE></PROPERTIES>"),
          "the element <b> follows text and holds elements or attributes" },
        { "a deep value of character references", references.getMemoryBlock(),
          "its attribute values hold too many character references" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto written = settingsFile().loadFileAsString();

        make();

        const auto aside = settingsFile().getSiblingFile (settingsFile().getFileName() + ".unreadable");
        EXPECT_EQ (aside.loadFileAsString(), written);
        EXPECT_TRUE (logContains ("Warning: the settings file " + settingsFile().getFullPathName()
                                  + " could not be read (" + c.problem))
            << controller().getLogFile().loadFileAsString();
        EXPECT_TRUE (logContains ("it is kept as " + aside.getFullPathName()));

        // The settings start empty and are saved as usual; the next start reads them.
        controller().getSettings()->setValue ("midiinputchannel", 3);
        plugin.reset();
        make();
        EXPECT_EQ (controller().getSettings()->getIntValue ("midiinputchannel"), 3);
        EXPECT_EQ (aside.loadFileAsString(), written);

        // The next case starts from nothing: no settings, no log.
        plugin.reset();
        aside.deleteFile();
        settingsFile().deleteFile();

        for (const auto& log : home.getMakerFolder().findChildFiles (juce::File::findFiles, false, "* Log *.txt"))
            log.deleteFile();
    }
}

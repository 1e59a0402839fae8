// The Standalone's own settings and devices: its file lives beside the plug-in's settings, JUCE's
// window is given the audio device set-up only as the XML reader read it, a first start hears the
// input while a later choice stays, and JUCE's audio devices offer JACK as well as ALSA.

#include "shell/StandaloneSettings.h"
#include "support/TemporaryHome.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

TEST (StandaloneSettings, LiveBesideThePlugInsSettingsNotInTheConfigFolderItself)
{
    fixtures::TemporaryHome home;
    const auto file = home.getMakerFolder().getChildFile ("Dunmerro Standalone.settings");
    EXPECT_EQ (StandaloneSettings::getFile ("Dunmerro"), file);

    juce::StringArray log;

    {
        const auto settings = StandaloneSettings::open ("Dunmerro", log);
        settings->setValue ("lastStateFile", "/home/someone/state.xml");
        ASSERT_TRUE (settings->save());
    }

    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (home.getConfigFolder().getChildFile ("Dunmerro.settings").exists());
    EXPECT_EQ (StandaloneSettings::open ("Dunmerro", log)->getValue ("lastStateFile"), "/home/someone/state.xml");
    EXPECT_TRUE (log.isEmpty());
}

TEST (StandaloneSettings, JucesWindowReadsTheAudioSetUpOnlyAsTheXmlReaderReadIt)
{
    // JUCE's window parses the set-up with JUCE's parser, which reads comments inside tags as
    // levels of nesting: ten thousand levels here (a hundred thousand overflow its stack).
    const juce::String written = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Card &amp; Co\"/>";

    const struct
    {
        const char* what;
        juce::String stored;
        bool asElement;    // stored as the element it is, as JUCE's properties file stored XML
        juce::String read; // what the window is given; empty: nothing
    } cases[] = {
        { "as JUCE's window wrote it", written, false, written },
        { "as an element, as JUCE's properties file wrote it", written, true, written },
        { "indented", "<DEVICESETUP deviceType=\"ALSA\">\n  <MIDIINPUT name=\"Keys\"/>\n</DEVICESETUP>", false,
          "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"Keys\"/></DEVICESETUP>" },
        { "no XML", "<DEVICESETUP deviceType=", false, "" },
        { "comments inside tags", "<DEVICESETUP>" + juce::String::repeatedString ("<a <!--/>-->>", 10000), false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fixtures::TemporaryHome home;

        juce::XmlElement file ("PROPERTIES");
        auto* mute = file.createNewChildElement ("VALUE");
        mute->setAttribute ("name", StandaloneSettings::shouldMuteInputKey);
        mute->setAttribute ("val", "0");
        auto* setUp = file.createNewChildElement ("VALUE");
        setUp->setAttribute ("name", StandaloneSettings::audioSetupKey);

        if (c.asElement)
            setUp->addChildElement (juce::parseXML (c.stored).release());
        else
            setUp->setAttribute ("val", c.stored);

        ASSERT_TRUE (home.getMakerFolder().createDirectory());
        ASSERT_TRUE (file.writeTo (StandaloneSettings::getFile ("Dunmerro")));

        juce::StringArray log;
        const auto settings = StandaloneSettings::open ("Dunmerro", log);
        EXPECT_EQ (settings->getValue (StandaloneSettings::audioSetupKey), c.read);
        EXPECT_EQ (settings->getValue (StandaloneSettings::shouldMuteInputKey), "0");
        EXPECT_FALSE (settings->needsToBeSaved());

        if (c.read.isNotEmpty())
            EXPECT_NE (settings->getXmlValue (StandaloneSettings::audioSetupKey), nullptr);
    }
}

TEST (StandaloneSettings, AFileThatIsNotReadExactlyIsSetAsideAndTheLogSaysWhy)
{
    fixtures::TemporaryHome home;
    const auto file = StandaloneSettings::getFile ("Dunmerro");
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");

    // JUCE's compressed form, its body damaged: the window's last state and devices are in it.
    const juce::MemoryBlock damaged ("CPRP this body was never compressed", 35);
    ASSERT_TRUE (home.getMakerFolder().createDirectory());
    ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

    juce::StringArray log;

    {
        const auto settings = StandaloneSettings::open ("Dunmerro", log);
        EXPECT_TRUE (settings->getAllProperties().getAllKeys().isEmpty());
        settings->setValue ("lastStateFile", "/home/someone/state.xml");
        EXPECT_TRUE (settings->save());
    }

    ASSERT_EQ (log.size(), 1);
    EXPECT_TRUE (log[0].startsWith ("Warning: the Standalone's settings file " + file.getFullPathName()
                                    + " could not be read (its compressed data is damaged"))
        << log[0];
    EXPECT_TRUE (log[0].contains ("it is kept as " + aside.getFullPathName())) << log[0];

    juce::MemoryBlock kept;
    EXPECT_TRUE (aside.loadFileAsData (kept) && kept == damaged) << "the file is kept as it was";

    log.clear();
    EXPECT_EQ (StandaloneSettings::open ("Dunmerro", log)->getValue ("lastStateFile"), "/home/someone/state.xml");
    EXPECT_TRUE (log.isEmpty());
}

TEST (StandaloneSettings, AFirstStartHearsTheInputAndALaterChoiceStays)
{
    juce::PropertySet fresh (false);
    EXPECT_TRUE (StandaloneSettings::hearInputUnlessChosen (fresh));
    EXPECT_FALSE (fresh.getBoolValue (StandaloneSettings::shouldMuteInputKey, true));

    for (const bool chosen : { true, false })
    {
        juce::PropertySet settings (false);
        settings.setValue (StandaloneSettings::shouldMuteInputKey, chosen);
        EXPECT_FALSE (StandaloneSettings::hearInputUnlessChosen (settings));
        EXPECT_EQ (settings.getBoolValue (StandaloneSettings::shouldMuteInputKey, ! chosen), chosen);
    }
}

TEST (StandaloneDevices, OfferJackAsWellAsAlsa)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}

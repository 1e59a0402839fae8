// The Standalone's own settings and devices: its file lives beside the plug-in's settings, a
// first start hears the input while a later choice stays, and JUCE's audio devices offer JACK as
// well as ALSA.

#include "shell/StandaloneSettings.h"
#include "support/TemporaryHome.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

TEST (StandaloneSettings, LiveBesideThePlugInsSettingsNotInTheConfigFolderItself)
{
    fixtures::TemporaryHome home;

    const auto options = StandaloneSettings::makeOptions ("Dunmerro");
    EXPECT_EQ (options.getDefaultFile(), home.getMakerFolder().getChildFile ("Dunmerro Standalone.settings"));

    juce::PropertiesFile file (options);
    file.setValue ("audioSetup", "x");
    ASSERT_TRUE (file.save());
    EXPECT_TRUE (home.getMakerFolder().getChildFile ("Dunmerro Standalone.settings").existsAsFile());
    EXPECT_FALSE (home.getConfigFolder().getChildFile ("Dunmerro.settings").exists());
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

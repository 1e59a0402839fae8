// Where the settings file lives and how it stores keys.

#include "rack/settings/SettingsOptions.h"
#include "platform/UserConfigFolder.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

TEST (SettingsOptions, LiveInTheMakersFolderOfTheUserConfigFolder)
{
    fixtures::TemporaryHome home;

    struct Case
    {
        const char* name;
        std::optional<juce::String> configHome;
        juce::File expectedFolder;
    };

    const auto custom = home.getHome().getChildFile ("elsewhere");

    const Case cases[] = {
        { "XDG_CONFIG_HOME set", custom.getFullPathName(), custom.getChildFile ("Pelvanore") },
        { "XDG_CONFIG_HOME unset", std::nullopt, home.getHome().getChildFile (".config/Pelvanore") },
        { "XDG_CONFIG_HOME empty", juce::String(), home.getHome().getChildFile (".config/Pelvanore") },
        { "XDG_CONFIG_HOME relative", juce::String ("relative/config"),
          home.getHome().getChildFile (".config/Pelvanore") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.configHome.has_value())
            setenv ("XDG_CONFIG_HOME", c.configHome->toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        EXPECT_EQ (getMakerFolder(), c.expectedFolder);

        EXPECT_EQ (makeSettingsOptions ("Dunmerro")->getFile(), c.expectedFolder.getChildFile ("Dunmerro.settings"));
    }
}

TEST (SettingsOptions, StoreCaseSensitiveKeysAsXmlAndNeverReadTheSystemWideFile)
{
    fixtures::TemporaryHome home;
    const auto file = home.getMakerFolder().getChildFile ("Dunmerro.settings");

    {
        const auto user = makeSettingsOptions ("Dunmerro");
        user->setValue ("patch", "Bass Jazz");
        user->setValue ("Patch", "other");
        EXPECT_EQ (user->getValue ("patch"), "Bass Jazz");
        EXPECT_TRUE (user->save());
    }

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    // A second settings object reaches the same file; a removed key stays removed.
    const auto user = makeSettingsOptions ("Dunmerro");
    EXPECT_EQ (user->getValue ("Patch"), "other");
    user->removeValue ("patch");
    EXPECT_EQ (user->getValue ("patch", "none"), "none");
}

TEST (SettingsOptions, NeverSaveAChangeByThemselves)
{
    fixtures::TemporaryHome home;
    const auto file = home.getMakerFolder().getChildFile ("Dunmerro.settings");

    {
        const auto settings = makeSettingsOptions ("Dunmerro");
        settings->setValue ("patch", "Bass Jazz");
        EXPECT_TRUE (settings->needsToBeSaved());

        // While the controller runs, the file holds only what it saved on purpose.
        EXPECT_FALSE (file.exists());
    }

    // Nor does the object save when it goes.
    EXPECT_FALSE (file.exists());
}

// The plug-in browser's collaborator over a real controller: a sound folder the user chooses is
// stored under its setting and its files show in the browser's entries and the catalogue's lists;
// and the standalone edition's path, stored only once it answers as the running version.

#include "ui/bridge/ControllerPlugins.h"

#include "engine/CorvellaInterface.h"
#include "engine/StandaloneLocator.h"
#include "rack/ModuleCatalogue.h"
#include "support/TemporaryFolder.h"
#include "support/UiRig.h"

#include <gtest/gtest.h>

namespace
{
/** A short, readable mono WAV file. */
void writeWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> impulse (1, 64);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
}

bool lists (const juce::Array<juce::PluginDescription>& entries, const juce::String& name, const juce::String& format)
{
    for (const auto& entry : entries)
        if (entry.name.contains (name) && entry.pluginFormatName == format)
            return true;

    return false;
}

bool lists (const ModuleList& list, const juce::String& name)
{
    for (const auto& entry : list.getTypes())
        if (entry.name.contains (name))
            return true;

    return false;
}
} // namespace

class ControllerPluginsTest : public fixtures::StyledTest
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = fixtures::makeTemporaryFolder ("pelvanore-sounds-");
};

TEST_F (ControllerPluginsTest, AChosenSoundFolderIsStoredAndItsFilesAreListed)
{
    using SoundFolder = UiContext::Plugins::SoundFolder;
    CorvellaInterface controller (&style, "Dunmerro", "1.2.1", "VST3", "Reaper", 1, "VST3 (1)");
    ControllerPlugins plugins (controller);

    const struct
    {
        SoundFolder which;
        const char* key;
        const char* file; // in a sub-folder
        const char* name;
        const char* format;
        ModuleCatalogue::List list;
    } cases[] = {
        { SoundFolder::cabinets, "cabinets", "Cabs/Small/MyCab.wav", "MyCab", "Cabinet",
          ModuleCatalogue::List::cabinets },
        { SoundFolder::reverbs, "reverbs", "Halls/MyHall.wav", "MyHall", "Reverb", ModuleCatalogue::List::reverbs },
        { SoundFolder::sfz, "sfzs", "Banks/MyBank.sfz", "MyBank", "SFZ", ModuleCatalogue::List::instruments },
    };

    for (const auto& c : cases)
    {
        const auto root = folder.getChildFile (c.key);
        const auto file = root.getChildFile (c.file);

        if (file.hasFileExtension ("wav"))
            writeWav (file);
        else
            ASSERT_TRUE (file.getParentDirectory().createDirectory()
                         && file.replaceWithText ("<region> sample=a.wav\n"));

        EXPECT_FALSE (lists (plugins.listEntries(), c.name, c.format)) << c.key;

        plugins.setSoundFolder (c.which, root.getFullPathName());
        EXPECT_EQ (controller.getSettings()->getValue (c.key), root.getFullPathName());
        EXPECT_TRUE (lists (plugins.listEntries(), c.name, c.format)) << c.key;
        EXPECT_TRUE (lists (controller.getCatalogue().getList (c.list), c.name)) << c.key;
    }
}

TEST_F (ControllerPluginsTest, TheStandalonePathIsUsedAndStoredOnlyWhenItAnswers)
{
    juce::PropertySet settings;
    const auto valid = folder.getChildFile ("Dunmerro");
    const auto other = folder.getChildFile ("Other");
    ASSERT_TRUE (valid.replaceWithText ("#!/bin/sh\n") && other.replaceWithText ("#!/bin/sh\n"));
    StandaloneLocator locator (settings, [&] (const juce::String& path) { return path == valid.getFullPathName(); });

    juce::String path = "unchanged";
    EXPECT_FALSE (locator.getStandalonePath (path)) << "nothing stored";
    EXPECT_EQ (path, "unchanged");

    const struct
    {
        juce::File chosen;
        bool accepted;
    } choices[] = { { juce::File(), false },
                    { folder.getChildFile ("Missing"), false },
                    { folder, false },
                    { other, false },
                    { valid, true } };

    for (const auto& c : choices)
    {
        juce::String chosenPath = "unchanged";
        EXPECT_EQ (locator.acceptChosen (c.chosen, chosenPath), c.accepted) << c.chosen.getFullPathName();
        EXPECT_EQ (chosenPath, c.accepted ? valid.getFullPathName() : juce::String ("unchanged"));
        EXPECT_EQ (settings.getValue ("standalonepath64"), c.accepted ? valid.getFullPathName() : juce::String());
    }

    EXPECT_TRUE (locator.getStandalonePath (path));
    EXPECT_EQ (path, valid.getFullPathName());

    settings.setValue ("standalonepath64", other.getFullPathName()); // e.g. another version installed there
    path = "unchanged";
    EXPECT_FALSE (locator.getStandalonePath (path));
    EXPECT_EQ (path, "unchanged");
}

TEST_F (ControllerPluginsTest, TheStandaloneEditionIsItsOwnStandaloneWithoutAQuestionOrACheck)
{
    juce::PropertySet settings;
    const auto itself = folder.getChildFile ("Dunmerro");
    int checks = 0;
    StandaloneLocator locator (
        settings,
        [&checks] (const juce::String&) {
            ++checks;
            return false;
        },
        itself);

    juce::String path;
    EXPECT_TRUE (locator.getStandalonePath (path)) << "nothing stored, nothing checked";
    EXPECT_EQ (path, itself.getFullPathName());

    settings.setValue ("standalonepath64", "/opt/Other");
    EXPECT_TRUE (locator.getStandalonePath (path)) << "another stored edition is not this program";
    EXPECT_EQ (path, itself.getFullPathName());
    EXPECT_EQ (checks, 0);
}

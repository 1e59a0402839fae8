#pragma once

// What the module factory and the catalogue's sources may need of the engine: its current rate
// and largest block (both 0 until the host first prepares it), its audio-file and plug-in format
// registries, the user folders, the settings, the edition and a log. The engine fills one for
// each call; the controller adds its settings for a catalogue rebuild.
//
// Message thread.

#include "model/Edition.h"
#include "model/FolderWalk.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <utility>

struct ModuleContext
{
    /** What a hosted plug-in is made with while the engine has no rate and block yet. */
    static constexpr int fallbackSampleRate = 44100;
    static constexpr int fallbackBlockSize = 512;

    int sampleRate = 0;
    int blockSize = 0;
    juce::AudioFormatManager* audioFormats = nullptr;
    juce::AudioPluginFormatManager* pluginFormats = nullptr;

    /** The named user folder, made when missing. */
    std::function<juce::File (const juce::String& name)> userFolder;

    /** Writes a line to the program's log. */
    std::function<void (const juce::String& text)> log;

    /** The text stored under a settings key (empty when there is none). */
    std::function<juce::String (const juce::String& key)> setting;

    Edition edition = buildEdition;

    juce::File getUserFolder (const juce::String& name) const { return userFolder ? userFolder (name) : juce::File(); }
    juce::String getSetting (const juce::String& key) const { return setting ? setting (key) : juce::String(); }
    void writeLog (const juce::String& text) const
    {
        if (log)
            log (text);
    }

    /** The regular files a user's folder holds (FolderWalk's bounded walk), with a log line for
        each reason the walk left something out. */
    juce::Array<juce::File> findFiles (const juce::File& folder, const FolderWalk::Request& request) const
    {
        auto walk = FolderWalk::find (folder, request);

        for (const auto& note : walk.notes)
            writeLog ("Warning: searching " + folder.getFullPathName() + ": " + note);

        return std::move (walk.files);
    }
};

#pragma once

// The plug-in browser's collaborator as the browser sees it: recognition paused while the browser
// shows, the entries it lists, the scans, the plug-in cache and the sound folders.
// ControllerPlugins is the program's; tests use their own fakes (tests/support/UiContextFixture.h).
//
// Message thread only.

#include "ui/bridge/UiContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** What the plug-in browser asks of the program: recognition paused while it shows, the
    entries it lists, the scans, the plug-in cache and the sound folders. */
class UiContext::Plugins
{
public:
    virtual ~Plugins() = default;

    /** One scan of the hosted plug-ins (PluginScanner). Message thread. */
    class Scan
    {
    public:
        virtual ~Scan() = default;

        /** A safe scan with the standalone edition at the path, a fast one for the empty path;
            "Invalid Executable" when nothing started, else the empty text. */
        virtual juce::String start (const juce::String& standalonePath) = 0;
        virtual bool isScanning() const = 0;

        /** The next progress line; false when there is none now. */
        virtual bool popConsoleLine (juce::String& line) = 0;
    };

    virtual std::unique_ptr<Scan> makeScan() = 0;

    /** Logs ">>" and stops recognition; logs "<<" and starts it again. */
    virtual void stopRecognition() = 0;
    virtual void startRecognition() = 0;

    /** Every entry the browser lists: the plug-in cache's, the SFZ banks, the MIDI machines and
        the cabinet and reverb files, as the catalogue's readers describe them. */
    virtual juce::Array<juce::PluginDescription> listEntries() = 0;

    /** Refills the module catalogue. */
    virtual void rebuildModuleLists() = 0;

    enum class SoundFolder
    {
        sfz,
        cabinets,
        reverbs
    };

    /** Stores the folder ("sfzs", "cabinets", "reverbs") and refills the catalogue. */
    virtual void setSoundFolder (SoundFolder which, const juce::String& path) = 0;

    /** The standalone edition: in the Standalone the program itself, elsewhere the stored one
        while it is still valid (StandaloneLocator). */
    virtual bool getStandalonePath (juce::String& path) = 0;

    /** Checks and stores the executable the user chose; true with path set when accepted. */
    virtual bool acceptStandalone (const juce::File& chosen, juce::String& path) = 0;

    /** Deletes the plug-in cache with every scanned plug-in. */
    virtual void clearPluginCache() = 0;

    /** What an add of one file or bundle ended with: the names the module lists show the added
        plug-ins under (pluginDisplayName()), none when none was added; what was not added, with
        why ("NAME: why"); and how many of an LV2 bundle's plug-ins the plug-in folders hold
        already, which kept their entries. */
    struct FileAdd
    {
        juce::StringArray added;
        juce::StringArray refusals;
        int alreadyListed = 0;
    };

    /** Starts writing the plug-ins the VST3 and LV2 formats find in the file or bundle, and can
        make, into the plug-in cache, each examined by the standalone edition in a process of its
        own (which may take up to getFileAddTimeLimitMs()); the log names each plug-in added with
        its file or URI, and each refusal. Once the add has ended the module lists are rebuilt when
        it added anything, and then done hears the outcome, on the message thread and never within
        this call; an add ends even when its asker has gone. False, with nothing started, while
        another add runs. */
    virtual bool startPluginFileAdd (const juce::File& fileOrBundle, std::function<void (const FileAdd&)> done) = 0;

    /** True from the start of an add until its outcome has been told. */
    virtual bool isAddingPluginFile() const = 0;

    /** The longest an add waits for the process examining the file. */
    virtual int getFileAddTimeLimitMs() const = 0;
};

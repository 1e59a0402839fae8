#pragma once

// One instance of the plug-in for a render, made the way the chosen build is reached: the
// factory linked into the tool (createPluginFilter, the same call the format wrappers make), or a
// built VST3 or LV2 bundle loaded through JUCE's own plug-in hosting. A bundle's library is
// checked before it is loaded (PluginBinaryCheck), and an LV2 bundle is searched alone, so that
// the bundle named is the one that runs. It keeps whatever the instance needs alive (JUCE's
// format manager for a hosted bundle) and completes the plug-in's
// staged start-up, which switches recognition on at the third tick of its 1000 ms timer:
//  - the linked-in processor's timer is called from here, tick after tick, until it stops (no
//    waiting), and the player is then checked to have recognition on;
//  - a hosted bundle runs its timer in real time on its own message thread: the session waits
//    until the instance's log (in the plug-in's settings folder, which this tool shares) records
//    that recognition started, and then for one more tick period, by which the timer has stopped.
//    Each instance open in the bundle's process writes a log of its own, and the hosting may keep
//    an instance it made to describe the plug-in open while it makes the one that plays: the
//    session reads what every log of the format gained since it began (after the end it saw
//    then, which an opening's cut of a long log keeps), and waits for a header followed by
//    recognition's start in any of them.
//
// Message thread.

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

class PluginSession
{
public:
    /** Makes the instance for options.build at the host's rate and block size; null with a
        message in error when the bundle is missing, holds no plug-in or does not load. */
    static std::unique_ptr<PluginSession> open (const RenderOptions& options, double sampleRate, int blockSize,
                                                juce::String& error);

    static constexpr int maxDrivenTicks = 16;      // bound on the ticks before the timer stops
    static constexpr int settleMs = 1000;          // one tick period after recognition started
    static constexpr int startupTimeoutMs = 30000; // real time a hosted start-up may take
    static constexpr int pollMs = 20;

    juce::AudioProcessor& getProcessor() const noexcept { return *processor; }

    /** Completes the plug-in's start-up (call it once the processor is prepared). Fails when the
        timer does not stop or recognition is not on after it, or when a hosted bundle's log does
        not record recognition's start within startupTimeoutMs. */
    juce::Result finishStartup();

    /** Replaces the recogniser the start-up built with the one asked for (the linked-in build
        only; editionDefault keeps the start-up's). Call it after finishStartup(). */
    juce::Result chooseRecogniser (RenderOptions::Recogniser recogniser);

    /** Something the user should know about the start-up that did not stop it; empty if none. */
    const juce::String& getStartupNote() const noexcept { return startupNote; }

    /** Ticks driven (linked-in build) and the real time the start-up took. */
    int getStartupTicks() const noexcept { return startupTicks; }
    double getStartupSeconds() const noexcept { return startupSeconds; }

    /** The name the processor gives, with the format it was reached through. */
    juce::String describe() const;

private:
    PluginSession() = default;

    juce::String openLinkedIn();
    juce::String openHosted (const RenderOptions& options, double sampleRate, int blockSize);
    juce::Result driveStartup();
    juce::Result awaitHostedStartup();

    /** The logs of the hosted format in the plug-in's settings folder, every instance's. */
    juce::Array<juce::File> findHostedLogFiles() const;

    /** The hosted log in which an instance's header is followed by recognition's start, in what
        it gained since the session began; none when none is. */
    juce::File findStartedLog() const;

    /** A folder removed with what it holds (links in it are not followed) when it goes. */
    struct TemporaryFolder
    {
        ~TemporaryFolder()
        {
            if (folder != juce::File())
                folder.deleteRecursively (false);
        }

        juce::File folder;
    };

    // Declared first, so that they outlive the instance: the folder an LV2 bundle is searched in
    // alone, and the format manager that made the instance.
    TemporaryFolder isolatedBundles;
    std::unique_ptr<juce::AudioPluginFormatManager> formats;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::String formatName;
    std::map<juce::String, juce::String> hostedLogEndsBefore; // by path: the last lines the session found
    juce::String startupNote;
    int startupTicks = 0;
    double startupSeconds = 0.0;
};

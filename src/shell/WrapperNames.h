#pragma once

// The names the plug-in gives its host: the wrapper type name of the plug-in format it runs in
// (which names the log file and decides how MIDI leaves the plug-in) and the host application's
// name, from JUCE's host detection.
//
// Any thread; the functions only read their arguments (and, for hosts without a name of their
// own, the path of the running executable).

#include <juce_audio_processors/juce_audio_processors.h>

/** "VST3", "LV2", "Standalone"; "VST", "AudioUnit" (version 2 or 3) and "AAX" for the formats
    this build does not make; "Undefined" for every other type (JUCE 7 has no RTAS type). */
juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType wrapperType);

/** The host's name for the known hosts; any other host is named by the file name of its
    executable (hostPath). */
juce::String getHostName (juce::PluginHostType::HostType hostType, const juce::File& hostPath);

/** The running host's name: getHostName() of JUCE's detected host type and host application. */
juce::String getRunningHostName();

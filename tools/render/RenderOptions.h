#pragma once

// The renderer's command line: the input recording, the host's block size and sample rate, where
// the MIDI file and the audio output go, and which build of the plug-in runs (the processor
// linked into the tool, or a built VST3 or LV2 bundle loaded through JUCE's plug-in hosting),
// which recogniser the linked-in plug-in runs (its own edition's, or the other edition's in either
// mode), and which modules its rack slots hold, with which programs and parameter values.
//
// Every option is one row of a table (name, value name, help text and the function that stores
// its value), so an option is added by adding a field and a row; the usage text is made from the
// same table. Values are written "--name value" or "--name=value".
//
// Plain data and pure functions; any thread.

#include <juce_core/juce_core.h>

#include <vector>

struct RenderOptions
{
    /** Which build of the plug-in the recording runs through. */
    enum class PluginBuild
    {
        linkedIn, // the plug-in's own factory, createPluginFilter, linked into the tool
        vst3,     // a built .vst3 bundle, through JUCE's VST3 hosting
        lv2       // a built .lv2 bundle, through JUCE's LV2 hosting
    };

    /** Which recogniser the linked-in plug-in runs once its start-up is complete. */
    enum class Recogniser
    {
        editionDefault, // the one the plug-in's start-up builds for its edition
        bass,           // the bass recogniser, one note at a time
        guitar,         // the guitar recogniser, up to six pitches at once
        guitarMono      // the guitar recogniser, one note at a time
    };

    /** --slot KEY=NAME: the module NAME (as the catalogue lists it) in the rack slot KEY. */
    struct SlotChoice
    {
        juce::String key, name;
    };

    /** --program KEY=NAME: the program NAME of the module in the slot KEY. */
    struct ProgramChoice
    {
        juce::String key, name;
    };

    /** --set KEY:PARAMETER=VALUE: a parameter of the module in the slot KEY. */
    struct ParameterSetting
    {
        juce::String key, parameter, value;
    };

    static constexpr int defaultBlockSize = 512;
    static constexpr int minBlockSize = 1;
    static constexpr int maxBlockSize = 16384;
    static constexpr int maxChannel = 64; // --channel: highest file channel that may be chosen

    juce::File input;
    juce::File midiFile; // empty: the default, see getMidiFile()
    int blockSize = defaultBlockSize;
    double sampleRate = 0.0; // 0: the recording's own rate
    int channel = 0;         // --channel: the file's channel (from 1) that feeds both inputs; 0: the first two
    PluginBuild build = PluginBuild::linkedIn;
    juce::File bundle;    // the VST3 or LV2 bundle
    juce::String edition; // --edition: "bass" or "guitar"; empty: the build's own
    juce::String mode;    // --mode: "poly" or "mono"; empty: the edition's default
    juce::String patch;   // --patch: a patch name, or the path of a patch file; empty: the start-up's patch
    std::vector<SlotChoice> slots;
    std::vector<ProgramChoice> programs;
    std::vector<ParameterSetting> settings;
    juce::File audioFile;  // --audio: the plug-in's audio output as a WAV file; empty: none
    juce::File recordFile; // --record: the plug-in's recording of its input as a WAV file; empty: none
    bool listModules = false;
    bool scan = false;     // --scan: scan the hosted plug-ins into the plug-in cache first
    juce::File standalone; // --standalone: the scanner's child program; empty: the stored setting
    bool showHelp = false;

    /** True when an option needs the plug-in linked into the tool (its rack is reached directly). */
    bool needsLinkedIn() const;

    /** Reads the arguments (without the program's name) into options. Fails with a message that
        names the offending argument; options then holds what was read before it. */
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& options);

    /** The usage text, one line per option. */
    static juce::String getUsage (const juce::String& programName);

    /** The recogniser --edition and --mode ask for. */
    Recogniser getRecogniser() const;

    /** The MIDI file to write: the --midi option, or the input's name with "-notes.mid" in the
        current folder. */
    juce::File getMidiFile() const;

    /** "the plug-in linked into the tool", "the VST3 bundle <path>", "the LV2 bundle <path>". */
    juce::String describeBuild() const;
};

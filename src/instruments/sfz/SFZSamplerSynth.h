#pragma once

// The rack's SFZ sampler: an instrument that plays one SFZ bank with the SFZ synthesiser and its
// 128 voices. The module catalogue makes one from a bank's location only to describe it (format
// "SFZ", identifier = the location); the module factory makes one and then load()s the bank:
// the SFZ text is parsed and every sample decoded into memory, and what went wrong is kept in
// getErrors(). A bank with errors still plays what loaded. The module has no programs,
// parameters or state: a patch names it by its description and the factory loads it again.
//
// Each block the frame's notes become MIDI against the keys sent the block before
// (TarvexFrame::toMidi), the synthesiser renders them, and a block any voice played into is
// raised by 5 (about +14 dB), the level the sampler has always had.
//
// Threads: construction, load(), prepare() and the descriptions on the message thread; process()
// on the render thread, where it allocates nothing (the MIDI buffer and the key list are
// reserved) and takes only the synthesiser's lock, which nothing else holds while the module is
// in a slot.

#include "instruments/Synth.h"
#include "instruments/sfz/SfzSynth.h"
#include "model/TarvexFrame.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

class SFZSamplerSynth : public Synth
{
public:
    static constexpr const char* formatName = "SFZ";
    static constexpr const char* samplerTypeName = "SFZ Sampler";
    static constexpr int numVoices = 128;
    static constexpr float outputGain = 5.0f;

    /** A sampler for the bank at this location (a file path or a web address); loads nothing. */
    explicit SFZSamplerSynth (const juce::String& bankLocation);
    ~SFZSamplerSynth() override;

    EditorKind getEditorKind() const override { return EditorKind::sampler; }

    /** The module name of a bank location: for an http:// or https:// address (any case) the text
        after its last "/", else the file name without its extension. */
    static juce::String nameOfLocation (const juce::String& location);

    /** Adds the voices, parses the bank at the path and decodes its samples through these
        formats, and makes it the synthesiser's sound. Message thread, before the module plays. */
    void load (juce::AudioFormatManager& formats);

    //==============================================================================
    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "No programs"; }
    void setCurrentProgram (int) override {}
    int getNumParameters() override { return 0; }
    juce::String getParameterName (int) override { return {}; }
    double getParameter (int) override { return 0.0; }
    void setParameter (int, double) override {}
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}

    /** The built-in synth's description with format "SFZ" and the path as its identifier. */
    void fillPluginDescription (juce::PluginDescription& description) override;

    void prepare (int sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    //==============================================================================
    const juce::String& getPath() const noexcept { return path; }
    const juce::StringArray& getErrors() const noexcept { return errors; }
    sfzero::Synth& getSynth() noexcept { return synth; }

    /** The loaded bank, or null before load(). */
    sfzero::Sound* getSound() const;

private:
    juce::String path;
    sfzero::Synth synth;
    juce::StringArray errors;
    std::vector<NoteKey> sentKeys; // render thread
    juce::MidiBuffer blockMidi;    // render thread; storage kept between blocks
    TarvexFrame emptyFrame;        // stands in for a missing frame

    JUCE_DECLARE_NON_COPYABLE (SFZSamplerSynth)
};

#pragma once

// One loaded SFZ bank, the sound the SFZ synthesiser plays: the regions of the file in file
// order, each distinct sample file once, and the errors and warnings met while reading them.
// parseDefinition() reads and parses the file (SfzParser); loadSampleFiles() decodes every
// sample it names into memory. Nothing here throws: every failure becomes a line of the error
// list, and a region whose sample did not load stays silent.
//
// Threads: built, parsed and loaded on the message thread before the synthesiser gets it;
// afterwards read-only, also on the render thread. Shared by reference count.

#include "instruments/sfz/SfzRegion.h"
#include "instruments/sfz/SfzSample.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <map>
#include <memory>
#include <vector>

namespace sfzero
{
class Sound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Sound>;

    /** An SFZ file larger than this is not read. */
    static constexpr juce::int64 maxFileBytes = 32 * 1024 * 1024;

    /** The decoded values all samples of a bank may take together (2 GB of floats). */
    static constexpr int64_t maxBankValues = int64_t (1) << 29;

    explicit Sound (const juce::File& sfzFile);
    ~Sound() override;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }

    /** Reads and parses the file; call once, after construction. */
    virtual void parseDefinition();

    /** Parses an SFZ text as if it were the file's (the file's folder still resolves the
        samples). */
    void parseText (const char* data, size_t numBytes);

    /** Decodes every sample, in the order of their paths. progress (when given) runs from 0 to 1;
        a thread (when given) that is asked to exit stops the loading. */
    virtual void loadSampleFiles (juce::AudioFormatManager& formats, double* progress = nullptr,
                                  juce::Thread* thread = nullptr);

    virtual int getNumSubsounds() { return 1; }
    virtual juce::String getSubsoundName (int) { return {}; }
    virtual void selectSubsound (int) {}
    virtual int getSelectedSubsound() { return 0; }

    //==============================================================================
    const juce::File& getFile() const noexcept { return file; }
    int getNumRegions() const noexcept { return (int) regions.size(); }
    const Region& getRegion (int index) const { return regions[(size_t) index]; }
    const std::vector<Region>& getRegions() const noexcept { return regions; }
    const juce::StringArray& getErrors() const noexcept { return errors; }
    const juce::StringArray& getWarnings() const noexcept { return warnings; }
    int getNumSamples() const noexcept { return (int) samples.size(); }

    //==============================================================================
    // What the parser fills.

    void addRegion (const Region& region) { regions.push_back (region); }
    void addError (const juce::String& message) { errors.add (message); }

    /** Warns once per name: "unsupported opcode: " + name. */
    void addUnsupportedOpcode (const juce::String& name);

    /** The sample of this resolved path, made when it is new. */
    Sample* getSampleFor (const juce::File& sampleFile);

private:
    juce::File file;
    std::vector<Region> regions;
    std::map<juce::String, std::unique_ptr<Sample>> samples; // by full path
    juce::StringArray errors;
    juce::StringArray warnings;
    std::map<juce::String, juce::String> unsupportedOpcodes;

    JUCE_DECLARE_NON_COPYABLE (Sound)
};
} // namespace sfzero

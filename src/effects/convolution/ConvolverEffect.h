#pragma once

// The speaker cabinet: a stereo effect that replaces the signal with its convolution with a
// cabinet response. The response is synthesised from a 64-bit cabinet id (six ids are the
// built-in "Cabinet 1" to "Cabinet 6", any other positive id a custom cabinet), found by a search
// for the id nearest a reference (a WAV file or another id), or read from an audio file of the
// user's cabinets folder at the file's own rate. A cabinet has no parameters and an empty state:
// a patch stores it by its description's identifier ("1_" and the id, or the file's path).
//
// A cabinet built for its description only synthesises and reads nothing, so the catalogue can
// list many cheaply.
//
// Threads: constructors, prepare(), release() and the description on the message thread, before
// the module enters the rack or after it left; a prepare at a new rate while blocks run is safe
// (the convolver publishes its new preparation). process() on the render thread touches only the
// convolver, which allocates, locks and waits for nothing there.

#include "effects/Effect.h"
#include "effects/convolution/PreparedConvolver.h"

#include <array>
#include <cstdint>
#include <memory>

class ConvolverEffect : public Effect
{
public:
    /** The kind this system builds: a cabinet (EditorKind::cabinet). */
    static constexpr int cabinetKind = 1;

    struct BuiltInCabinet
    {
        const char* name;
        int64_t id;
    };

    static constexpr std::array<BuiltInCabinet, 6> builtInCabinets { {
        { "Cabinet 1", 0x18FEA0939107975E },
        { "Cabinet 2", 0x1756BECB8E512C1E },
        { "Cabinet 3", 0x3422602752A0F333 },
        { "Cabinet 4", 0x2C646B06CA07C43E },
        { "Cabinet 5", 0x64086C6701029AE4 },
        { "Cabinet 6", 0x20A61B36AAF57637 },
    } };

    /** A cabinet from its id, synthesised and prepared at once unless for its description only
        (a rate of 0 leaves it unprepared). */
    ConvolverEffect (const juce::String& name, int kind, int64_t id, bool descriptionOnly, int sampleRate,
                     int blockSize);

    /** A cabinet read from an audio file (unless for its description only). A file that cannot
        be read leaves the response empty: the cabinet plays silence, and getLoadError() says why. */
    ConvolverEffect (int kind, const juce::File& file, bool descriptionOnly, int sampleRate, int blockSize);

    /** A new cabinet whose id is the one nearest the reference (digits: a cabinet id; else a WAV
        file's path) found within searchSeconds (at least one batch of candidates). */
    ConvolverEffect (const juce::String& name, int kind, const juce::String& reference, double searchSeconds,
                     int sampleRate, int blockSize);

    ~ConvolverEffect() override;

    //==============================================================================
    juce::String getName() override { return displayName; }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "Default"; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return 0; }
    juce::String getParameterName (int index) override { return juce::String (index); }
    double getParameter (int) override { return 0.0; }
    void setParameter (int, double) override {}

    /** Writes nothing: a cabinet is restored from its description. */
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}

    /** The response's spectrum, 128 x 128. */
    juce::Image getImage() override;

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;
    void fillPluginDescription (juce::PluginDescription& description) override;
    void prepare (int sampleRate, int blockSize) override;
    void release() override;
    juce::String getLoadError() override { return loadError; }

    /** Offline, the convolver waits for its far-tail jobs (PreparedConvolver). */
    void setRenderingOffline (bool offline) noexcept override { convolver.setRenderingOffline (offline); }

    /** A cabinet's impulse editor for the cabinet kind, the parameter editor otherwise. */
    EditorKind getEditorKind() const override
    {
        return kind == cabinetKind ? EditorKind::cabinet : EditorKind::parameters;
    }

    //==============================================================================
    int getKind() const noexcept { return kind; }
    int64_t getCabinetId() const noexcept { return cabinetId; }
    const juce::String& getFilePath() const noexcept { return filePath; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::AudioBuffer<float>& getImpulse() const noexcept { return impulse; }
    int getImpulseRate() const noexcept { return impulseRate; }
    ConvolverProcessor* getProcessor() const noexcept { return convolver.get(); }

private:
    ConvolverEffect (int kind, int64_t id, const juce::String& name);

    int kind;
    int64_t cabinetId;
    juce::AudioBuffer<float> impulse;
    int impulseRate = 44100;
    juce::String filePath;
    juce::String displayName;
    juce::String loadError;
    PreparedConvolver convolver;

    JUCE_DECLARE_NON_COPYABLE (ConvolverEffect)
};

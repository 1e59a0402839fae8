#pragma once

// The reverb: a stereo effect mixing the signal with its convolution with a reverb response. The
// response is synthesised from a 64-bit reverb id, whose top three bytes are the user's room size,
// damping and reflections (0 to 100 each) and whose low 40 bits pick one variation of them, or
// read from an audio file of the user's reverbs folder.
//
// Room size, damping and reflections write the pending id only: the reverb editor hears of the
// change and builds a new module from it, so the response of a running module never changes. The
// dry/wet mix acts at once. The state is "e", the id and the mix, or "d", the file's path and the
// mix; a prepared reverb given a state is prepared again with the new response.
//
// Threads: constructors, setState(), release() and the description on the message thread before
// the module enters a slot or after it left it; prepare() there too, or again while blocks run
// for a new rate (the convolver publishes its new preparation). setParameter() may come from the message thread while blocks run: it writes only the
// atomic pending id and mix, which process() reads once per block. process() on the render thread
// allocates, locks and waits for nothing; any block length is processed, in pieces of the block
// size the effect was prepared for.

#include "effects/Effect.h"
#include "effects/convolution/PreparedConvolver.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ReverbEffect : public Effect
{
public:
    static constexpr uint64_t defaultReverbId = 0x26303F8FA0DEAAB4ull;
    static constexpr float defaultMix = 0.5f;
    static constexpr int maxSetting = 100; // room size, damping and reflections
    static constexpr int variationBits = 40;

    /** The longest piece mixed at once: a longer block is mixed in pieces. */
    static constexpr int wetPieceSamples = 1024;

    enum Parameter
    {
        roomSize = 0,
        damping,
        reflections,
        dryWet,
        numSynthesisedParameters
    };

    /** The default reverb, synthesised and prepared when synthesiseNow is true. */
    ReverbEffect (bool synthesiseNow, int sampleRate, int blockSize);

    /** A reverb read from an audio file when loadNow is true (and prepared whether or not the
        read succeeded; a file that cannot be read plays silence as the wet part). */
    ReverbEffect (const juce::File& file, bool loadNow, int sampleRate, int blockSize);

    /** A reverb of the given id and mix, synthesised and prepared. */
    ReverbEffect (uint64_t id, float mix, int sampleRate, int blockSize);

    ~ReverbEffect() override;

    EditorKind getEditorKind() const override { return EditorKind::reverb; }

    //==============================================================================
    juce::String getName() override { return displayName; }

    int getNumPrograms() override;
    juce::String getProgramName (int index) override;
    juce::String getCurrentProgramName() override;
    void setCurrentProgram (int index) override;

    int getNumParameters() override;
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;
    void getParameterLayout (int slots, std::vector<int>& layout) override;
    void setParameter (int index, double value) override;
    juce::String getParameterText (int index) override;

    /** "e", the id (8 bytes) and the mix (float); or "d", the path (zero-terminated) and the mix. */
    void getState (juce::MemoryBlock& state) override;

    /** Restores a state; bytes past the end read as zeros, a mix outside 0..1 is held to it, an
        unknown form restores the default reverb. A file that cannot be read leaves the wet part
        silent and getLoadError() says why. */
    void setState (const void* data, int sizeInBytes) override;

    /** The response's envelope, 512 x 128 (black 128 x 128 without a response). */
    juce::Image getImage() override;

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;
    void fillPluginDescription (juce::PluginDescription& description) override;
    void prepare (int sampleRate, int blockSize) override;
    void release() override;
    juce::String getLoadError() override { return loadError; }

    /** Offline, the convolver waits for its far-tail jobs (PreparedConvolver). */
    void setRenderingOffline (bool offline) noexcept override { convolver.setRenderingOffline (offline); }

    //==============================================================================
    uint64_t getReverbId() const noexcept { return reverbId; }
    uint64_t getPendingId() const noexcept { return pendingId.load(); }
    float getMix() const noexcept { return mix.load(); }
    const juce::String& getFilePath() const noexcept { return filePath; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    const juce::AudioBuffer<float>& getImpulse() const noexcept { return impulse; }
    int getImpulseRate() const noexcept { return impulseRate; }
    ConvolverProcessor* getProcessor() const noexcept { return convolver.get(); }

    /** Whether the knobs or a program asked for another response than the one playing: the
        pending id differs from the id the response was built from. */
    bool hasPendingResponse() const noexcept { return pendingId.load() != reverbId; }

    /** The reverb that takes this one's place in its slot: a synthesised reverb whose id keeps
        the settings bytes of the pending id and takes its low variationBits bits from variation
        (called with the pending id, the pending id unchanged), with this reverb's mix, synthesised
        and prepared at the rate and block size. How a setting change, a program and "Generate"
        come to be heard: the reverb editor installs it once the mouse is released, the renderer
        after its last setting. Message thread, like the constructors. */
    juce::ReferenceCountedObjectPtr<ReverbEffect> makeReplacement (uint64_t variation, int sampleRate,
                                                                   int blockSize) const;

    /** The id makeReplacement() builds for a variation. */
    uint64_t replacementId (uint64_t variation) const noexcept;

    /** The byte of a setting (room size 7, damping 6, reflections 5) of an id. */
    static int settingOf (uint64_t id, int parameter) noexcept;

    /** A mix as stored: NaN gives the default, anything else is held to 0..1. */
    static float clampMix (float value) noexcept;

private:
    bool isFileReverb() const noexcept { return filePath.isNotEmpty(); }
    void synthesise (uint64_t id);
    void loadFile (const juce::File& file);

    /** Rebuilds the running convolution from the response, when there is one. */
    void reprepare();

    uint64_t reverbId = defaultReverbId;
    std::atomic<uint64_t> pendingId { defaultReverbId };
    juce::AudioBuffer<float> impulse;
    int impulseRate = 44100;
    juce::String filePath;
    juce::String displayName = "Reverb";
    juce::String loadError;
    std::atomic<float> mix { defaultMix };
    int preparedRate; // the rate and block size of the last preparation (or the constructor's)
    int preparedBlock;
    PreparedConvolver convolver;
    juce::AudioBuffer<float> wet; // 2 x wetPieceSamples, never resized

    JUCE_DECLARE_NON_COPYABLE (ReverbEffect)
};

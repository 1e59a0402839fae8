#pragma once

// For the tests of the cabinet and reverb editors: a response written as a WAV file (the
// impulse-response files a user keeps), and a context of fakes whose amp cabinet slot holds the
// cabinets a test puts there, each kept alive after the editor replaced it (so a test can still
// compare and read it), with a main window that counts its refreshes.
//
// Message thread only (the test's thread).

#include "effects/convolution/ConvolverEffect.h"
#include "support/MessagePump.h"
#include "support/UiContextFixture.h"
#include "ui/toolkit/CorvButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace fixtures
{
/** Writes the samples as a mono 16-bit WAV file at 44.1 kHz; false when it could not be written. */
inline bool writeResponseFile (const juce::File& file, const juce::AudioBuffer<float>& samples)
{
    auto out = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));

    if (writer == nullptr)
        return false;

    out.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** A response of `length` samples that is 0 but for the given samples. */
inline juce::AudioBuffer<float> sparseResponse (int length, std::initializer_list<std::pair<int, float>> samples)
{
    juce::AudioBuffer<float> response (1, length);
    response.clear();

    for (const auto& [at, value] : samples)
        response.setSample (0, at, value);

    return response;
}

class CabinetEditorFixture : public UiContextFixture
{
public:
    static constexpr int64_t firstCabinetId = ConvolverEffect::builtInCabinets[0].id;

protected:
    static constexpr int cabinetSlot = 10;
    static constexpr int64_t firstCabinet = firstCabinetId;

    /** "Cabinet 1" of the id, prepared, in the slot. */
    ConvolverEffect& putCabinet (int64_t id)
    {
        auto* cabinet = new ConvolverEffect ("Cabinet 1", ConvolverEffect::cabinetKind, id, false, 44100, 512);
        fakes.rack.put (cabinetSlot, cabinet);
        kept.emplace_back (cabinet);
        return *cabinet;
    }

    ConvolverEffect* slotCabinet() { return dynamic_cast<ConvolverEffect*> (fakes.rack.getModule (cabinetSlot).get()); }

    /** A user's click: the button's click delivered through the message queue. */
    static void click (CorvButton* button)
    {
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        deliverQueuedMessages();
    }

    RecordingMainWindow main { style };
    std::vector<VSTHostProcessor::Ptr> kept; // every module put, alive after its replacement
};
} // namespace fixtures

// The project's own test plug-ins for the hosting tests, one processor for all six, compiled once:
// each plug-in's entry (TestPluginEntry.cpp, built with its TEST_PLUGIN_KIND as VST3 and LV2) makes
// it with its kind and name:
//   1 a stereo gain effect ("Gain" parameter, default 0.5: half the input on both channels);
//   2 a mono effect (one input, one output) that passes its input at the "Level" parameter;
//   3 a MIDI sine instrument (no inputs, two outputs; one sine per held note at the note's
//     equal-tempered frequency, level "Volume");
//   4 one that hangs while it is being made, and 5 one that crashes while it is being made. Both
//     behave inside the build's LV2 description writer ("juce_lv2_helper"), which makes one to
//     describe it, so the bundles can be built;
//   6 the stereo gain effect with an editor of its own (JUCE's generic processor editor).
// Every state is the parameter values; programs: two named ones.

#include "TestPluginEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <csignal>
#include <unistd.h>

namespace
{
constexpr int gainKind = 1;
constexpr int monoKind = 2;
constexpr int sineKind = 3;
constexpr int hangKind = 4;
constexpr int crashKind = 5;
constexpr int editorKind = 6;

/** True inside the build's LV2 description writer. */
bool isDescriptionWriter()
{
    char path[4096] = {};
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return length > 0 && juce::String (path).endsWith ("/juce_lv2_helper");
}

void misbehaveOnLoad (int kind)
{
    if (isDescriptionWriter())
        return;

    if (kind == hangKind)
        for (;;)
            juce::Thread::sleep (1000);

    if (kind == crashKind)
        std::raise (SIGSEGV);
}

const char* parameterName (int kind)
{
    return kind == monoKind ? "Level" : kind == sineKind ? "Volume" : "Gain";
}
} // namespace

class TestPluginProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxVoices = 16;

    TestPluginProcessor (int kindToBe, const char* nameToShow)
        : juce::AudioProcessor (makeBuses (kindToBe)),
          kind (kindToBe),
          name (nameToShow)
    {
        misbehaveOnLoad (kind);
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, parameterName (kind),
                                                             0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return name; }
    bool acceptsMidi() const override { return kind == sineKind; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return layout == getBusesLayout(); }

    int getNumPrograms() override { return 2; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override
    {
        program = juce::jlimit (0, 1, index);
        level->setValueNotifyingHost (program == 0 ? 0.5f : 1.0f);
    }
    const juce::String getProgramName (int index) override { return index == 0 ? "Half" : "Full"; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int) override
    {
        rate = sampleRate;
        for (auto& voice : voices)
            voice = {};
    }

    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const float gain = level->get();

        if (kind != sineKind)
        {
            buffer.applyGain (gain);
            return;
        }

        buffer.clear();
        int position = 0;

        for (const auto event : midi)
        {
            render (buffer, position, event.samplePosition, gain);
            position = event.samplePosition;
            handle (event.getMessage());
        }

        render (buffer, position, buffer.getNumSamples(), gain);
    }

    bool hasEditor() const override { return kind == editorKind; }

    juce::AudioProcessorEditor* createEditor() override
    {
        return kind == editorKind ? new juce::GenericAudioProcessorEditor (*this) : nullptr;
    }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        juce::MemoryOutputStream stream (data, false);
        stream.writeFloat (level->get());
        stream.writeInt (program);
    }

    void setStateInformation (const void* data, int size) override
    {
        juce::MemoryInputStream stream (data, (size_t) size, false);

        if (size < 8)
            return;

        const float value = stream.readFloat();
        const int index = stream.readInt();

        if (std::isfinite (value))
            level->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));

        program = juce::jlimit (0, 1, index);
    }

private:
    static BusesProperties makeBuses (int kind)
    {
        BusesProperties buses;

        if (kind == monoKind)
            return buses.withInput ("Input", juce::AudioChannelSet::mono())
                .withOutput ("Output", juce::AudioChannelSet::mono());

        if (kind == sineKind)
            return buses.withOutput ("Output", juce::AudioChannelSet::stereo());

        return buses.withInput ("Input", juce::AudioChannelSet::stereo())
            .withOutput ("Output", juce::AudioChannelSet::stereo());
    }

    struct Voice
    {
        int note = -1;
        double phase = 0.0;
    };

    void handle (const juce::MidiMessage& message)
    {
        if (message.isNoteOn())
        {
            for (auto& voice : voices)
            {
                if (voice.note < 0)
                {
                    voice = { message.getNoteNumber(), 0.0 };
                    return;
                }
            }
        }
        else if (message.isNoteOff())
        {
            for (auto& voice : voices)
                if (voice.note == message.getNoteNumber())
                    voice.note = -1;
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            for (auto& voice : voices)
                voice.note = -1;
        }
    }

    void render (juce::AudioBuffer<float>& buffer, int from, int to, float gain)
    {
        for (auto& voice : voices)
        {
            if (voice.note < 0)
                continue;

            const double step =
                juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (voice.note) / rate;

            for (int i = from; i < to; ++i)
            {
                const float sample = gain * 0.25f * (float) std::sin (voice.phase);
                voice.phase = std::fmod (voice.phase + step, juce::MathConstants<double>::twoPi);

                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.addSample (c, i, sample);
            }
        }
    }

    const int kind;
    const juce::String name;
    juce::AudioParameterFloat* level = nullptr;
    int program = 0;
    double rate = 44100.0;
    Voice voices[maxVoices];

    JUCE_DECLARE_NON_COPYABLE (TestPluginProcessor)
};

juce::AudioProcessor* makeTestPlugin (int kind, const char* name)
{
    return new TestPluginProcessor (kind, name);
}

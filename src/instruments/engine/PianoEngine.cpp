/*
 * Plays piano notes from a looped sample table. process() applies a block's note and controller
 * events before its first sample, then mixes the voices through envelope, low-pass and pan into a
 * short comb delay that widens the stereo image. update() and controller() mostly set values that
 * noteOn() and noteOff() copy into a voice, so a sounding note keeps its tone. Sounding voices
 * fill the front of the array, below activeVoices, and are freed only at a block's end.
 */
#include "instruments/engine/PianoEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int endOfNotes = 0;
constexpr float silentEnvelope = 0.0001f;  // a voice below this is freed at the block's end
constexpr float quickFade = 0.99f;         // the envelope multiplier of an all-notes-off
constexpr float semitone = 0.05776226505f; // ln 2 / 12
constexpr float defaultMuffling = 160.0f;
constexpr int velocityLimit = 100;    // louder notes play as this velocity
constexpr float sumLimit = 2.0f;      // a running sum outside +-this becomes 0
constexpr int maxStep = 64;           // table samples per output sample at most
constexpr float maxFilterStep = 1.0f; // keeps the muffling low-pass stable at any rate
constexpr int modulationWheel = 1;
constexpr int channelVolume = 7;
constexpr int softPedal = 67;
constexpr int firstModeController = 123; // all-notes-off and the mode messages above it

juce::String number (const char* format, double value)
{
    return juce::String::formatted (format, value);
}
} // namespace

PianoEngine::PianoEngine()
    : SynthEngine (
        numParameters,
        {
            { "Bright", { 0.5f, 0.5f, 0.5f, 0.5f, 0.803f, 0.251f, 0.376f, 0.5f, 0.33f, 0.5f, 0.246f, 0.5f } },
            { "Plain", { 0.5f, 0.5f, 0.5f, 0.5f, 0.751f, 0.0f, 0.452f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f } },
            { "Compressed", { 0.902f, 0.399f, 0.623f, 0.5f, 1.0f, 0.331f, 0.299f, 0.499f, 0.33f, 0.5f, 0.0f, 0.5f } },
            { "Dance", { 0.399f, 0.251f, 1.0f, 0.5f, 0.672f, 0.124f, 0.127f, 0.249f, 0.33f, 0.5f, 0.283f, 0.667f } },
            { "Concert", { 0.648f, 0.5f, 0.5f, 0.5f, 0.298f, 0.602f, 0.55f, 0.85f, 0.356f, 0.5f, 0.339f, 0.66f } },
            { "Dark", { 0.5f, 0.602f, 0.0f, 0.5f, 0.304f, 0.2f, 0.336f, 0.651f, 0.33f, 0.5f, 0.317f, 0.5f } },
            { "School", { 0.45f, 0.598f, 0.626f, 0.5f, 0.603f, 0.5f, 0.174f, 0.331f, 0.33f, 0.5f, 0.421f, 0.801f } },
            { "Broken", { 0.05f, 0.957f, 0.5f, 0.5f, 0.299f, 1.0f, 0.0f, 0.5f, 0.33f, 0.45f, 0.718f, 0.0f } },
        }),
      waves (PianoSamples::getTable())
{
    for (auto& voice : voices)
    {
        voice.env = 0.0f;
        voice.dec = quickFade;
    }
}

//==============================================================================
juce::String PianoEngine::getParameterName (int index) const
{
    static const char* const names[numParameters] = {
        "Envelope Decay",  "Envelope Release",     "Hardness Offset",      "Velocity to Hardness",
        "Muffling Filter", "Velocity to Muffling", "Velocity Sensitivity", "Stereo Width",
        "Polyphony",       "Fine Tuning",          "Random Detuning",      "Stretch Tuning"
    };
    return index >= 0 && index < numParameters ? names[index] : "";
}

juce::String PianoEngine::getParameterDisplay (int index, float p) const
{
    switch (index)
    {
        case envelopeDecay:
        case envelopeRelease:
        case velocityToHardness:
        case velocityToMuffling:
        case velocitySensitivity:
            return number ("%.0f", 100.0 * p);
        case hardnessOffset:
        case fineTuning:
        case stretchTuning:
            return number ("%+.1f", 100.0 * p - 50.0);
        case mufflingFilter:
            return number ("%.0f", 100.0 - 100.0 * p);
        case stereoWidth:
            return number ("%.0f", 200.0 * p);
        case polyphony:
            return juce::String (8 + (int) (24.9f * p));
        case randomDetuning:
            // Agrees with update() and noteOn(): the widest offset is 6.5 * 0.077 * p * p
            // semitones, about 50 cents at p = 1.
            return number ("%.1f", 50.0 * p * p);
        default:
            return {};
    }
}

juce::String PianoEngine::getParameterLabel (int index) const
{
    switch (index)
    {
        case polyphony:
            return "voices";
        case fineTuning:
        case randomDetuning:
        case stretchTuning:
            return "cents";
        default:
            return index >= 0 && index < numParameters ? "%" : "";
    }
}

std::vector<int> PianoEngine::getParameterLayout (int) const
{
    return { 0, 1, -1, 2, 3, -2, 4, 5, -1, 6, 7, -2, 8, -1, 9, 10, 11 };
}

//==============================================================================
void PianoEngine::prepare (double rate)
{
    if (rate > 0.0)
        sampleRate = (float) rate;
    inverseRate = 1.0f / sampleRate;
    // The mask serves as wrap-around and as length, so it must be a power of two less one.
    combMask = sampleRate > longDelayAboveRate ? longDelayMask : shortDelayMask;
    comb.fill (0.0f);
    // The cleared comb counts as fully quiet, so passSilence() can succeed at once.
    quietSamples = combMask + 1;
}

void PianoEngine::update (const float* p) noexcept
{
    // Keys, -6 to 6, truncated toward zero: 0.623 gives 1.476 and so 1, 0.399 gives -1.
    size = (int) (12.0f * p[hardnessOffset] - 6.0f);
    sizeVel = 0.12f * p[velocityToHardness];
    muffVel = 5.0f * p[velocityToMuffling] * p[velocityToMuffling];

    velSens = 1.0f + 2.0f * p[velocitySensitivity];
    // Bends the curve below a quarter: 0 gives 0.25 instead of 1, and both pieces meet at 1.5.
    if (p[velocitySensitivity] < 0.25f)
        velSens -= 0.75f - 3.0f * p[velocitySensitivity];

    const auto w = p[stereoWidth];
    combDepth = w * w;
    // The direct sound drops as the comb gets deeper: 1.5 at no width, 0.71 at full width.
    trim = 1.5f - 0.79f * w * w;
    width = juce::jmin (0.03f, 0.04f * w);

    // Same formula as the display: 0.33 gives 16 voices. Lowering it cuts no sounding voice;
    // noteOn() just starts reusing the first poly ones.
    poly = juce::jlimit (1, maxVoices, 8 + (int) (24.9f * p[polyphony]));
    fine = p[fineTuning] - 0.5f;
    random = 0.077f * p[randomDetuning] * p[randomDetuning];
    // Multiplied by the squared distance from note 60: at note 108, 2304 * 0.000434 * 0.5 is about
    // half a semitone.
    stretch = 0.000434f * (p[stretchTuning] - 0.5f);

    decayValue = p[envelopeDecay];
    releaseValue = p[envelopeRelease];
    mufflingValue = p[mufflingFilter];
}

//==============================================================================
int PianoEngine::findGroup (int note, int velocity) const noexcept
{
    // Finds the first group whose top key, shifted by h, reaches the note, so the groups must be
    // in ascending order. A positive h makes a note use an earlier group: sizeVel 0.06 at velocity
    // 100 adds 3 keys. The last group takes whatever lies above.
    const int vc = juce::jmin (velocity, velocityLimit);
    int h = size;
    if (vc > 40)
        h += (int) ((float) (vc - 40) * sizeVel);

    int group = 0;
    while (group < PianoSamples::numGroups - 1 && PianoSamples::keyGroups[(size_t) group].high + h < note)
        ++group;
    return group;
}

void PianoEngine::noteOn (int note, int velocity) noexcept
{
    const int vc = juce::jmin (velocity, velocityLimit);
    int v = 0;

    if (activeVoices < poly)
    {
        // Takes the slot just past the sounding voices; poly never exceeds maxVoices, so the index
        // stays in range.
        v = activeVoices++;
    }
    else
    {
        // The quietest of the first poly voices makes room; the first of equals goes.
        float lowest = 99.0f;
        for (int i = 0; i < poly; ++i)
        {
            if (voices[(size_t) i].env < lowest)
            {
                lowest = voices[(size_t) i].env;
                v = i;
            }
        }
    }

    auto& voice = voices[(size_t) v];

    const int d = (note - 60) * (note - 60);
    // The offset looks random but is fixed for each note: note 64 has d = 16, 16 % 13 = 3, so -3.5
    // * random semitones.
    auto detune = ((float) (d % 13) - 6.5f) * random + fine;
    if (note > 60)
        detune += (float) d * stretch;

    const auto& group = PianoSamples::keyGroups[(size_t) findGroup (note, velocity)];
    // Table samples per output sample in 16.16 fixed point; 65536 means the root key at the
    // recording's own rate. The cap keeps the sum with frac inside 32 bits.
    const auto step = 65536.0f * inverseRate * (float) PianoSamples::recordingRate
                      * std::exp (semitone * ((float) (note - group.root) + detune));
    voice.delta = (int32_t) juce::jmin (step, (float) (maxStep * 65536));
    voice.frac = 0;
    voice.pos = group.pos;
    voice.end = group.end;
    voice.loop = group.loop;

    // velSens is the exponent: at 2, velocity 100 starts at 2.5 * 0.78 * 0.78 = 1.52 and velocity
    // 50 at 0.38.
    voice.env = (velSens + 0.5f) * std::pow (0.0078f * (float) vc, velSens);

    // With muffVel 1.25, mufflingValue 0.5 and muff 160, velocity 100 gives 45 + 40 + 50 = 135.
    // The floor rises with the note, so high notes are never muffled below it.
    auto cutoff = (float) (vc - 64) * muffVel + mufflingValue * mufflingValue * muff + 50.0f;
    cutoff = juce::jmax (cutoff, 0.25f * (float) note + 55.0f);
    cutoff = juce::jmin (cutoff, 210.0f);
    // The cap of 210 squared is 44100, so the coefficient reaches 1 at 44.1 kHz and needs its own
    // limit below that rate.
    voice.ff = juce::jmin (maxFilterStep, cutoff * cutoff * inverseRate);
    voice.f0 = voice.f1 = 0.0f;

    voice.note = note;

    const auto m = volume * trim;
    const auto e = (float) juce::jlimit (12, 108, note);
    // Low notes lean left and high ones right, while the two gains always add up to 2m. With width
    // 0.02, note 72 gets 1.24m right and 0.76m left.
    voice.outr = (e - 60.0f) * width * m + m;
    voice.outl = m + m - voice.outr;

    // Both pieces give 1 at a decay value of 0.5, so the control has no jump there.
    const auto w = 2.0f * decayValue >= 1.0f ? 2.0f * decayValue : 2.0f * decayValue + 0.25f - 0.5f * decayValue;
    // A multiplier per sample, made independent of the sample rate by inverseRate. Note 60 at w =
    // 1 decays at exp(0.38) = 1.46 per second; higher notes fade faster.
    voice.dec = std::exp (-inverseRate * std::exp (0.033f * juce::jmax (44.0f, e) - 0.6f - w));
}

void PianoEngine::noteOff (int note) noexcept
{
    // These notes ring on with the decay set at note-on.
    if (note >= firstUndampedNote)
        return;

    const auto release = std::exp (-inverseRate * std::exp (2.0f + 0.017f * (float) note - 2.0f * releaseValue));

    // Every strike of the note is released together. Idle slots may match too, which is harmless
    // because noteOn() sets dec anew.
    for (auto& voice : voices)
        if (voice.note == note)
            voice.dec = release;
}

void PianoEngine::controller (int number, int value) noexcept
{
    if (number == modulationWheel || number == softPedal)
    {
        // Squared and inverted: 0 gives 161.29, 127 gives 0, the darkest. Only later notes hear
        // it, scaled by mufflingValue squared.
        muff = 0.01f * (float) ((127 - value) * (127 - value));
    }
    else if (number == channelVolume)
    {
        volume = 0.00002f * (float) (value * value);
    }
    else if (number >= firstModeController)
    {
        // Undamped notes are faded too. At 0.99 per sample, an envelope of 1 falls below
        // silentEnvelope in about 917 samples.
        for (auto& voice : voices)
            voice.dec = quickFade;
        muff = defaultMuffling;
    }
}

//==============================================================================
void PianoEngine::process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        const auto* data = event.data;
        // Guards the read of data[2]; two-byte messages such as program changes are dropped here.
        if (event.numBytes < 3)
            continue;

        const int status = data[0] & 0xf0;
        const int key = data[1] & 0x7f;
        const int value = data[2] & 0x7f;

        // A note-on with velocity 0 counts as a note-off. The mask above removed the channel, so
        // all channels play alike.
        if (status == 0x90 && value > endOfNotes)
            noteOn (key, value);
        else if (status == 0x80 || status == 0x90)
            noteOff (key);
        else if (status == 0xb0)
            controller (key, value);
    }

    if (passSilence (numSamples))
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    // Voices come and go only between blocks: without one, the whole block feeds the comb zeros.
    quietSamples = activeVoices == 0 ? juce::jmin (quietSamples + numSamples, combMask + 1) : 0;

    for (int i = 0; i < numSamples; ++i)
    {
        if (activeVoices == 0)
        {
            comb[(size_t) combPos] = 0.0f;
            combPos = (combPos + 1) & combMask;
            const auto b = combDepth * comb[(size_t) combPos];
            left[i] = b;
            right[i] = -b;
            continue;
        }

        float l = 0.0f, r = 0.0f;

        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[(size_t) v];

            voice.frac += voice.delta;
            voice.pos += voice.frac >> 16;
            voice.frac &= 0xffff;
            // A loop, not a single test, since one large step may pass a short loop several times;
            // loop must therefore be above 0.
            while (voice.pos > voice.end)
                voice.pos -= voice.loop;

            // 64 bits because a difference of 16-bit samples times a 16-bit fraction can overflow
            // 32. The table needs a readable sample after each group's end.
            const int64_t a = waves[voice.pos];
            const int64_t b = waves[voice.pos + 1];
            const auto sample = (int32_t) (a + (((b - a) * voice.frac) >> 16));

            const auto x = voice.env * (float) sample * (1.0f / 32768.0f);
            voice.env *= voice.dec;

            // Averaging this input with the last one adds a zero at half the sample rate; a steady
            // input comes out doubled.
            voice.f0 += voice.ff * (voice.f1 + x - voice.f0);
            voice.f1 = x;

            l += voice.outl * voice.f0;
            r += voice.outr * voice.f0;

            // The engine's guard against runaway sums: out of range means silence, not a clip.
            if (! (l > -sumLimit && l < sumLimit))
                l = 0.0f;
            // The negated test also catches NaN, for which both comparisons are false.
            if (! (r > -sumLimit && r < sumLimit))
                r = 0.0f;
        }

        comb[(size_t) combPos] = l + r;
        combPos = (combPos + 1) & combMask;
        // After the step, combPos is at the oldest entry, written combMask samples ago. Added left
        // and subtracted right, it cancels in a mono sum.
        const auto b = combDepth * comb[(size_t) combPos];
        left[i] = l + b;
        right[i] = r - b;
    }

    freeSilentVoices();
}

bool PianoEngine::passSilence (int numSamples) noexcept
{
    // The comb still holds sound until combMask + 1 zeros have overwritten it, so its tail must be
    // rendered first.
    if (activeVoices > 0 || quietSamples <= combMask)
        return false;

    combPos = (combPos + numSamples) & combMask;
    return true;
}

void PianoEngine::freeSilentVoices() noexcept
{
    for (int v = 0; v < activeVoices; ++v)
    {
        if (voices[(size_t) v].env < silentEnvelope)
        {
            --activeVoices;
            // Closes the gap with the last sounding voice, which is itself tested only after the
            // next rendered block.
            voices[(size_t) v] = voices[(size_t) activeVoices];
        }
    }
}

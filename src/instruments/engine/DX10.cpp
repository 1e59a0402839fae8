/*
 * Turns MIDI messages and sixteen parameters into FM sound. update() derives working values for
 * the current sample rate, noteOn() copies pitch, attack and decay into a voice, and render()
 * advances the LFO and the sounding voices sample by sample. process() applies the block's MIDI
 * first, then either writes silence or renders and lets endBlock() recount the voices. Waveshape,
 * modulator mix and LFO settings act on sounding voices at once, while release coefficients are
 * read when a voice is released. A new rate from prepare() takes effect with the next update().
 */
#include "instruments/engine/DX10.h"

#include "model/Parameterized.h"

#include <cmath>

namespace
{
constexpr float quickFade = 0.99f;            // the carrier multiplier of an all-notes-off
constexpr float noteZeroHz = 8.175798915644f; // the frequency of MIDI note 0
constexpr float semitone = 0.0577622652f;     // ln 2 / 12
constexpr float halfPi = 1.5707964f;
constexpr float lfoScale = 628.3f;      // LFO step per Hz at lfoInterval samples a step
constexpr float maxLfoStep = 1.99f;     // keeps the LFO's recursion stable at any rate
constexpr float sustainedDecay = 0.98f; // a "Decay" above this holds the note
constexpr int maxModulatorRatio = 50;   // the modulator's level follows pitch up to here

constexpr int sustainPedal = 64;
constexpr int pedalDownBit = 0x40;
constexpr int modulationWheel = 1;
constexpr int channelVolume = 7;
constexpr int firstModeController = 123; // all-notes-off and the mode messages above it
constexpr int pitchBendCentre = 8192;
constexpr float bendUp = 0.000014951f;   // per step above the centre: two semitones at the top
constexpr float bendDown = 0.000013318f; // per step below it: two semitones at the bottom

juce::String cut (const juce::String& text)
{
    return text.substring (0, 8);
}

juce::String number (const char* format, double value)
{
    return juce::String::formatted (format, value);
}

/** The carrier's phase brought back into -1..1 after a step took it outside. One cycle off is the
    usual case; a larger step is folded at once, and a phase that is not a number restarts. */
float wrapPhase (float phase) noexcept
{
    // A carrier cycle spans 2, so 1.3 becomes -0.7.
    if (phase > 1.0f)
        phase -= 2.0f;
    else if (phase < -1.0f)
        phase += 2.0f;

    if (phase <= 1.0f && phase >= -1.0f)
        return phase;

    if (! std::isfinite (phase))
        return 0.0f;

    // A phase of 3.5 arrives here as 1.5 and folds to 1.5 - 2 * floor (1.25) = -0.5.
    const auto folded = (double) phase - 2.0 * std::floor (((double) phase + 1.0) * 0.5);
    return (float) juce::jlimit (-1.0, 1.0, folded);
}
} // namespace

// Each row holds its values in Parameter order. In "E.Piano Pad" the fourth value, 0.23, gives a
// coarse ratio of floor (2.12) = 2 and the fifth, 0.184, adds about 0.007.
DX10::DX10()
    : SynthEngine (numParameters, {
                                      { "E.Piano Pad",
                                        { 0.0f, 0.7f, 0.4f, 0.23f, 0.184f, 0.27f, 0.474f, 0.224f, 0.8f, 0.974f, 0.25f,
                                          0.5f, 0.5f, 0.428f, 0.836f, 0.5f } },
                                      { "Bright E.Piano",
                                        { 0.0f, 0.65f, 0.441f, 0.842f, 0.329f, 0.23f, 0.8f, 0.05f, 0.8f, 0.9f, 0.0f,
                                          0.5f, 0.5f, 0.447f, 0.0f, 0.414f } },
                                      { "Jazz E.Piano",
                                        { 0.0f, 0.5f, 0.1f, 0.671f, 0.0f, 0.441f, 0.336f, 0.243f, 0.8f, 0.5f, 0.0f,
                                          0.5f, 0.5f, 0.178f, 0.0f, 0.5f } },
                                      { "Soft Chimes",
                                        { 0.4f, 0.6f, 0.65f, 0.76f, 0.0f, 0.39f, 0.25f, 0.16f, 0.9f, 0.5f, 0.362f, 0.5f,
                                          0.5f, 0.401f, 0.296f, 0.493f } },
                                      { "Chiff Organ",
                                        { 0.6f, 0.99f, 0.4f, 0.32f, 0.283f, 0.57f, 0.3f, 0.05f, 0.24f, 0.5f, 0.138f,
                                          0.5f, 0.5f, 0.283f, 0.822f, 0.5f } },
                                      { "Tinkle",
                                        { 0.0f, 0.5f, 0.65f, 0.368f, 0.651f, 0.395f, 0.55f, 0.257f, 0.9f, 0.5f, 0.3f,
                                          0.8f, 0.5f, 0.0f, 0.414f, 0.5f } },
                                      { "Space Pad",
                                        { 0.0f, 0.7f, 0.52f, 0.23f, 0.197f, 0.52f, 0.72f, 0.28f, 0.73f, 0.5f, 0.25f,
                                          0.5f, 0.5f, 0.336f, 0.428f, 0.5f } },
                                      { "Harp",
                                        { 0.0f, 0.5f, 0.7f, 0.16f, 0.0f, 0.158f, 0.349f, 0.0f, 0.28f, 0.9f, 0.0f,
                                          0.618f, 0.5f, 0.401f, 0.0f, 0.5f } },
                                      { "FM Guitar",
                                        { 0.0f, 0.5f, 0.1f, 0.39f, 0.0f, 0.49f, 0.25f, 0.25f, 0.8f, 0.5f, 0.0f, 0.5f,
                                          0.5f, 0.263f, 0.145f, 0.5f } },
                                      { "FM Trumpet",
                                        { 0.0f, 0.99f, 0.1f, 0.23f, 0.0f, 0.0f, 0.2f, 0.45f, 0.8f, 0.0f, 0.112f, 0.6f,
                                          0.5f, 0.711f, 0.0f, 0.401f } },
                                      { "Horn",
                                        { 0.28f, 0.99f, 0.28f, 0.23f, 0.0f, 0.18f, 0.4f, 0.3f, 0.8f, 0.5f, 0.0f, 0.4f,
                                          0.5f, 0.217f, 0.48f, 0.5f } },
                                      { "Reed 1",
                                        { 0.22f, 0.99f, 0.25f, 0.17f, 0.0f, 0.24f, 0.31f, 0.257f, 0.9f, 0.757f, 0.0f,
                                          0.5f, 0.5f, 0.697f, 0.803f, 0.5f } },
                                      { "Reed 2",
                                        { 0.22f, 0.99f, 0.25f, 0.45f, 0.07f, 0.24f, 0.31f, 0.36f, 0.9f, 0.5f, 0.211f,
                                          0.5f, 0.5f, 0.184f, 0.0f, 0.414f } },
                                      { "Violin",
                                        { 0.697f, 0.99f, 0.421f, 0.23f, 0.138f, 0.75f, 0.39f, 0.513f, 0.8f, 0.316f,
                                          0.467f, 0.678f, 0.5f, 0.743f, 0.757f, 0.487f } },
                                      { "Chunky Bass",
                                        { 0.0f, 0.4f, 0.0f, 0.28f, 0.125f, 0.474f, 0.25f, 0.1f, 0.5f, 0.5f, 0.0f, 0.4f,
                                          0.5f, 0.579f, 0.592f, 0.5f } },
                                      { "E.Bass",
                                        { 0.23f, 0.5f, 0.1f, 0.395f, 0.0f, 0.388f, 0.092f, 0.25f, 0.15f, 0.5f, 0.2f,
                                          0.2f, 0.5f, 0.178f, 0.822f, 0.5f } },
                                      { "Thick Bass",
                                        { 0.0f, 0.6f, 0.4f, 0.17f, 0.145f, 0.29f, 0.35f, 0.1f, 0.9f, 0.5f, 0.0f, 0.4f,
                                          0.5f, 0.441f, 0.309f, 0.5f } },
                                      { "Sine Bass",
                                        { 0.0f, 0.6f, 0.49f, 0.17f, 0.151f, 0.099f, 0.4f, 0.0f, 0.9f, 0.5f, 0.0f, 0.4f,
                                          0.5f, 0.118f, 0.013f, 0.5f } },
                                      { "Upright Bass 1",
                                        { 0.3f, 0.5f, 0.4f, 0.28f, 0.0f, 0.18f, 0.54f, 0.0f, 0.7f, 0.5f, 0.0f, 0.4f,
                                          0.5f, 0.296f, 0.033f, 0.5f } },
                                      { "Upright Bass 2",
                                        { 0.3f, 0.5f, 0.4f, 0.36f, 0.0f, 0.461f, 0.07f, 0.07f, 0.7f, 0.5f, 0.0f, 0.4f,
                                          0.5f, 0.546f, 0.467f, 0.5f } },
                                      { "Harmonics",
                                        { 0.0f, 0.5f, 0.5f, 0.28f, 0.0f, 0.33f, 0.2f, 0.0f, 0.7f, 0.5f, 0.0f, 0.5f,
                                          0.5f, 0.151f, 0.079f, 0.5f } },
                                      { "Scratch",
                                        { 0.0f, 0.5f, 0.0f, 0.0f, 0.24f, 0.58f, 0.63f, 0.0f, 0.0f, 0.5f, 0.0f, 0.6f,
                                          0.5f, 0.816f, 0.243f, 0.5f } },
                                  })
{
    for (auto& voice : voices)
        voice.cdec = quickFade;
}

//==============================================================================
float DX10::ratioCoarseOf (float p) noexcept
{
    // Squaring spreads out the low ratios: 0.5 gives 10, 1.0 gives 40.
    return std::floor (40.1f * p * p);
}

// Below 0.5 the result is a slight detune that stays under 0.05; from 0.5 up it steps through
// simple fractions. For 0.6, 8.9 * 0.6 = 5.34 selects case 5, a third.
float DX10::ratioFineOf (float p) noexcept
{
    if (p < 0.5f)
        return 0.2f * p * p;

    switch ((int) (8.9f * p))
    {
        case 4:
            return 0.25f;
        case 5:
            return 1.0f / 3.0f;
        case 6:
            return 0.5f;
        case 7:
            return 2.0f / 3.0f;
        case 8:
            return 0.75f;
        default:
            return 0.0f;
    }
}

int DX10::octaveOf (float p) noexcept
{
    // The cast drops the fraction: 0.5 gives 3.45, then 3, so octave 0. A factor of 7 instead of
    // 6.9 would let 1.0 reach octave 4.
    return (int) (6.9f * p) - 3;
}

juce::String DX10::getParameterName (int index) const
{
    // Eight characters each, padded with blanks.
    static const char* const names[numParameters] = { "Attack  ", "Decay   ", "Release ", "Coarse  ",
                                                      "Fine    ", "Mod Init", "Mod Dec ", "Mod Sus ",
                                                      "Mod Rel ", "Mod Vel ", "Vibrato ", "Octave  ",
                                                      "FineTune", "Waveform", "Mod Thru", "LFO Rate" };
    return index >= 0 && index < numParameters ? names[index] : "";
}

// A fine tune of 0.75 reads 50 cents, the half semitone that noteOn() applies. An index outside
// the sixteen gives an empty text.
juce::String DX10::getParameterDisplay (int index, float p) const
{
    switch (index)
    {
        case coarse:
            return cut (number ("%.0f", ratioCoarseOf (p)));
        case fine:
            return cut (number ("%.3f", ratioFineOf (p)));
        case octave:
            return cut (juce::String (octaveOf (p)));
        case fineTune:
            return cut (number ("%.0f", 200.0f * p - 100.0f));
        case lfoRate:
            return cut (number ("%.2f", 25.0f * p * p));
        default:
            return index >= 0 && index < numParameters ? cut (number ("%.0f", 100.0f * p)) : juce::String();
    }
}

juce::String DX10::getParameterLabel (int index) const
{
    switch (index)
    {
        case coarse:
        case fine:
            return "ratio";
        case octave:
            return "";
        case fineTune:
            return "cents";
        case lfoRate:
            return "Hz";
        default:
            return index >= 0 && index < numParameters ? "%" : "";
    }
}

// The plain numbers are Parameter indices. Both layouts show each parameter once, so a new
// parameter has to be entered in both.
std::vector<int> DX10::getParameterLayout (int rows) const
{
    constexpr int gap = Parameterized::layoutSeparator;
    constexpr int group = Parameterized::layoutGroupBreak;

    if (rows == 3)
        return { 0, 1, 2, gap, 3, 4, group, 5, 6, 7, 8, 9, gap, 14, group, 13, 10, 15, gap, 11, 12 };

    return { 0, 1, 2, gap, 3, 4, group, 5, 6, 7, 8, 9, group, 14, gap, 13, 10, 15, group, 11, 12 };
}

//==============================================================================
void DX10::prepare (double rate)
{
    // A refused rate leaves the previous one in force.
    if (isUsableRate (rate))
        sampleRate = (float) rate;
}

void DX10::update (const float* values) noexcept
{
    float p[numParameters];
    for (int i = 0; i < numParameters; ++i)
        p[i] = clampParameter (values[i]);

    const auto fs = sampleRate;

    // Envelope speeds are exponentials of the parameter, in units per second, turned into
    // per-sample coefficients by exp (-speed / fs). Attack 0 gives exp (8), about 2981 per second
    // or a time constant of 0.34 ms; attack 1 gives one second.
    cAttack = 1.0f - std::exp (-std::exp (8.0f - 8.0f * p[attack]) / fs);
    // A multiplier of 1 keeps the level until release. Otherwise the time constant runs from 6.7
    // ms at 0 to about 17 s at 0.98.
    cDecay = p[decay] > sustainedDecay ? 1.0f : std::exp (-std::exp (5.0f - 8.0f * p[decay]) / fs);
    cRelease = std::exp (-std::exp (5.0f - 5.0f * p[release]) / fs);

    // With a carrier cycle of 2, the modulator turns through pi times the coarse and fine sum in
    // each unmodulated carrier cycle, so a sum of 2 puts it on the carrier's frequency.
    ratio = (ratioCoarseOf (p[coarse]) + ratioFineOf (p[fine])) * halfPi;

    mDepth = 0.0002f * p[modInit] * p[modInit];
    // The modulator envelope moves toward a target, so its coefficients are the fraction of the
    // gap to close per sample, where the carrier's decay and release are plain multipliers.
    mDecay = 1.0f - std::exp (-std::exp (6.0f - 7.0f * p[modDecay]) / fs);
    mSustain = 0.0002f * p[modSustain] * p[modSustain];
    mRelease = 1.0f - std::exp (-std::exp (5.0f - 8.0f * p[modRelease]) / fs);
    velSens = p[modVelocity];
    vibratoDepth = 0.001f * p[vibrato] * p[vibrato];

    // The added octave is the factor 2 of the carrier's cycle length: at octave 0 the step is 2 *
    // 8.1758 / fs.
    tune = noteZeroHz / fs * std::exp2 ((float) (octaveOf (p[octave]) + 1));
    fineTuneValue = p[fineTune];
    waveformValue = p[waveform];
    rich = 0.5f - 3.0f * p[waveform] * p[waveform];
    modMix = 0.25f * p[modThru] * p[modThru];
    lfoStep = juce::jmin (maxLfoStep, lfoScale * 25.0f * p[lfoRate] * p[lfoRate] / fs);
}

//==============================================================================
void DX10::noteOn (int note, int velocity) noexcept
{
    // The voice with the lowest carrier envelope; the first of equals.
    int v = 0;
    // endBlock() sets a finished voice's envelope to 0, so such a voice is found before a sounding
    // one; with all eight busy the quietest is cut off and reused. If no envelope is below 1.0,
    // voice 0 is taken.
    float lowest = 1.0f;
    for (int i = 0; i < maxVoices; ++i)
    {
        if (voices[(size_t) i].env < lowest)
        {
            lowest = voices[(size_t) i].env;
            v = i;
        }
    }

    auto& voice = voices[(size_t) v];
    voice.note = note;
    voice.car = 0.0f;

    // The note's frequency ratio above MIDI note 0, with fine tuning of a semitone either way.
    const auto q = std::exp (((float) note + 2.0f * fineTuneValue - 1.0f) * semitone);
    // Note 69 at 44100 Hz with centred tuning, octave 0 and no bend gives 0.01995, which covers a
    // cycle of 2 in about 100.2 samples: 440 Hz.
    voice.dcar = tune * bend * q;

    // Sensitivity 0 gives 64 whatever the velocity, 1 gives the velocity itself, and 0.5 turns
    // velocity 100 into 82. Multiplying by q keeps the modulation in proportion to the carrier's
    // step until the cap, which centred tuning passes at note 68.
    const auto o = (((float) velocity - 64.0f) * velSens + 64.0f) * juce::jmin ((float) maxModulatorRatio, q);
    voice.menv = mDepth * o;
    voice.mlev = mSustain * o;
    voice.mdec = mDecay;

    // Seeds the recursion in render(), next = 2 cos (w) * mod0 - mod1, with 0 and sin (w). Its
    // outputs are then -sin (w), -sin (2w) and so on, a sine without a sin() call per sample.
    const auto w = voice.dcar * ratio;
    voice.mod0 = 0.0f;
    voice.mod1 = std::sin (w);
    voice.dmod = 2.0f * std::cos (w);

    // Velocity 100, waveform 0.5 and the initial volume give 110 * 1.0 * 0.0035 = 0.385. This is
    // the level the decay starts from; the audible envelope cenv rises toward it from 0.
    voice.env = ((float) velocity + 10.0f) * (1.5f - waveformValue) * volume;
    voice.catt = cAttack;
    voice.cenv = 0.0f;
    voice.cdec = cDecay;
    voice.levelTarget = (float) velocity / 127.0f;
}

// Starts the release from the level reached so far: env takes over the smoothed cenv, so a note
// let go during its attack does not jump up. With catt at 1, cenv then follows env without lag,
// while the modulator fades toward zero.
void DX10::releaseVoice (Voice& voice) noexcept
{
    voice.cdec = cRelease;
    voice.env = voice.cenv;
    voice.catt = 1.0f;
    voice.mlev = 0.0f;
    voice.mdec = mRelease;
}

// Acts on every voice with this note, as a repeated key can occupy several. With the pedal down
// the voices are only retagged with 128, a number no MIDI data byte can carry, and sound on until
// controller() passes that number here.
void DX10::noteOff (int note) noexcept
{
    for (auto& voice : voices)
    {
        if (voice.note != note)
            continue;

        if (sustain != 0)
            voice.note = pedalHeldNote;
        else
            releaseVoice (voice);
    }
}

void DX10::controller (int number, int value) noexcept
{
    if (number == sustainPedal)
    {
        // Values 64 to 127 have this bit set. sustain has to change before the call below, or
        // noteOff() would just retag the held voices.
        sustain = value & pedalDownBit;
        if (sustain == 0)
            noteOff (pedalHeldNote);
    }
    else if (number == channelVolume)
    {
        // Value 100 gives 0.0035, the initial volume; 127 gives about 0.0056.
        volume = (float) (value * value) * 0.00000035f;
    }
    else if (number == modulationWheel)
    {
        // At most about 0.0008, added to the program's own vibrato depth in render().
        modWheel = (float) (value * value) * 0.00000005f;
    }
    else if (number >= firstModeController)
    {
        // Fades the voices instead of cutting them: 0.99 per sample halves an envelope in about 69
        // samples. Pedal-held voices fade as well, so the pedal state can simply be cleared.
        for (auto& voice : voices)
            voice.cdec = quickFade;
        sustain = 0;
    }
}

// A number outside the 22 programs changes nothing. Calling update() here lets notes later in the
// same block start with the new program's values.
void DX10::programChange (int program) noexcept
{
    if (program < 0 || program >= numPrograms)
        return;

    getPrograms().setCurrentProgram (program);
    getPrograms().pullChanges (programValues.data(), true);
    update (programValues.data());
}

void DX10::handleMessage (const uint8_t* data, int numBytes) noexcept
{
    if (numBytes < 2 || data[0] < 0x80 || data[0] >= 0xf0 || data[1] > 0x7f)
        return; // not a channel message, or a data byte out of range

    // Dropping the low four bits ignores the channel, so all sixteen channels play this engine.
    const int status = data[0] & 0xf0;
    const int first = data[1];

    // A program change carries one data byte, so it has to be handled before the three-byte check
    // below.
    if (status == 0xc0)
    {
        programChange (first);
        return;
    }

    if (numBytes < 3 || data[2] > 0x7f)
        return;

    const int second = data[2];

    // A note-on with velocity 0 is a note-off in MIDI.
    if (status == 0x90 && second > 0)
        noteOn (first, second);
    else if (status == 0x80 || status == 0x90)
        noteOff (first);
    else if (status == 0xb0)
        controller (first, second);
    else if (status == 0xe0)
    {
        // The low seven bits come first, and the result runs from -8192 to 8191. Full up gives 1 +
        // 8191 * 0.000014951 = 1.1225, full down about 0.8909.
        const int value = first + 128 * second - pitchBendCentre;
        bend = 1.0f + (float) value * (value > 0 ? bendUp : bendDown);
    }
}

//==============================================================================
void DX10::process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept
{
    // Event positions are not used: every message takes effect before the block's first sample.
    for (const auto event : midi)
        handleMessage (event.data, event.numBytes);

    // activeVoices is refreshed only in endBlock(), so a note started just above is not counted
    // yet. Requiring an empty MIDI buffer makes sure that its first block is rendered.
    if (midi.isEmpty() && passSilence (numSamples))
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = 0.0f;
        return;
    }

    render (left, right, numSamples);
    endBlock();
}

bool DX10::passSilence (int numSamples) noexcept
{
    juce::ignoreUnused (numSamples);
    return activeVoices == 0;
}

void DX10::render (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (lfoCountdown == 0)
        {
            // The countdown restarts at 100 and is tested before it is lowered, so a step falls on
            // every 101st sample. The second line must use the lfo0 just updated; with the old
            // value the oscillation would grow.
            lfo0 += lfoStep * lfo1;
            lfo1 -= lfoStep * lfo0;
            lfoOut = (modWheel + vibratoDepth) * lfo1;
            lfoCountdown = lfoInterval;
        }
        else
        {
            --lfoCountdown;
        }

        float sum = 0.0f;

        for (auto& voice : voices)
        {
            // The negated test also skips an envelope that is not a number. A skipped voice adds
            // nothing to the sum.
            if (! (voice.env > audibleLevel))
                continue;

            const auto e = voice.env;
            voice.env = voice.cdec * e;
            // env decays from the first sample while cenv chases it at the attack rate, so a slow
            // attack with a fast decay peaks well below the starting level.
            voice.cenv += voice.catt * (e - voice.cenv);

            const auto m = voice.mod0;
            const auto x = voice.dmod * m - voice.mod1;
            voice.mod1 = m;
            voice.mod0 = x;
            voice.menv += voice.mdec * (voice.mlev - voice.menv);

            // The modulator and vibrato offsets stay in the stored phase, so they vary the
            // carrier's step from sample to sample and thereby its frequency.
            auto phase = voice.car + voice.dcar + voice.menv * x + lfoOut;
            // The negated range test also catches a phase that is not a number, which wrapPhase()
            // restarts at 0.
            if (! (phase <= 1.0f && phase >= -1.0f))
                phase = wrapPhase (phase);
            voice.car = phase;

            // Closes 3 percent of the gap per sample, so a reused voice glides from its previous
            // velocity level.
            voice.level = (float) (0.03 * (double) voice.levelTarget + 0.97 * (double) voice.level);

            const auto p2 = phase * phase;
            // The polynomial x - (1 + rich) * x^3 + rich * x^5 is 0 at -1, 0 and 1, so the wrap
            // from 1 to -1 makes no step in the output. With rich at 0.5, x = 0.5 gives about
            // 0.328.
            sum += ((rich * p2 - 1.0f - rich) * p2 * phase + phase + m * modMix) * voice.cenv * voice.level;
        }

        left[i] = sum;
        right[i] = sum;
    }
}

void DX10::endBlock() noexcept
{
    // Counts down from all eight voices, so the total is right whichever notes began or ended in
    // the block.
    activeVoices = maxVoices;

    for (auto& voice : voices)
    {
        if (voice.env < audibleLevel)
        {
            // With env at 0 the voice stays out of render() until noteOn() picks it again.
            voice.env = 0.0f;
            voice.cenv = 0.0f;
            --activeVoices;
        }
        if (voice.menv < audibleLevel)
        {
            // Clearing the target too keeps the modulator at zero for the rest of the note.
            voice.menv = 0.0f;
            voice.mlev = 0.0f;
        }
    }
}

/*
 * A subtractive synthesizer: each voice subtracts one band-limited pulse oscillator from another,
 * integrates the result to a sawtooth or pulse wave, and sends it with noise through a resonant
 * filter. update() turns the parameters into working values, and process() reads the block's MIDI,
 * plays the queued notes, renders and then retires faded voices. Controllers act as they are read
 * while notes wait in a list, so a note normally starts with the block's final controller values.
 * Slow values such as the LFO, filter envelope and glide move only at control steps; oscillators,
 * filter and loudness envelope run on every sample.
 */
#include "instruments/engine/JX10Engine.h"

#include "model/Parameterized.h"

#include <cmath>
#include <cstring>

namespace
{
/** Where the filter's cubic soft clip x - 0.2 x^3 returns to 0: sqrt (5). */
constexpr float clipFoldPoint = 2.2360679775f;

constexpr float pi = 3.1415926535897932f;
constexpr float twoPi = 2.0f * pi;
constexpr float semitoneRatio = 1.0594631f; // 2^(1/12)
constexpr float semitone = 0.05776226505f;  // ln 2 / 12
constexpr float voiceDetune = 0.002f;       // semitones per voice index
constexpr float attackTarget = 2.0f;        // the envelopes rise toward this...
// In the attack the target is 2, so the sum passes 3 once the level passes 1. In the decay the
// target is the sustain level, at most 1, so the test does not fire again.
constexpr float attackEnd = 3.0f;           // ...and decay once level + target passes this
constexpr float noteOnStep = 0.002f;        // a note-on lifts the envelope by this
constexpr float quickFade = 0.99f;
constexpr float sawLeak = 0.997f;
constexpr float minCutoff = 0.005f;
constexpr float cutoffSmoothing = 0.005f;
constexpr double levelFollow = 0.03; // the smoothed level's step toward the velocity's
constexpr double levelKeep = 0.97;
constexpr int fixedVelocity = 80; // what the filter and the level take when velocity is off
constexpr int maxDoublings = 64;  // more than any usable rate needs

constexpr int modulationWheel = 1;
constexpr int breathController = 2;
constexpr int footController = 3;
constexpr int channelVolume = 7;
constexpr int resonanceController = 16;
constexpr int sustainPedal = 64;
constexpr int pedalDownBit = 0x40;
constexpr int harmonicContent = 71;
constexpr int brightness = 74;
constexpr int firstModeController = 123; // all-notes-off and the mode messages above it
constexpr int pitchBendCentre = 8192;

const char* const modeNames[8] = { "POLY    ", "POLY    ", "P-LEGATO", "P-GLIDE ",
                                   "MONO    ", "MONO    ", "M-LEGATO", "M-GLIDE " };

juce::String number (const char* format, double value)
{
    return juce::String::formatted (format, value);
}

/** An envelope coefficient per step of `steps` samples for a rate from exp(exponent). */
float coefficient (float exponent, float steps, float fs) noexcept
{
    // The time constant is 1 / exp(exponent) seconds: an exponent of 5.5 gives about 4 ms, -2
    // about 7.4 s. A larger steps value makes up for a coefficient that is applied less often than
    // once per sample.
    return 1.0f - std::exp (-steps * std::exp (exponent) / fs);
}
} // namespace

// Sets up the voices only. The working values come from update(), which has to run before the
// first block; EngineSynth does so in its constructor.
JX10Engine::JX10Engine()
    : SynthEngine (numParameters, JX10Programs::getFactoryPrograms())
{
    for (auto& voice : voices)
    {
        voice.dp = 1.0f;
        voice.envd = quickFade;
    }
}

//==============================================================================
int JX10Engine::modeOf (float p) noexcept
{
    // The factor 7.9 keeps p = 1 at mode 7 instead of 8; p = 0.5 gives 3.95 and so mode 3.
    return juce::jlimit (0, 7, (int) (7.9f * p));
}

float JX10Engine::semitonesOf (float p) noexcept
{
    // Whole semitones from -24 to 24, with 0 at p = 0.5.
    return std::floor (48.0f * p) - 24.0f;
}

float JX10Engine::centsOf (float p) noexcept
{
    // The cube makes the middle of the range fine and its ends coarse. The result moves in steps
    // of 0.1 cent: p = 0.5 gives 0, p = 1 gives 500.19, floored to 500, so 50.0 cents.
    const auto x = 15.876f * p - 7.938f;
    return 0.1f * std::floor (x * x * x);
}

float JX10Engine::glideBendOf (float p) noexcept
{
    // Cubed for fine control around 0; the ends reach about -36 and 36 semitones.
    const auto x = 6.604f * p - 3.302f;
    return x * x * x;
}

float JX10Engine::lfoHzOf (float p) noexcept
{
    // From about 0.018 Hz at p = 0 to about 20 Hz at p = 1.
    return std::exp (7.0f * p - 4.0f);
}

int JX10Engine::octaveOf (float p) noexcept
{
    // 4.9 keeps p = 1 inside the range: 4.9 is cut to 4, which is octave 2; p = 0.5 gives 2.45,
    // cut to 2, which is octave 0.
    return (int) (4.9f * p) - 2;
}

juce::String JX10Engine::getParameterName (int index) const
{
    static const char* const names[numParameters] = { "OSC Mix ",   "OSC Tune", "OSC Fine", "Glide   ", "Glide Rate",
                                                      "Glide Bend", "VCF Freq", "VCF Reso", "VCF Env ", "VCF LFO ",
                                                      "VCF Vel ",   "VCF Att ", "VCF Dec ", "VCF Sus ", "VCF Rel ",
                                                      "ENV Att ",   "ENV Dec ", "ENV Sus ", "ENV Rel ", "LFO Rate",
                                                      "Vibrato ",   "Noise   ", "Octave  ", "Tuning  " };
    return index >= 0 && index < numParameters ? names[index] : "";
}

// Uses the same conversions as update(), so the number shown is the one that sounds; a change to
// either has to keep the two in step.
juce::String JX10Engine::getParameterDisplay (int index, float p) const
{
    switch (index)
    {
        case oscMix:
            // The share of oscillator 2 ends at one half: p = 0.5 reads 75:25 and p = 1 reads
            // 50:50.
            return juce::String::formatted ("%4.0f:%2.0f", 100.0 - 50.0 * p, 50.0 * p);
        case oscTune:
            return number ("%.0f", semitonesOf (p));
        case oscFine:
            return number ("%.1f", centsOf (p));
        case glideMode:
            return modeNames[modeOf (p)];
        case glideBend:
            return number ("%.2f", glideBendOf (p));
        case vcfFreq:
            return number ("%.1f", 100.0f * p);
        case vcfEnv:
        case tuning:
            return number ("%.1f", 200.0f * p - 100.0f);
        case vcfVel:
            // The same threshold at which update() switches velocity off.
            return p < 0.05f ? juce::String ("   OFF  ") : number ("%.0f", 200.0f * p - 100.0f);
        case lfoRate:
            return number ("%.3f", lfoHzOf (p));
        case vibratoAmount:
            // One parameter with two uses, split at 0.5 as in update(): 0.25 reads PWM 50, while
            // 0.75 reads 50 as vibrato.
            return p < 0.5f ? number ("PWM %3.0f", 100.0f - 200.0f * p) : number ("%7.0f", 200.0f * p - 100.0f);
        case octave:
            return juce::String (octaveOf (p));
        default:
            return index >= 0 && index < numParameters ? number ("%.0f", 100.0f * p) : juce::String();
    }
}

juce::String JX10Engine::getParameterLabel (int index) const
{
    switch (index)
    {
        case oscTune:
        case glideBend:
            return "semi ";
        case oscFine:
        case tuning:
            return "cent ";
        case glideMode:
        case octave:
            return " ";
        case lfoRate:
            return "Hz ";
        default:
            return index >= 0 && index < numParameters ? "% " : "";
    }
}

std::vector<int> JX10Engine::getParameterLayout (int rows) const
{
    constexpr int gap = Parameterized::layoutSeparator;
    constexpr int group = Parameterized::layoutGroupBreak;

    // Both orders hold each index from 0 to 23 once, so none is left without a place; other row
    // counts get no order from the engine.
    if (rows == 5)
        return { 0,  1,  2,  gap,   3,  4,  5,  group, 6,     7,  8,  9,  10, group, 11,
                 12, 13, 14, group, 15, 16, 17, 18,    group, 19, 20, 21, 22, 23 };

    if (rows == 3 || rows == 4)
        return { 0,  1,  2,  gap, 6,     7, 8, 9, 10,  group, 15, 16, 17, 18, gap,
                 11, 12, 13, 14,  group, 3, 4, 5, gap, 19,    20, 21, 22, 23 };

    return {};
}

//==============================================================================
void JX10Engine::prepare (double rate)
{
    // An unusable rate leaves the old one in force. Only the LFO step is renewed here; tuning and
    // envelopes also depend on the rate and follow with the next update().
    if (isUsableRate (rate))
        sampleRate = (float) rate;
    dlfo = lfoHz * (twoPi * (float) (controlInterval)) / sampleRate;
}

// Voices are not touched: a sounding voice keeps the detune and level it took at note-on, and its
// envelope keeps its present coefficient until its next stage.
void JX10Engine::update (const float* values) noexcept
{
    float p[numParameters];
    for (int i = 0; i < numParameters; ++i)
        p[i] = clampParameter (values[i]);

    const auto fs = sampleRate;
    const auto controlSteps = (float) controlInterval;

    oscmix = p[oscMix];
    // A factor on the period, so tuning up makes it smaller: 12 semitones give 0.5.
    detune = std::pow (semitoneRatio, -0.01f * centsOf (p[oscFine]) - semitonesOf (p[oscTune]));
    mode = modeOf (p[glideMode]);
    // At 1 the period reaches its target in one control step, which is no audible glide.
    glide = p[glideRate] < 0.02f ? 1.0f : coefficient (6.0f - 7.0f * p[glideRate], controlSteps, fs);
    glidedisp = glideBendOf (p[glideBend]);

    filtf = 8.0f * p[vcfFreq] - 1.5f;
    // Damping, not resonance: 1 at no resonance, 0 at full, squared for a finer upper range.
    filtq = (1.0f - p[vcfReso]) * (1.0f - p[vcfReso]);
    filtenv = 12.0f * p[vcfEnv] - 6.0f;
    filtlfo = 2.5f * p[vcfLfo] * p[vcfLfo];

    if (p[vcfVel] < 0.05f)
    {
        filtvel = 0.0f;
        veloff = 1;
    }
    else
    {
        // Runs from about -0.045 to 0.05. At p = 0.5 it is 0, so the cutoff ignores velocity, yet
        // veloff stays 0 and the voice level still follows it.
        filtvel = 0.1f * p[vcfVel] - 0.05f;
        veloff = 0;
    }

    fatt = coefficient (5.5f - 7.5f * p[vcfAtt], controlSteps, fs);
    fdec = coefficient (5.5f - 7.5f * p[vcfDec], controlSteps, fs);
    fsus = p[vcfSus] * p[vcfSus];
    frel = coefficient (5.5f - 7.5f * p[vcfRel], controlSteps, fs);

    att = coefficient (5.5f - 7.5f * p[envAtt], 1.0f, fs);
    dec = coefficient (5.5f - 7.5f * p[envDec], 1.0f, fs);
    sus = p[envSus];
    // The shortest release bypasses the curve: at 44.1 kHz, 0.1 per sample is about 18 times as
    // fast as the curve's quickest value.
    rel = p[envRel] < 0.01f ? 0.1f : coefficient (5.5f - 7.5f * p[envRel], 1.0f, fs);

    lfoHz = lfoHzOf (p[lfoRate]);
    dlfo = lfoHz * (twoPi * controlSteps) / fs;

    // Grows with the distance from the middle, up to 0.05. Below 0.5 it moves only oscillator 2,
    // which shifts the pulse width; above, both oscillators get the same depth, so their interval
    // holds while the pitch wavers.
    pwmdep = 0.2f * (p[vibratoAmount] - 0.5f) * (p[vibratoAmount] - 0.5f);
    vibrato = p[vibratoAmount] < 0.5f ? 0.0f : pwmdep;
    lockOscillators = p[vibratoAmount] < 0.5f;

    noisemix = 0.06f * p[noise] * p[noise];

    // The period of note 0 at the lowest octave setting's offset, counted in half cycles. At 44.1
    // kHz with tuning 0.5 and octave 0, note 69 comes to about 50.1 samples; the oscillator phase
    // runs out and back, so a cycle is about 100.2 samples, or 440 Hz.
    tune = fs * std::pow (semitoneRatio, -2.0f * p[tuning] - 23.376f - 12.0f * (float) (octaveOf (p[octave]) + 2));

    // Resonance, oscillator 2 and noise each add level, so the gain drops as they rise.
    vol = (1.5f - 0.5f * p[vcfReso]) * (3.2f - p[oscMix] - 1.5f * p[noise] * p[noise]);
}

//==============================================================================
float JX10Engine::periodOf (int note, int voiceIndex) const noexcept
{
    // The tiny offset per voice keeps voices on the same note from running in exact step.
    auto u = tune * std::exp (-semitone * ((float) note + voiceDetune * (float) voiceIndex));

    // Up by octaves until both oscillators' periods are long enough to draw; the bound only
    // matters for values no valid program gives.
    for (int i = 0; i < maxDoublings && (u < minPeriod || u * detune < minPeriod); ++i)
        u += u;

    // Written so that a NaN also ends up as minPeriod.
    return u >= minPeriod ? u : minPeriod;
}

// Takes one of two ways: in a monophonic mode with a note sounding, voice 0 only changes pitch;
// otherwise a voice is chosen and its envelopes start again.
void JX10Engine::noteOn (int note, int velocity) noexcept
{
    const int m = veloff != 0 ? fixedVelocity : velocity;
    // Velocity 64 is neutral. At the greatest depth, 0.05, velocity 127 gives exp(3.15), about 23
    // times the cutoff.
    const auto cutoffFactor = std::exp ((float) (m - 64) * filtvel);
    auto& first = voices[0];

    if ((mode & monophonic) != 0 && first.note > freeNote)
    {
        // A legato note: the sounding note goes onto the stack, the envelopes run on.
        for (int i = maxVoices - 1; i > 1; --i)
            voices[(size_t) i].note = voices[(size_t) i - 1].note;
        voices[1].note = first.note;

        const auto u = periodOf (note, 0);
        first.target = u;
        // Without glide the pitch jumps at once; with it, render() moves the period to the target.
        if ((mode & legatoGlide) == 0)
            first.period = u;
        first.fc = cutoffFactor / u;
        first.env += noteOnStep;
        first.note = note;
        first.levelTarget = (float) velocity / 127.0f;
        return;
    }

    int v = 0;
    int held = 0;

    if ((mode & monophonic) == 0)
    {
        // The quietest voice not in its attack; the first of equals.
        float quietest = 100.0f;
        for (int i = 0; i < maxVoices; ++i)
        {
            const auto& voice = voices[(size_t) i];
            // A silent voice has level and target 0 and so wins at once. If all voices are in
            // their attack, v stays 0 and voice 0 is taken.
            if (voice.env < quietest && voice.envl < attackTarget)
            {
                quietest = voice.env;
                v = i;
            }
            if (voice.note > freeNote)
                ++held;
        }
    }

    auto& voice = voices[(size_t) v];
    const auto u = periodOf (note, v);
    voice.target = u;
    voice.detune = detune;

    const bool glides = (mode & legatoGlide) != 0 && ((mode & glideAlways) != 0 || held > 0);
    const auto from = glides ? (float) (note - lastNote) : 0.0f;
    // Starts the period where the glide begins. From note 60 to 64 it starts at 1.26 times the new
    // period, the pitch of the old note. The bend works without a glide too: 12 semitones start
    // the note an octave high.
    voice.period = juce::jmax (minPeriod, u * std::pow (semitoneRatio, from - glidedisp));

    lastNote = note;
    voice.note = note;
    voice.levelTarget = (float) velocity / 127.0f;
    voice.fc = cutoffFactor / u;
    const auto loudness = (float) (m + 64);
    // Fixed at note-on, so a change of channel volume is heard from the next newly started voice.
    // The curve before the two gains gives about 57.5 for velocity 64 and 138 for 127.
    voice.lev = (loudness * loudness * 0.004f - 8.0f) * vol * volume;
    voice.lev2 = voice.lev * oscmix;

    if (lockOscillators)
    {
        // Oscillator 2 starts with oscillator 1's next pulse.
        auto a = voice.p;
        auto d = voice.dp;
        if (voice.dp > 0.0f)
        {
            // The phase oscillator 1 still has to travel: out to pmax and back if it is rising,
            // straight back if it is falling.
            a = voice.pmax + voice.pmax - voice.p;
            d = -voice.dp;
        }
        voice.dp2 = d;
        // Adding pi per sample of the period sets oscillator 2's pulse about half a cycle behind
        // that of oscillator 1, which at equal pitch and level makes a square wave. With its sines
        // at 0 it is silent until then.
        voice.p2 = voice.pmax2 = pi * voice.period + a;
        voice.sin02 = voice.sin12 = voice.sinx2 = voice.dc2 = 0.0f;
    }

    // Added to the present level, so that a voice taken over does not jump back to 0. It also
    // lifts a silent voice into view of render(), which skips voices that are too quiet.
    voice.env += noteOnStep;
    voice.envl = attackTarget;
    voice.envd = att;
    voice.fenvl = attackTarget;
    voice.fenvd = fatt;
}

void JX10Engine::releaseVoice (Voice& voice) noexcept
{
    // The voice goes on sounding as it fades; freeing the note only tells noteOn() and noteOff()
    // that no key holds it.
    voice.envl = 0.0f;
    voice.envd = rel;
    voice.fenvl = 0.0f;
    voice.fenvd = frel;
    voice.note = freeNote;
}

void JX10Engine::noteOff (int note) noexcept
{
    auto& first = voices[0];

    if ((mode & monophonic) != 0 && note == first.note)
    {
        // Back to the newest note still held, or silence; the pedal does not hold this note.
        for (int i = 1; i < maxVoices; ++i)
        {
            auto& entry = voices[(size_t) i];
            if (entry.note > freeNote)
            {
                first.note = entry.note;
                entry.note = freeNote;

                const auto u = periodOf (first.note, 0);
                first.target = u;
                if ((mode & legatoGlide) == 0)
                    first.period = u;
                // The stack keeps pitches but no velocities, so the cutoff loses its velocity
                // factor here.
                first.fc = 1.0f / u;
                return;
            }
        }

        releaseVoice (first);
        return;
    }

    // Goes through all voices without stopping at a match, as a note struck repeatedly may sound
    // on several.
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

//==============================================================================
void JX10Engine::controller (int number, int value) noexcept
{
    switch (number)
    {
        // The square gives fine control at the low end; 127 makes a depth of about 0.08.
        case modulationWheel:
            modwhl = 0.000005f * (float) (value * value);
            break;
        case breathController:
        case brightness:
            filtwhl = 0.02f * (float) value;
            break;
        case footController:
            filtwhl = -0.03f * (float) value;
            break;
        case channelVolume:
            volume = 0.00000005f * (float) (value * value);
            break;
        case resonanceController:
        case harmonicContent:
            // Scales the damping, so a higher value means more resonance: 0 gives about 1.0, 127
            // about 0.18.
            rezwhl = 0.0065f * (float) (154 - value);
            break;
        case sustainPedal:
            // Values from 64 up count as pedal down, lower ones as up.
            sustain = value & pedalDownBit;
            if (sustain == 0)
                addEvent (pedalHeldNote, 0); // releases every voice the pedal held
            break;
        default:
            if (number >= firstModeController)
            {
                for (auto& voice : voices)
                {
                    // Cuts the sound at once instead of releasing it.
                    voice.env = voice.envl = 0.0f;
                    voice.envd = quickFade;
                    voice.note = freeNote;
                }
                sustain = 0;
            }
            break;
    }
}

void JX10Engine::programChange (int program) noexcept
{
    if (program < 0 || program >= numPrograms)
        return;

    // EngineSynth has already pulled this block's values, so the new program is pulled and derived
    // here, and the notes still waiting in the list play with it.
    getPrograms().setCurrentProgram (program);
    getPrograms().pullChanges (programValues.data(), true);
    update (programValues.data());
}

void JX10Engine::addEvent (int note, int velocity) noexcept
{
    // A full list plays at once: every note event of a block takes effect before its first
    // sample anyway, so none is lost.
    if (numEvents == maxEvents)
        playEvents();

    events[(size_t) numEvents++] = { note, velocity };
    notesThisBlock = true;
}

void JX10Engine::playEvents() noexcept
{
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& event = events[(size_t) i];
        // A note-on with velocity 0 is a note-off in MIDI, so both kinds share one list.
        if (event.velocity > 0)
            noteOn (event.note, event.velocity);
        else
            noteOff (event.note);
    }
    numEvents = 0;
}

void JX10Engine::handleMessage (const uint8_t* data, int numBytes) noexcept
{
    // The length is tested first, so no byte beyond the message is read.
    if (numBytes < 2 || data[0] < 0x80 || data[0] >= 0xf0 || data[1] > 0x7f)
        return; // not a channel message, or a data byte out of range

    const int status = data[0] & 0xf0;
    const int first = data[1];

    // Program change and channel pressure have a single data byte, so they are handled before a
    // third byte is required.
    if (status == 0xc0)
    {
        programChange (first);
        return;
    }
    if (status == 0xd0)
    {
        press = 0.00001f * (float) (first * first);
        return;
    }

    if (numBytes < 3 || data[2] > 0x7f)
        return;

    const int second = data[2];

    if (status == 0x80)
        addEvent (first, 0);
    else if (status == 0x90)
        addEvent (first, second);
    else if (status == 0xb0)
        controller (first, second);
    else if (status == 0xe0)
    {
        // Two 7-bit halves make one number, 8192 at rest, which gives exactly 1. The top value,
        // 16383, gives about 1.122, two semitones up. The cutoff is multiplied by the factor and
        // the periods by its inverse.
        pbend = std::exp ((float) (first + 128 * second - pitchBendCentre) * 0.000014102f);
        ipbend = 1.0f / pbend;
    }
}

//==============================================================================
void JX10Engine::process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept
{
    numEvents = 0;
    notesThisBlock = false;

    // All messages are read before the first sample, and their positions within the block are not
    // used.
    for (const auto event : midi)
        handleMessage (event.data, event.numBytes);

    if (! notesThisBlock && passSilence (numSamples))
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = 0.0f;
        return;
    }

    // Controllers or a program change may just have altered the depths, and the next control step
    // can be some samples away.
    controlValues();
    playEvents();
    render (left, right, numSamples);
    endBlock();
}

bool JX10Engine::passSilence (int numSamples) noexcept
{
    juce::ignoreUnused (numSamples);

    // The count comes from the last endBlock(). During silence the LFO and the noise stand still,
    // so the length does not matter.
    if (activeVoices > 0)
        return false;

    // As a block without events would leave them.
    numEvents = 0;
    notesThisBlock = false;
    return true;
}

void JX10Engine::controlValues() noexcept
{
    const auto s = std::sin (lfo);
    // The cutoff as an exponent, so its parts add here and multiply in the sound; the other two
    // are factors on the periods and stay around 1.
    vf = filtf + filtwhl + (filtlfo + press) * s;
    vib = 1.0f + (modwhl + vibrato) * s;
    pwm = 1.0f + (modwhl + pwmdep) * s;
}

void JX10Engine::render (float* left, float* right, int numSamples) noexcept
{
    const auto fq = filtq * rezwhl;
    // More damping needs a lower ceiling to keep the filter stable: damping 0 allows 1.97, damping
    // 1 only 1.12.
    const auto fx = 1.97f - 0.85f * fq; // the largest filter coefficient

    for (int i = 0; i < numSamples; ++i)
    {
        // A generator that relies on unsigned wrap-around. Its low 23 bits become the fraction of
        // a float, so subtracting 3 leaves noise from -1 to just below 1.
        noiseState = noiseState * 196314165u + 907633515u;
        const uint32_t bits = (noiseState & 0x007fffffu) | 0x40000000u; // a float in 2..4
        float white;
        std::memcpy (&white, &bits, sizeof (white));
        const auto noiseSample = (white - 3.0f) * noisemix;

        const bool controlStep = controlCountdown <= 0;
        if (controlStep)
        {
            lfo += dlfo;
            if (lfo > pi)
                lfo -= twoPi;
            // Catches a step larger than one turn as well as NaN, which fails both comparisons;
            // otherwise a bad value would stay in the LFO for good.
            if (! (lfo <= pi && lfo >= -pi))
                lfo = std::isfinite (lfo) ? std::remainder (lfo, twoPi) : 0.0f;
            controlValues();
            controlCountdown = controlInterval;
        }
        else
        {
            --controlCountdown;
        }

        float sample = 0.0f;

        for (auto& voice : voices)
        {
            // Negated so that a NaN level is skipped too.
            if (! (voice.env > audibleLevel))
                continue;

            // Oscillator 1: one band-limited pulse a period, drawn by a recursive sine divided by
            // its phase; a new period takes the present pitch.
            float o1;
            auto x = voice.p + voice.dp;
            if (x > 1.0f)
            {
                if (x > voice.pmax)
                {
                    // At pmax the sine is at a peak or trough and so is symmetric about it: the
                    // phase can turn back while the recursion simply runs on.
                    x = voice.pmax + voice.pmax - x;
                    voice.dp = -voice.dp;
                }
                voice.p = x;
                const auto y = voice.sinx * voice.sin0 - voice.sin1;
                voice.sin1 = voice.sin0;
                voice.sin0 = y;
                o1 = y / x;
            }
            else
            {
                // The distance past 0 carries over, so the pitch is not rounded to whole samples:
                // from 1.2 with a step of -3.1, the new period begins at 1.9.
                voice.p = x = -x;
                const auto period = voice.period * vib * ipbend;
                // An odd multiple of one half, which puts pmax on a sine extreme. It never exceeds
                // the period, so the step stays at or below pi and the pulse below half the sample
                // rate. A period of 50.12 gives 49.5 and a step of about 3.10.
                const auto m = std::floor (period + 0.5f) - 0.5f;
                // Cancels the mean of the pulse; without it the integrator below would drift with
                // each cycle.
                voice.dc = -0.5f * voice.lev / m;
                voice.pmax = m * pi;
                voice.dp = voice.pmax / period;
                voice.sin0 = voice.lev * std::sin (x);
                voice.sin1 = voice.lev * std::sin (x - voice.dp);
                voice.sinx = 2.0f * std::cos (voice.dp);
                // Near 0 the quotient sin(x) / x is almost 1 and the division is unsafe, so the
                // peak value is used instead.
                o1 = x * x > 0.1f ? voice.sin0 / x : voice.lev;
            }

            // Oscillator 2, the same at its own period.
            float o2;
            x = voice.p2 + voice.dp2;
            if (x > 1.0f)
            {
                if (x > voice.pmax2)
                {
                    x = voice.pmax2 + voice.pmax2 - x;
                    voice.dp2 = -voice.dp2;
                }
                voice.p2 = x;
                const auto y = voice.sinx2 * voice.sin02 - voice.sin12;
                voice.sin12 = voice.sin02;
                voice.sin02 = y;
                o2 = y / x;
            }
            else
            {
                voice.p2 = x = -x;
                // Follows pwm where oscillator 1 follows vib, so the two can drift apart for
                // pulse-width modulation.
                const auto period = voice.period * voice.detune * pwm * ipbend;
                const auto m = std::floor (period + 0.5f) - 0.5f;
                voice.dc2 = -0.5f * voice.lev2 / m;
                voice.pmax2 = m * pi;
                voice.dp2 = voice.pmax2 / period;
                voice.sin02 = voice.lev2 * std::sin (x);
                voice.sin12 = voice.lev2 * std::sin (x - voice.dp2);
                voice.sinx2 = 2.0f * std::cos (voice.dp2);
                o2 = x * x > 0.1f ? voice.sin02 / x : voice.lev2;
            }

            // Summing the pulses turns them into a sawtooth, and the leak lets any remaining
            // offset die away. Oscillator 2 is subtracted, so equal levels give a pulse wave.
            voice.saw = sawLeak * voice.saw + voice.dc + o1 - voice.dc2 - o2;
            voice.env += voice.envd * (voice.envl - voice.env);

            if (controlStep)
            {
                if (voice.envl + voice.env > attackEnd)
                {
                    voice.envd = dec;
                    voice.envl = sus;
                }

                voice.fenv += voice.fenvd * (voice.fenvl - voice.fenv);
                if (voice.fenvl + voice.fenv > attackEnd)
                {
                    voice.fenvd = fdec;
                    voice.fenvl = fsus;
                }

                // Smoothed so that a controller or LFO change does not step audibly.
                fz += cutoffSmoothing * (vf - fz);
                voice.ff = juce::jmax (minCutoff, std::exp (voice.fenv * filtenv + fz) * voice.fc * pbend);

                voice.period += glide * (voice.target - voice.period);
                // A period above its target means the pitch is rising, and such glides take a
                // second step: with a glide of 0.1, a gap of 10 shrinks to 9 and then to 8.1.
                if (voice.period > voice.target)
                    voice.period += glide * (voice.target - voice.period);
            }

            // Tested on every sample, as the ceiling can drop with a new block before the next
            // control step sets the coefficient again.
            if (voice.ff > fx)
                voice.ff = fx;

            const auto in = voice.saw + noiseSample;
            // A state-variable filter: f0 is the low-pass output, f1 the band-pass state and f2
            // the previous input.
            voice.f0 += voice.ff * voice.f1;
            voice.f1 -= voice.ff * (fq * voice.f1 + voice.f0 - in - voice.f2);
            // The cubic soft clip folds back beyond sqrt (5) and then grows without bound (a loud,
            // aliased oscillator into a resonant filter took it to infinity): held there, every
            // value it gave before stays as it was.
            voice.f1 = juce::jlimit (-clipFoldPoint, clipFoldPoint, voice.f1);
            voice.f1 -= 0.2f * voice.f1 * voice.f1 * voice.f1;
            voice.f2 = in;

            // Moves 3 percent of the way per sample, so a legato note with a new velocity changes
            // loudness without a click.
            voice.level = (float) (levelFollow * voice.levelTarget + levelKeep * voice.level);

            sample += voice.env * voice.level * voice.f0;
        }

        left[i] = sample;
        right[i] = sample;
    }
}

void JX10Engine::endBlock() noexcept
{
    // Counts down from all voices; at 0, passSilence() can skip whole blocks.
    activeVoices = maxVoices;

    for (auto& voice : voices)
    {
        if (voice.env < audibleLevel)
        {
            // Clears the filter as well, so that the next note on this voice does not begin with
            // the remains of the last one.
            voice.env = voice.envl = 0.0f;
            voice.f0 = voice.f1 = voice.f2 = 0.0f;
            --activeVoices;
        }
    }

    numEvents = 0;
}

/*
 * Plays the electric piano block by block: process() applies the block's MIDI, mixes the sounding
 * voices sample by sample and runs the sum through the treble shelf and the LFO. Sounding voices
 * fill the slots from 0 to activeVoices - 1; noteOn() appends to them or steals one, and
 * freeSilentVoices() closes the gaps after the samples. update() turns the 0..1 parameters into
 * working values; tuning, width and decay are folded into a voice at note-on, so changes to them
 * are heard from the next note. prepare() has to come before update(), which scales the filter and
 * LFO steps by the rate.
 */
#include "instruments/engine/mdaEPiano.h"

#include <cmath>

namespace
{
constexpr int endOfNotes = 0;
constexpr float silentEnvelope = 0.0001f;  // a voice below this is freed at the block's end
constexpr float quickFade = 0.99f;         // the envelope multiplier of an all-notes-off
constexpr float filterFloor = 1.0e-10f;    // treble filter states below this are cleared
constexpr float semitone = 0.05776226505f; // ln 2 / 12
constexpr float centsPerSemitone = 100.0f;
constexpr int softLayerTop = 48;   // velocities up to here play layer 0
constexpr int mediumLayerTop = 80; // up to here layer 1, above it layer 2
constexpr int maxStep = 64;        // table samples per output sample at most
constexpr float maxLfoStep = 1.0f; // keeps the LFO's recursion stable at any rate
constexpr int modulationWheel = 1;
constexpr float depthGlideSeconds = 0.01f; // time constant of the LFO depth's glide
constexpr float depthSettled = 1.0e-6f;    // a gliding depth this near its target takes it

// Gives 1 - e^(-1/N) for N samples in the time constant: at 44100 Hz N is 441 and the result about
// 0.00227, so a depth covers 63% of its way in 10 ms.
float depthGlideFor (float sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (depthGlideSeconds * sampleRate));
}
constexpr int channelVolume = 7;
constexpr int firstModeController = 123; // all-notes-off and the mode messages above it

// Limits display texts to 8 characters; "Trem 100" just fits.
juce::String cut (const juce::String& text)
{
    return text.substring (0, 8);
}

juce::String number (const char* format, double value)
{
    return juce::String::formatted (format, value);
}
} // namespace

mdaEPiano::mdaEPiano()
    : SynthEngine (numParameters,
                   {
                       { "Plain", { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.0f } },
                       { "Bright", { 0.5f, 0.5f, 1.0f, 0.8f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.146f, 0.5f } },
                       { "Mellow", { 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f } },
                       { "Autopan", { 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f } },
                       { "Tremolo", { 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.65f, 0.25f, 0.5f, 0.5f, 0.5f, 0.246f, 0.0f } },
                   }),
      waves (EPianoSamples::getTable()),
      depthGlide (depthGlideFor (sampleRate))
{
    for (auto& voice : voices)
    {
        voice.env = 0.0f;
        voice.dec = quickFade;
    }
}

//==============================================================================
juce::String mdaEPiano::getParameterName (int index) const
{
    static const char* const names[numParameters] = { "Envelope Decay", "Envelope Release", "Hardness",
                                                      "Treble Boost",   "Modulation",       "LFO Rate",
                                                      "Velocity Sense", "Stereo Width",     "Polyphony",
                                                      "Fine Tuning",    "Random Detuning",  "Overdrive" };
    return index >= 0 && index < numParameters ? names[index] : "";
}

juce::String mdaEPiano::getParameterDisplay (int index, float p) const
{
    // The texts mirror the formulas in update() and must change with them: modulation 0.25 shows
    // "Pan 50", where update() sets lmod to -0.5.
    switch (index)
    {
        case envelopeDecay:
        case envelopeRelease:
        case velocitySense:
            return cut (number ("%.0f", 100.0 * p));
        case hardness:
        case trebleBoost:
        case fineTuning:
            return cut (number ("%.0f", 100.0 * p - 50.0));
        case modulation:
            return cut (p > 0.5f ? number ("Trem %.0f", 200.0 * p - 100.0) : number ("Pan %.0f", 100.0 - 200.0 * p));
        case lfoRate:
            return cut (number ("%.2f", std::exp (6.22 * p - 2.61)));
        case stereoWidth:
            return cut (number ("%.0f", 200.0 * p));
        case polyphony:
            return cut (juce::String ((int) (31.9f * p) + 1));
        case randomDetuning:
            return cut (number ("%.1f", 50.0 * p * p));
        case overdrive:
            return cut (number ("%.1f", 100.0 * p));
        default:
            return {};
    }
}

juce::String mdaEPiano::getParameterLabel (int index) const
{
    switch (index)
    {
        case lfoRate:
            return "Hz";
        case polyphony:
            return "voices";
        case fineTuning:
        case randomDetuning:
            return "cents";
        default:
            return index >= 0 && index < numParameters ? "%" : "";
    }
}

std::vector<int> mdaEPiano::getParameterLayout (int) const
{
    // Negative entries are layout marks; the others name each of the twelve parameters once. The
    // row count is ignored.
    return { 0, 1, -1, 6, 7, -2, 2, 3, -1, 4, 5, -2, 9, 10, -1, 11, -1, 8 };
}

//==============================================================================
void mdaEPiano::prepare (double rate)
{
    // A NaN rate fails this test too, so the division below never sees zero or NaN.
    if (rate > 0.0)
        sampleRate = (float) rate;
    inverseRate = 1.0f / sampleRate;
    depthGlide = depthGlideFor (sampleRate);
}

void mdaEPiano::update (const float* p) noexcept
{
    // The cast truncates towards zero: 0 gives -6, 1 gives 6, and values close to 0.5 on either
    // side give 0.
    size = (int) (12.0f * p[hardness] - 6.0f);

    // Runs from -1 (only the low-passed signal remains) through 0 at 0.5 (flat) to 3. The corner
    // frequency below therefore switches at the point where the shelf has no effect.
    treb = 4.0f * p[trebleBoost] * p[trebleBoost] - 1.0f;
    tfrq = 1.0f - std::exp (-inverseRate * (p[trebleBoost] > 0.5f ? 14000.0f : 5000.0f));

    // Equal depths move both outputs together (tremolo); opposite signs below 0.5 raise one while
    // the other falls (pan).
    lmod = rmod = 2.0f * p[modulation] - 1.0f;
    if (p[modulation] < 0.5f)
        rmod = -lmod;

    dlfo = juce::jmin (maxLfoStep, 6.283f * inverseRate * std::exp (6.22f * p[lfoRate] - 2.61f));

    // The exponent runs from 1.5 at 0.25 up to 3 at 1. Below 0.25 the correction steepens the
    // slope, reaching 0.25 at 0; it is zero at 0.25, so the two parts join.
    velsens = 1.0f + 2.0f * p[velocitySense];
    if (p[velocitySense] < 0.25f)
        velsens -= 0.75f - 3.0f * p[velocitySense];

    width = 0.03f * p[stereoWidth];
    poly = juce::jlimit (1, maxVoices, 1 + (int) (31.9f * p[polyphony]));
    fine = p[fineTuning] - 0.5f;
    // The largest spread factor in noteOn() is 6.5, so full depth gives 6.5 * 0.077, about half a
    // semitone, matching the 50 cents displayed.
    random = 0.077f * p[randomDetuning] * p[randomDetuning];
    drive = 1.8f * p[overdrive];

    decayValue = p[envelopeDecay];
    releaseValue = p[envelopeRelease];
    modulationValue = p[modulation];
}

//==============================================================================
int mdaEPiano::findGroup (int note, int velocity) const noexcept
{
    // Hardness moves the top key of each range: with size 6, a range whose high is 50 serves notes
    // up to 56. The last range is not tested, so it takes whatever lies above.
    int range = 0;
    while (range < EPianoSamples::numRanges - 1
           && EPianoSamples::keyGroups[(size_t) (range * EPianoSamples::numLayers)].high + size < note)
        ++range;

    const int layer = velocity <= softLayerTop ? 0 : (velocity <= mediumLayerTop ? 1 : 2);
    return range * EPianoSamples::numLayers + layer;
}

void mdaEPiano::noteOn (int note, int velocity) noexcept
{
    int v = 0;

    if (activeVoices < poly)
    {
        v = activeVoices++;
    }
    else
    {
        // The quietest of the first poly voices makes room; the first of equals goes.
        float lowest = 99.0f;
        // Only the first poly slots compete. After polyphony is lowered, voices in higher slots
        // ring on until they fade out.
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

    // The detuning looks random but is fixed for each key: note 62 gives d = 4 and always -2.5 *
    // random.
    const int d = (note - 60) * (note - 60);
    const auto detune = ((float) (d % 13) - 6.5f) * random + fine;

    const int group = findGroup (note, velocity);
    // The root comes from the range's layer 0 entry, whichever layer plays; the pitch offset below
    // is the layer's own.
    const auto root = EPianoSamples::keyGroups[(size_t) (group - group % EPianoSamples::numLayers)].root;
    const auto& keyGroup = EPianoSamples::keyGroups[(size_t) group];

    const auto offset = EPianoSamples::pitchOffsetCents[(size_t) group] / centsPerSemitone;
    const auto step = 65536.0f * inverseRate * (float) EPianoSamples::recordingRate
                      * std::exp (semitone * ((float) (note - root) + detune - offset));
    // The cap keeps the 16.16 step at 4194304 or less, within int32_t, and bounds the loop jumps
    // needed per sample.
    voice.delta = (int32_t) juce::jmin (step, (float) (maxStep * 65536));
    voice.frac = 0;
    voice.pos = keyGroup.pos;
    // One less than the group's end, because interpolation also reads the sample after pos.
    voice.end = keyGroup.end - 1;
    voice.loop = keyGroup.loop;

    // Velocity 127 gives a base of about 0.99, so the peak is near 3 + 2 * velsens: about 6 at an
    // exponent of 1.5. Above note 60 the level drops, to 0.67 of that at note 100.
    voice.env = (3.0f + 2.0f * velsens) * std::pow (0.0078f * (float) velocity, velsens);
    if (note > 60)
        voice.env *= std::exp (0.01f * (float) (60 - note));

    // The two gains add up to twice the volume. With width 0.015, note 108 gets 1.72 and 0.28
    // times the volume; clamping the note bounds the spread.
    const auto clampedNote = (float) juce::jlimit (12, 108, note);
    voice.outr = volume + volume * (clampedNote - 60.0f) * width;
    voice.outl = volume + volume - voice.outr;

    // The inner exponential is a decay rate per second: note 60 at decay 0.5 gives e^-0.2, about
    // 0.82, a time constant of 1.2 s. Notes below 44 decay like 44.
    voice.dec = std::exp (-inverseRate * std::exp (0.03f * juce::jmax (44.0f, clampedNote) - 1.0f - 2.0f * decayValue));
    voice.note = note;
}

void mdaEPiano::noteOff (int note) noexcept
{
    // Same form as the decay but much faster: note 60 at release 0.5 gives about 60 per second, a
    // 17 ms time constant.
    const auto release = std::exp (-inverseRate * std::exp (6.0f + 0.01f * (float) note - 5.0f * releaseValue));

    // Each voice holding this note is released, repeated strikes included. Free slots may match
    // too, without effect, since noteOn() sets dec anew.
    for (auto& voice : voices)
        if (voice.note == note)
            voice.dec = release;
}

void mdaEPiano::controller (int number, int value) noexcept
{
    if (number == modulationWheel)
    {
        modwheel = 0.0078f * (float) value;
        // Wheel values up to 6 (0.0468) leave the depths as they are. The next update() sets them
        // from the program again.
        if (modwheel > 0.05f)
        {
            lmod = rmod = modwheel;
            if (modulationValue < 0.5f)
                rmod = -modwheel;
        }
    }
    else if (number == channelVolume)
    {
        // Square law: value 100 gives 0.2, the starting volume, and 127 about 0.32.
        volume = 0.00002f * (float) (value * value);
    }
    else if (number >= firstModeController)
    {
        for (auto& voice : voices)
            voice.dec = quickFade;
    }
}

//==============================================================================
void mdaEPiano::process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept
{
    // Event positions inside the block are ignored: each event takes effect before the first
    // sample.
    for (const auto event : midi)
    {
        const auto* data = event.data;
        if (event.numBytes < 3)
            continue;

        const int status = data[0] & 0xf0;
        const int key = data[1] & 0x7f;
        const int value = data[2] & 0x7f;

        // A note-on with velocity 0 counts as a note-off.
        if (status == 0x90 && value > endOfNotes)
            noteOn (key, value);
        else if (status == 0x80 || status == 0x90)
            noteOff (key);
        else if (status == 0xb0)
            controller (key, value);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float l = 0.0f, r = 0.0f;

        for (int v = 0; v < activeVoices; ++v)
        {
            auto& voice = voices[(size_t) v];

            voice.frac += voice.delta;
            voice.pos += voice.frac >> 16;
            voice.frac &= 0xffff;
            // Repeats because one step can be longer than a short loop.
            while (voice.pos > voice.end)
                voice.pos -= voice.loop;

            // 64 bits are needed: the difference of two samples times frac can reach 65535 *
            // 65535, beyond int32_t.
            const int64_t a = waves[voice.pos];
            const int64_t b = waves[voice.pos + 1];
            const auto sample = (int32_t) (a + (((b - a) * voice.frac) >> 16));

            auto x = voice.env * (float) sample * (1.0f / 32768.0f);
            voice.env *= voice.dec;

            // Only positive samples are bent, which makes the drive asymmetric. At drive 1.8 an x
            // of 6 would become -58.8, so the result is held at -env.
            if (x > 0.0f)
            {
                x -= drive * x * x;
                if (x < -voice.env)
                    x = -voice.env;
            }

            l += voice.outl * x;
            r += voice.outr * x;
        }

        // The low-passes must advance first; what they leave over, l - tl, is the treble that treb
        // adds or removes.
        tl += tfrq * (l - tl);
        tr += tfrq * (r - tr);
        r += treb * (r - tr);
        l += treb * (l - tl);

        // The second line uses the lfo0 just updated; that order keeps the sine's amplitude
        // bounded instead of growing.
        lfo0 += dlfo * lfo1;
        lfo1 -= dlfo * lfo0;

        lmodNow += depthGlide * (lmod - lmodNow);
        rmodNow += depthGlide * (rmod - rmodNow);

        left[i] = l + l * lmodNow * lfo1;
        right[i] = r + r * rmodNow * lfo1;
    }

    // Makes nearly arrived depths exactly equal to their targets, so that passSilence() can find
    // them still.
    settleDepths();

    // A decaying state would otherwise linger at tiny values; passSilence() requires exact zeros.
    if (std::abs (tl) < filterFloor)
        tl = 0.0f;
    if (std::abs (tr) < filterFloor)
        tr = 0.0f;

    freeSilentVoices();
}

void mdaEPiano::settleDepths() noexcept
{
    if (std::abs (lmod - lmodNow) < depthSettled)
        lmodNow = lmod;
    if (std::abs (rmod - rmodNow) < depthSettled)
        rmodNow = rmod;
}

bool mdaEPiano::depthIsStill (float now, float target) const noexcept
{
    // A glide step that rounds back to where it started (the depth has arrived, or has come so
    // near that its steps vanish in the float's precision) moves it no more, sample after sample.
    return now + depthGlide * (target - now) == now;
}

bool mdaEPiano::passSilence (int numSamples) noexcept
{
    // With no voice, both sums are zero; with zero filter states they stay zero through the
    // treble shelf, whatever the depths: every output sample is zero. The LFO turns sample by
    // sample as in process(), so that the next note meets it in the same phase; depths that
    // still move would need their glide, so they keep the block playing.
    if (activeVoices > 0 || tl != 0.0f || tr != 0.0f || ! depthIsStill (lmodNow, lmod)
        || ! depthIsStill (rmodNow, rmod))
        return false;

    for (int i = 0; i < numSamples; ++i)
    {
        lfo0 += dlfo * lfo1;
        lfo1 -= dlfo * lfo0;
    }

    settleDepths();
    return true;
}

void mdaEPiano::freeSilentVoices() noexcept
{
    for (int v = 0; v < activeVoices; ++v)
    {
        // The last sounding voice fills the freed slot, keeping the sounding ones contiguous;
        // their order is not preserved.
        if (voices[(size_t) v].env < silentEnvelope)
        {
            --activeVoices;
            voices[(size_t) v] = voices[(size_t) activeVoices];
        }
    }
}

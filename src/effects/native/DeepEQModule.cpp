/*
 * Turns the harmonics of the recognised notes into one frequency and one gain factor per semitone
 * position. processFrame() rebuilds these tables and processEq() copies them out, so a frame has
 * to be processed before its tables are fetched. Parameter and program changes only store atomic
 * settings, which the next processFrame() picks up; the attack also goes straight to the host's
 * integer through the pointer stored by prepare(). The panel is written as a run of byte records
 * into a fixed buffer.
 */
#include "effects/native/DeepEQModule.h"

#include "effects/native/PanelRecordTypes.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* parameterNames[DeepEQModule::numParameters] = { "Q",
                                                                      "1. Fundamental",
                                                                      "2. Octave",
                                                                      "3. Fifth",
                                                                      "4. Octave",
                                                                      "5. Third",
                                                                      "6th harmonic",
                                                                      "7th harmonic",
                                                                      "8th harmonic",
                                                                      "9th harmonic",
                                                                      "10th harmonic",
                                                                      "Attack",
                                                                      "Release" };

constexpr const char* programNames[DeepEQModule::numPrograms] = { "Natural", "Harmonic", "Feedback", "Pluck" };

/** A program's gains of harmonics 1 .. 8 (dB), attack and host smoothing setting (-1: unchanged). */
struct ProgramSettings
{
    float gainsDb[nativeHarmonics];
    float attack;
    int hostSmoothing;
};

// Where hostSmoothing is not -1 it equals 1000 times the row's attack, the same value
// setParameterValue() would write, so the two numbers have to be changed together.
constexpr ProgramSettings programSettings[DeepEQModule::numPrograms] = {
    { { 0, 0, 0, 0, 0, 0, 0, 0 }, DeepEQModule::defaultAttack, -1 },
    { { 12, 12, 7.680001258850098f, 0, -12, -12, -12, 0 }, 0.33f, 330 },
    { { 24, 0, 24, 0, 0, 0, 0, 0 }, 0.4f, 400 },
    { { -24, -24, -24, -24, -24, -24, -24, -24 }, 0.0f, 0 },
};

constexpr float lowestPitchFrequency = 6.875f; // MIDI pitch -3
constexpr int millisecondsPerAttack = 1000;    // the host setting of an attack
constexpr int attackDisplayRange = 980;        // the attack's text: 20 .. 1000 ms
constexpr int attackDisplayOffset = 20;

// The panel: eight gain sliders, their harmonic numbers and interval names, a heading, the knob.
constexpr int sliderX[nativeHarmonics] = { 7, 10, 13, 16, 20, 23, 26, 29 };
constexpr int sliderY = 6, sliderWidth = 2, sliderHeight = 11;
constexpr int numberX[nativeHarmonics] = { 8, 11, 14, 17, 21, 24, 27, 30 };
constexpr int numberY = 4, intervalY = 17, labelWidth = 10, labelHeight = 2;
constexpr const char* intervalNames[nativeHarmonics] = { "root", "oct", "5th", "oct", "3rd", "5th", "b7th", "oct" };
constexpr const char* heading = "----------- S T R I N G    H A R M O N I C S ----------";
constexpr int headingX = 8, headingY = 2, headingWidth = 28;
constexpr int knobX = 0, knobY = 7, knobSize = 7;

/** Appends bytes to a panel when they fit (a record that does not fit is left out whole). */
bool append (PanelBuffer& buffer, const uint8_t* bytes, int count) noexcept
{
    // Subtracting from the capacity cannot overflow, whereas length + count could. A negative
    // length is refused first because it would place the copy before the array.
    if (buffer.length < 0 || count > PanelBuffer::capacity - buffer.length)
        return false;

    std::memcpy (buffer.bytes + buffer.length, bytes, (size_t) count);
    buffer.length += count;
    return true;
}

// Builds one record: type, text length, the text without its terminator, then x, y, width and
// height. "oct" takes 3 + 6 = 9 bytes, with x at index 5. The text must be short enough for length
// + 6 to stay within maxLabelRecordBytes.
void appendLabel (PanelBuffer& buffer, const char* text, int x, int y, int width, int height) noexcept
{
    uint8_t record[PanelRecordTypes::maxLabelRecordBytes];
    const int length = (int) std::strlen (text);
    record[0] = PanelRecordTypes::label;
    record[1] = (uint8_t) length;
    std::memcpy (record + 2, text, (size_t) length);
    record[2 + length] = (uint8_t) x;
    record[3 + length] = (uint8_t) y;
    record[4 + length] = (uint8_t) width;
    record[5 + length] = (uint8_t) height;
    append (buffer, record, length + 6);
}

// A NaN fails both comparisons and would come back unchanged, so setParameterValue() filters
// non-finite values before calling this.
float clampedUnit (double value) noexcept
{
    return value < 0.0 ? 0.0f : (value > 1.0 ? 1.0f : (float) value);
}

// strncpy pads a short text with zeros, which terminates it, and so writes
// nativeParameterTextBytes - 1 bytes whatever the text's length; the destination has to be that
// large.
void writeUnit (char* unit, const char* text) noexcept
{
    if (unit != nullptr)
        std::strncpy (unit, text, nativeParameterTextBytes - 1);
}
} // namespace

DeepEQModule::DeepEQModule()
{
    for (auto& gain : gainsDb)
        gain.store (0.0f);
}

// An entry not listed here is answered with false, so an override added to the class needs its own
// case as well.
bool DeepEQModule::binds (NativeEntry entry) const noexcept
{
    switch (entry)
    {
        case NativeEntry::construct:
        case NativeEntry::prepare:
        case NativeEntry::processFrame:
        case NativeEntry::processEq:
        case NativeEntry::getParameterName:
        case NativeEntry::getParameterValue:
        case NativeEntry::getParameterText:
        case NativeEntry::setParameterValue:
        case NativeEntry::getNumPrograms:
        case NativeEntry::getProgramName:
        case NativeEntry::setCurrentProgram:
        case NativeEntry::getEditorWidth:
        case NativeEntry::createEditor:
            return true;
        default:
            return false;
    }
}

void DeepEQModule::construct()
{
    attack.store (defaultAttack);

    for (auto& gain : gainsDb)
        gain.store (0.0f);

    // With no pointer, an attack change before prepare() only updates the stored value; prepare()
    // then sends that value to the host.
    hostSmoothing.store (nullptr);
    rate.store (0);
    harmonicsCount.store (0);
}

void DeepEQModule::prepare (char mode, int sampleRate, int harmonics, int* valueA, int*, double*)
{
    instrumentMode.store ((int) mode);
    rate.store (sampleRate);
    harmonicsCount.store (harmonics);
    hostSmoothing.store (valueA);
    // Comes after the pointer is stored, since writeHostSmoothing() reads it. Adding 0.5 before
    // floor rounds to the nearest integer: the default attack 0.334 writes 334.
    writeHostSmoothing ((int) std::floor ((float) millisecondsPerAttack * attack.load() + 0.5f));
}

void DeepEQModule::writeHostSmoothing (int setting) noexcept
{
    // The target is a plain int outside the module, so a compiler builtin makes the store atomic.
    // Relaxed order publishes no other write along with it.
    if (auto* host = hostSmoothing.load())
        __atomic_store_n (host, setting, __ATOMIC_RELAXED);
}

// Harmonics count from 1 while the array counts from 0. Outside 1 to numGains the answer is 0 dB,
// which processFrame() turns into a factor of 1.
float DeepEQModule::getGainDb (int harmonic) const noexcept
{
    return harmonic >= 1 && harmonic <= numGains ? gainsDb[(size_t) (harmonic - 1)].load (std::memory_order_relaxed)
                                                 : 0.0f;
}

//==============================================================================
void DeepEQModule::processFrame (int noteCount, const signed char*, const float*, const float* frequencies,
                                 const float* const* harmonics)
{
    // Cleared before the null checks, so missing input leaves an empty table. gainTable is not
    // cleared: positions this frame does not fill keep older gains, and a frequency of 0 marks
    // them as unused.
    frequencyTable.fill (0.0f);
    std::array<float, nativeEqPitches> best {};

    if (frequencies == nullptr || harmonics == nullptr)
        return;

    const int notes = noteCount < 0 ? 0 : (noteCount > nativeMaxNotes ? nativeMaxNotes : noteCount);
    const int count = harmonicsCount.load();
    // A count of 0, as construct() leaves it, skips every harmonic and keeps the table empty.
    const int shaped = count < 0 ? 0 : (count > nativeHarmonics ? nativeHarmonics : count);

    for (int n = 0; n < notes; ++n)
    {
        const float* amplitudes = harmonics[n];

        if (amplitudes == nullptr)
            continue;

        for (int h = 1; h <= shaped; ++h)
        {
            const float f = (float) h * frequencies[n];
            // Converts Hz to a MIDI position: 110 Hz is 16 times 6.875 Hz, so 12 * 4 - 3 = 45.
            // Anything below 1 Hz goes to position 0, which keeps zero and negative values away
            // from the logarithm.
            const float position = f < 1.0f ? 0.0f : 12.0f * std::log2 (f / lowestPitchFrequency) - 3.0f;

            // A NaN or positive infinite frequency gets past the 1 Hz test and shows up here; it
            // must be dropped before the conversion to an index.
            if (! std::isfinite (position))
                continue;

            const float rounded = std::floor (position + 0.5f);

            if (rounded < 0.0f || rounded >= (float) nativeEqPitches)
                continue;

            const auto m = (size_t) rounded;

            // best starts at 0, so a silent harmonic claims no position, and on a tie the earlier
            // one stays. If the 2nd harmonic of 110 Hz (amplitude 0.3) and a 220 Hz fundamental
            // (0.5) both land on 57, the fundamental wins and gain 1 applies.
            if (amplitudes[h - 1] > best[m])
            {
                best[m] = amplitudes[h - 1];
                frequencyTable[m] = f;
                // Dividing by 40 gives the square root of the amplitude ratio, the form peaking
                // filter designs commonly take: +24 dB becomes about 3.98, whose square is 15.85.
                gainTable[m] = std::pow (10.0f, getGainDb (h) / 40.0f);
            }
        }
    }
}

// Each destination may be null on its own; otherwise it must hold nativeEqPitches floats.
void DeepEQModule::processEq (float* frequencies, float* gains)
{
    if (frequencies != nullptr)
        std::memcpy (frequencies, frequencyTable.data(), sizeof (frequencyTable));

    if (gains != nullptr)
        std::memcpy (gains, gainTable.data(), sizeof (gainTable));
}

//==============================================================================
const char* DeepEQModule::getParameterName (int index)
{
    return index >= 0 && index < numParameters ? parameterNames[index] : nullptr;
}

double DeepEQModule::getParameterValue (int index)
{
    // Maps -24 dB to 0, 0 dB to 0.5 and +12 dB to 0.75; setParameterValue() applies the inverse.
    if (index >= 1 && index <= numShownGains)
        return (getGainDb (index) + gainRangeDb) / (2.0f * gainRangeDb);

    if (index == attackParameter)
        return attack.load();

    return 0.0;
}

void DeepEQModule::getParameterText (int index, char*, int* number, char* unit)
{
    if (index >= 1 && index <= numShownGains)
    {
        if (number != nullptr)
            *number = (int) std::lround (getGainDb (index));
        writeUnit (unit, " dB");
    }
    else if (index == attackParameter)
    {
        // The shown time differs from the host setting: attack 0.334 shows 327 + 20 = 347 ms,
        // while 334 is what the host receives.
        if (number != nullptr)
            *number = (int) std::floor ((float) attackDisplayRange * attack.load() + 0.5f) + attackDisplayOffset;
        writeUnit (unit, " ms");
    }
}

void DeepEQModule::setParameterValue (int index, double value)
{
    // Non-finite input keeps the previous setting instead of being clamped to an end of the range.
    if (! std::isfinite (value))
        return;

    const float v = clampedUnit (value);

    if (index >= 1 && index <= numShownGains)
    {
        gainsDb[(size_t) (index - 1)].store (2.0f * gainRangeDb * v - gainRangeDb);
    }
    else if (index == attackParameter)
    {
        attack.store (v);
        writeHostSmoothing ((int) std::floor ((float) millisecondsPerAttack * v + 0.5f));
    }
}

const char* DeepEQModule::getProgramName (int index)
{
    return index >= 0 && index < numPrograms ? programNames[index] : nullptr;
}

void DeepEQModule::setCurrentProgram (int index)
{
    attack.store (defaultAttack);

    // Clears all twelve gains, because a program row holds only the first eight and gains 9 to 12
    // would otherwise survive the change.
    for (auto& gain : gainsDb)
        gain.store (0.0f);

    // An index out of range selects "Natural".
    const auto& settings = programSettings[index >= 0 && index < numPrograms ? index : natural];

    for (int h = 0; h < nativeHarmonics; ++h)
        gainsDb[(size_t) h].store (settings.gainsDb[h]);

    attack.store (settings.attack);

    if (settings.hostSmoothing >= 0)
        writeHostSmoothing (settings.hostSmoothing);
}

//==============================================================================
void DeepEQModule::createEditor (int editorIndex, PanelBuffer* buffer)
{
    if (editorIndex != 0 || buffer == nullptr)
        return;

    auto& panel = *buffer;

    for (int h = 0; h < nativeHarmonics; ++h)
    {
        // The second byte is the parameter index: slider h drives parameter h + 1, since parameter
        // 0 is "Q".
        const uint8_t slider[] = { PanelRecordTypes::slider, (uint8_t) (h + 1), 0,
                                   (uint8_t) sliderX[h],     (uint8_t) sliderY, (uint8_t) sliderWidth,
                                   (uint8_t) sliderHeight };
        append (panel, slider, (int) sizeof (slider));
    }

    appendLabel (panel, heading, headingX, headingY, headingWidth, labelHeight);

    for (int h = 0; h < nativeHarmonics; ++h)
    {
        // Builds a one-character text, which works only while the harmonic number stays a single
        // digit.
        const char number[] = { (char) ('1' + h), 0 };
        appendLabel (panel, number, numberX[h], numberY, labelWidth, labelHeight);
        appendLabel (panel, intervalNames[h], sliderX[h], intervalY, labelWidth, labelHeight);
    }

    const uint8_t knob[] = { PanelRecordTypes::knob, (uint8_t) attackParameter, (uint8_t) knobX,
                             (uint8_t) knobY,        (uint8_t) knobSize,        (uint8_t) knobSize };
    append (panel, knob, (int) sizeof (knob));
}

/*
 * Keeps the settings as atomic values and passes them to the DSP object when they have changed.
 * Setters write the values first and raise settingsVersion last; processVoice() and
 * processTransient() compare that count with takenVersion and, if it differs, copy the whole set
 * into a SustainerSettings. prepare() makes the same copy without comparing. The parameter names,
 * the defaults and the columns of the program table follow the order of the Parameter enum, so a
 * change to that order must be made in each of them. Meter levels travel the other way, from the
 * DSP through getParameterValue().
 */
#include "effects/native/DeepSustainerModule.h"

#include "effects/native/PanelWriter.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int numParameters = DeepSustainerModule::numParameters;
constexpr int numHarmonics = DeepSustainerDsp::numHarmonics;

constexpr const char* parameterNames[numParameters] = { "Sustain", "Attack", "Dynamics", "Edge", "Plucktone",
                                                        "1",       "2",      "3",        "4",    "5",
                                                        "6",       "7",      "8",        "Subs", "Noisegate" };

// The same fifteen values as program 1, so a new module starts out as "Flat / dry".
constexpr double defaults[numParameters] = { 0.5, 0.5, 0.5, 0, 1.0, 1, 1, 1, 1, 1, 1, 1, 1, 0.5, 0.5 };

// Entry 0 has a name but no row in programValues: program n has its values in row n - 1.
constexpr const char* programNames[DeepSustainerModule::numPrograms] = { "-- Select preset --",
                                                                         "Flat / dry",
                                                                         "Odd dynamic short",
                                                                         "Even compressed long",
                                                                         "Thin compressed long",
                                                                         "Fat and edgy",
                                                                         "Odd and edgy",
                                                                         "Oboey",
                                                                         "Clarinety",
                                                                         "fluty bass",
                                                                         "fluty alt",
                                                                         "fluty soprano",
                                                                         "dark organ",
                                                                         "medium organ",
                                                                         "bright organ",
                                                                         "rock organ/guitar" };

// Programs 1 .. 15, columns in parameter order.
constexpr double programValues[DeepSustainerModule::numPrograms - 1][numParameters] = {
    { 0.5, 0.5, 0.5, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5, 0.5 },
    { 0.2, 0.5, 0.3, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0.5, 0.5 },
    { 0.8, 0.5, 0.8, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0.5, 0.5 },
    { 0.9, 0.8, 0.8, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0.5, 0.5 },
    { 0.5, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 0, 0, 0, 0, 0, 0.5, 0.5 },
    { 0.5, 0.5, 0.5, 0.5, 0.5, 1, 0, 1, 0, 1, 0, 0.5, 0, 0.5, 0.5 },
    { 0.8, 1, 0.7, 0, 0.5, 0.5, 1, 1, 0, 0.5, 0.5, 0, 0, 0, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 1, 0, 0, 0, 0, 0, 0, 0, 0.5, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 0, 1, 0, 0, 0, 0, 0, 0, 0.5, 0 },
    { 0.8, 1, 0.7, 0, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0 },
    { 0.95, 1, 0.8, 0, 0.5, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 },
    { 0.95, 1, 0.8, 0, 0.5, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0 },
    { 0.95, 1, 0.8, 0, 0.5, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0 },
    { 0.75, 0.9, 0.8, 0.15, 0.5, 1, 0.5, 1, 0.5, 1, 1, 0.5, 0.5, 0, 0 },
};

// The panel.
struct KnobPlace
{
    int parameter, x, y;
};
// Two rows whose steps of 7 equal knobSize, so neighbours touch. The rightmost knob ends at x = 24
// + 7 = 31, just before the first slider at 32.
constexpr KnobPlace knobs[] = { { DeepSustainerModule::sustain, 7, 3 },    { DeepSustainerModule::dynamics, 14, 3 },
                                { DeepSustainerModule::attack, 21, 3 },    { DeepSustainerModule::plucktone, 3, 11 },
                                { DeepSustainerModule::edge, 10, 11 },     { DeepSustainerModule::subs, 17, 11 },
                                { DeepSustainerModule::noisegate, 24, 11 } };
constexpr int knobSize = 7;
constexpr const char* titleText = "-------------- D E E P  E X P R E S S O R  V 1.0 -------------- ";
constexpr int titleX = 5, titleY = 18, titleWidth = 30;
constexpr const char* harmonicsText = "----------- S T R I N G    H A R M O N I C S ----------";
constexpr int harmonicsX = 33, harmonicsY = 3, harmonicsWidth = 28;
constexpr int numberX[numHarmonics] = { 33, 36, 39, 42, 46, 49, 52, 55 };
constexpr int numberY = 4, numberWidth = 14;
constexpr int sliderX[numHarmonics] = { 32, 35, 38, 41, 45, 48, 51, 54 };
constexpr int sliderY = 6, sliderWidth = 2, sliderHeight = 11;
// Intervals above the root with octaves left out: harmonic 5 has five times the root's frequency,
// which two octaves down is 5/4, a major third; harmonic 7 gives 7/4, close to a flat seventh.
constexpr const char* intervalNames[numHarmonics] = { "root", "oct", "5th", "oct", "3rd", "5th", "b7th", "oct" };
constexpr int intervalY = 17, intervalWidth = 10, labelHeight = 2;

/** The integer nearest to x, halves away from zero. */
int nearest (double x) noexcept
{
    return (int) std::lround (x);
}

void writeUnit (char* unit, const char* text) noexcept
{
    // strncpy fills the rest of its count with zeros, so even for "Hz" the caller's buffer needs
    // room for nativeParameterTextBytes - 1 bytes. A null unit means the caller does not want one.
    if (unit != nullptr)
        std::strncpy (unit, text, nativeParameterTextBytes - 1);
}
} // namespace

DeepSustainerModule::DeepSustainerModule()
{
    // Raises settingsVersion to 1 while takenVersion is still -1, so the first audio call takes
    // the settings even if prepare() has not run.
    construct();
}

bool DeepSustainerModule::binds (NativeEntry entry) const noexcept
{
    switch (entry)
    {
        case NativeEntry::construct:
        case NativeEntry::prepare:
        case NativeEntry::processVoice:
        case NativeEntry::processTransient:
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

void DeepSustainerModule::construct()
{
    for (int i = 0; i < numParameters; ++i)
        values[(size_t) i].store (defaults[i]);

    outputGain.store (defaultOutputGain);
    settingsVersion.fetch_add (1);
}

void DeepSustainerModule::prepare (char mode, int sampleRate, int, int* valueA, int* valueB, double*)
{
    // The target is a plain int, so the builtin makes the store atomic: a concurrent atomic reader
    // sees the old or the new value, not a mix.
    if (valueA != nullptr)
        __atomic_store_n (valueA, voiceAttackMs, __ATOMIC_RELAXED);
    if (valueB != nullptr)
        __atomic_store_n (valueB, voiceReleaseMs, __ATOMIC_RELAXED);

    // The count is read before the values. A change that lands in between leaves the count ahead
    // of takenVersion, so the next audio call copies again; read afterwards, that change could be
    // missed.
    takenVersion = settingsVersion.load();
    dsp.setSettings (currentSettings());
    dsp.prepare ((int) mode, (double) sampleRate, voiceReleaseMs);
}

// Each value is loaded on its own, so a copy made during setCurrentProgram() may mix two programs;
// the count raised at the end of that method makes the render thread copy again.
SustainerSettings DeepSustainerModule::currentSettings() const noexcept
{
    SustainerSettings s;
    s.sustain = values[sustain].load (std::memory_order_relaxed);
    s.attack = values[attack].load (std::memory_order_relaxed);
    s.dynamics = values[dynamics].load (std::memory_order_relaxed);
    s.edge = values[edge].load (std::memory_order_relaxed);
    s.plucktone = values[plucktone].load (std::memory_order_relaxed);

    // The levels sit at consecutive indices: h = 0 reads 5, h = 7 reads 12, and subs follows at
    // 13.
    for (int h = 0; h < numHarmonics; ++h)
        s.harmonicLevels[(size_t) h] = values[(size_t) (firstHarmonic + h)].load (std::memory_order_relaxed);

    s.subs = values[subs].load (std::memory_order_relaxed);
    s.noisegate = values[noisegate].load (std::memory_order_relaxed);
    s.outputGain = outputGain.load (std::memory_order_relaxed);
    return s;
}

// Tests for inequality, not for a larger count, so wrapping does no harm, and several changes
// between two calls, say from 3 to 6, cost one copy.
void DeepSustainerModule::takeSettings() noexcept
{
    const int version = settingsVersion.load (std::memory_order_acquire);

    if (version != takenVersion)
    {
        takenVersion = version;
        dsp.setSettings (currentSettings());
    }
}

//==============================================================================
void DeepSustainerModule::processVoice (signed char pitch, signed char stage, double* bands, double* envelopes, double*)
{
    if (bands == nullptr || envelopes == nullptr)
        return;

    takeSettings();
    dsp.processVoice ((int) pitch, (int) stage, bands, envelopes);
}

// The envelope argument is not used. Settings are checked here too, since either audio call may be
// the first after a change.
double DeepSustainerModule::processTransient (double sample, double)
{
    takeSettings();
    return dsp.processTransient (sample);
}

//==============================================================================
const char* DeepSustainerModule::getParameterName (int index)
{
    return index >= 0 && index < numParameters ? parameterNames[index] : nullptr;
}

// Indices 0 to 14 are the stored parameters and 98 to 107 the meters; the gap between them and
// everything outside reads 0.
double DeepSustainerModule::getParameterValue (int index)
{
    if (index >= 0 && index < numParameters)
        return values[(size_t) index].load (std::memory_order_relaxed);

    auto meter = [this] (int m) { return std::min (maxMeterLevel, (double) dsp.getMeter (m)); };

    if (index == upperLevelIndex)
        return meter (DeepSustainerDsp::upperMeter);
    if (index == totalLevelIndex)
        return meter (DeepSustainerDsp::totalMeter);
    // Index 103 becomes firstHarmonicMeter + 3, the meter of harmonic 4.
    if (index >= firstHarmonicLevelIndex && index < firstHarmonicLevelIndex + numHarmonics)
        return meter (DeepSustainerDsp::firstHarmonicMeter + index - firstHarmonicLevelIndex);

    return 0.0;
}

// Fills number and unit and leaves the text argument untouched. Without number nothing is written.
// Stored values lie within 0 to 1, which bounds each result below.
void DeepSustainerModule::getParameterText (int index, char*, int* number, char* unit)
{
    if (index < 0 || index >= numParameters || number == nullptr)
        return;

    const double v = values[(size_t) index].load (std::memory_order_relaxed);

    switch (index)
    {
        // Distance from the middle: 0.2 gives |40 - 100| = 60 "% shorter", 0.8 gives 60 "%
        // longer", and 0.5 reads 0 "% longer".
        case sustain:
            *number = nearest (std::abs (200.0 * v - 100.0));
            writeUnit (unit, v < 0.5 ? "% shorter" : "% longer");
            break;
        // Shows the larger share, so the number never drops below 50: 0.8 reads 80 "% sustain",
        // 0.2 reads 80 "% pluck", 0.5 reads 50 "% pluck".
        case attack:
            *number = v > 0.5 ? nearest (100.0 * v) : nearest (100.0 * (1.0 - v));
            writeUnit (unit, v > 0.5 ? "% sustain" : "% pluck");
            break;
        case dynamics:
            *number = nearest (std::abs (200.0 * v - 100.0));
            writeUnit (unit, v < 0.5 ? "% expand" : "% compress");
            break;
        // Eight octaves up from 50 Hz: 0 gives 50, 0.5 gives 50 * 16 = 800 and 1 gives 12800.
        case plucktone:
            *number = nearest (50.0 * std::pow (2.0, 8.0 * v));
            writeUnit (unit, "Hz");
            break;
        // Linear from -90 at 0 to +10 at 1; the default 0.5 reads -40.
        case subs:
            *number = nearest (100.0 * v - 90.0);
            writeUnit (unit, " dB");
            break;
        case noisegate:
            *number = nearest (-100.0 * (1.0 - v));
            writeUnit (unit, "dB");
            break;
        default: // edge and the harmonic levels
            *number = nearest (100.0 * v);
            writeUnit (unit, "%");
            break;
    }
}

// NaN and infinities are dropped, while finite values are clamped: 1.3 is stored as 1.
void DeepSustainerModule::setParameterValue (int index, double value)
{
    if (index < 0 || index >= numParameters || ! std::isfinite (value))
        return;

    values[(size_t) index].store (value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value));
    // Must follow the store. Raised earlier, the count could be taken together with the old value,
    // and the change would stay unheard until another one came.
    settingsVersion.fetch_add (1, std::memory_order_release);
}

const char* DeepSustainerModule::getProgramName (int index)
{
    return index >= 0 && index < numPrograms ? programNames[index] : nullptr;
}

// Index 0 and indices out of range change nothing. Program 3 reads row 2 and replaces all fifteen
// parameters; the count goes up once, after the loop, rather than once per parameter.
void DeepSustainerModule::setCurrentProgram (int index)
{
    if (index < 1 || index >= numPrograms)
        return;

    for (int i = 0; i < numParameters; ++i)
        values[(size_t) i].store (programValues[index - 1][i]);

    outputGain.store (defaultOutputGain);
    settingsVersion.fetch_add (1, std::memory_order_release);
}

//==============================================================================
void DeepSustainerModule::createEditor (int editorIndex, PanelBuffer* buffer)
{
    if (editorIndex != 0 || buffer == nullptr)
        return;

    auto& panel = *buffer;

    for (const auto& k : knobs)
        PanelWriter::knob (panel, k.parameter, k.x, k.y, knobSize, knobSize);

    PanelWriter::label (panel, titleText, titleX, titleY, titleWidth, labelHeight);
    PanelWriter::label (panel, harmonicsText, harmonicsX, harmonicsY, harmonicsWidth, labelHeight);

    for (int h = 0; h < numHarmonics; ++h)
    {
        // One digit and its terminator, which works for up to nine harmonics. The array ends with
        // each turn of the loop, so its address must not be kept.
        const char number[] = { (char) ('1' + h), 0 };
        PanelWriter::label (panel, number, numberX[h], numberY, numberWidth, labelHeight);
    }

    // Each slider gets two indices: h = 2 passes parameter 7 and meter 102.
    for (int h = 0; h < numHarmonics; ++h)
        PanelWriter::slider (panel, firstHarmonic + h, firstHarmonicLevelIndex + h, sliderX[h], sliderY, sliderWidth,
                             sliderHeight);

    for (int h = 0; h < numHarmonics; ++h)
        PanelWriter::label (panel, intervalNames[h], sliderX[h], intervalY, intervalWidth, labelHeight);
}

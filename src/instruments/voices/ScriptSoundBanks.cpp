/*
 * Builds sample banks from lists of harmonics and hands them, with envelopes and banks read from
 * song files, to the filter context. A generated bank starts with beginBank(); for each pitch
 * follow beginPitch(), addHarmonic() calls and finishPitch(), and storeBank() or abandonBank()
 * ends it. The bank under construction and its count of visited bins are shared by these calls,
 * which do nothing when no bank is begun. The context sees a generated bank only when it is
 * stored.
 */
#include "instruments/voices/ScriptSoundBanks.h"

#include "instruments/song/TabFxFormat.h"
#include "instruments/voices/EnvelopedTarvexFilter.h"
#include "model/UserFile.h"

#include <algorithm>
#include <cmath>

static_assert (ScriptSound::maxEnvelopePoints <= EnvelopedTarvexFilter::reservedEnvelopePoints,
               "a voice copies an envelope into its reserved storage");

namespace
{
constexpr double bandLimit = 14.71280603; // x^2 beyond which a band adds nothing
constexpr double binsPerCycle = 262144.0; // 2^18

BreakpointEnvelope envelopeOf (const std::vector<ScriptSound::EnvelopePoint>& points)
{
    auto envelope = BreakpointEnvelope::withoutPoints();
    for (const auto& point : points)
        envelope.addPoint (point.seconds, point.level); // the loop length becomes the sum
    envelope.loop = false;
    return envelope;
}
} // namespace

// Adds a bell-shaped band to the spectrum and returns the number of bins visited, which
// addHarmonic() charges to its budget. The centre m and the half width w are in cycles per sample;
// a width of 1200 cents makes w half of m. Dividing by w keeps the area of the band the same
// whatever its width, so a wide band is lower rather than louder.
juce::int64 ScriptSoundBanks::addBand (std::vector<float>& spectrum, double f, double a, double c)
{
    const double m = f / PadSampleBank::generatedRate;
    const double w = (std::pow (2.0, c / 1200.0) - 1.0) * f / (2.0 * PadSampleBank::generatedRate);

    // A width of 0 cents gives w = 0 and is refused here, before the divisions by w.
    if (! std::isfinite (m) || ! std::isfinite (a) || ! std::isfinite (w) || ! (w > 0.0))
        return 0;

    // Both ends are clipped to the spectrum while still doubles, so the casts below cannot
    // overflow. Four half widths each way are enough, since bandLimit cuts the band at about 3.84
    // of them.
    const double low = std::max (0.0, std::trunc ((m - 4.0 * w) * binsPerCycle));
    const double high = std::min (std::trunc ((m + 4.0 * w) * binsPerCycle + 1.0), (double) spectrum.size());

    if (! (low < high))
        return 0;

    const auto first = (juce::int64) low;
    const auto end = (juce::int64) high;

    for (auto k = first; k < end; ++k)
    {
        const double x = ((double) k / binsPerCycle - m) / w;
        const double x2 = x * x;

        if (x2 > bandLimit)
            continue;

        spectrum[(size_t) k] += (float) (a * std::exp (-x2) / w);
    }

    return end - first;
}

bool ScriptSoundBanks::mayStoreBank (int id) const
{
    const auto tables = context.getTables();
    // Replacing a stored id adds no entry, so it is allowed even when the table is full.
    return tables->sampleBanks.count (id) > 0 || (int) tables->sampleBanks.size() < maxBanks;
}

bool ScriptSoundBanks::mayStoreEnvelope (int id) const
{
    const auto tables = context.getTables();
    return tables->envelopes.count (id) > 0 || (int) tables->envelopes.size() < maxEnvelopes;
}

void ScriptSoundBanks::beginBank()
{
    building = new PadSampleBank();
    binVisits = 0;
}

void ScriptSoundBanks::beginPitch()
{
    if (building == nullptr)
        return;

    // One spectrum serves the pitches of a bank in turn; without clearing, the harmonics of the
    // last pitch would sound in the next.
    std::fill (building->spectrum.begin(), building->spectrum.end(), 0.0f);
    binVisits = 0;
}

bool ScriptSoundBanks::addHarmonic (double frequency, double amplitude, double cents)
{
    if (building == nullptr)
        return true;

    // The budget is tested before the band is added, so the last band may run past it. False tells
    // the caller that this harmonic was not added; without a bank the answer is true.
    if (binVisits >= maxBinVisitsPerPitch)
        return false;

    binVisits += addBand (building->spectrum, frequency, amplitude, cents);
    return true;
}

void ScriptSoundBanks::setBankEnvelope (const std::vector<EnvelopePoint>& points)
{
    if (building != nullptr)
        building->envelope = envelopeOf (points);
}

void ScriptSoundBanks::finishPitch (int pitch)
{
    if (building == nullptr)
        return;

    auto& spectrum = building->spectrum;
    // Scaling the peak to 1 makes the loudness of a pitch independent of the amplitudes given. An
    // infinite peak skips the scaling, and the loop after it sets the infinite bins to 0, all
    // before the sound is generated.
    const float peak = *std::max_element (spectrum.begin(), spectrum.end());

    // A spectrum of negative amplitudes or none at all gives a silent sound.
    if (peak > 0.0f && std::isfinite (peak))
        for (auto& bin : spectrum)
            bin /= peak;

    for (auto& bin : spectrum)
        if (! std::isfinite (bin))
            bin = 0.0f;

    building->generateSound (pitch);
}

int ScriptSoundBanks::storeBank (int id)
{
    if (building == nullptr)
        return 0;

    // Counted before the bank is handed over and let go. Once building is null, a late
    // finishPitch() returns early and does not look for a peak in the emptied spectrum.
    const auto sounds = (int) building->sounds.size();
    building->spectrum = {}; // the bank's working space goes with the generation
    context.setSampleBank (id, building.get());
    building = nullptr;
    return sounds;
}

void ScriptSoundBanks::abandonBank()
{
    building = nullptr;
}

bool ScriptSoundBanks::loadBank (int id, const juce::File& file, juce::String& error)
{
    juce::String problem;
    const auto stream = UserFile::openStream (file, problem);

    if (stream == nullptr)
    {
        error = "cannot open " + file.getFullPathName() + ": " + problem;
        return false;
    }

    TabFxFormat format (true);
    const auto song = format.read (*stream, false, error);

    if (song == nullptr)
    {
        // A message from the reader is kept; the general one fills in only when the reader gave
        // none.
        if (error.isEmpty())
            error = file.getFileName() + " is not a .tabfx file";
        return false;
    }

    if (song->tracks.empty())
    {
        error = file.getFileName() + " holds no track";
        return false;
    }

    // Only the first track's bank is taken. The failures above return before this point, so they
    // leave the bank stored under the id as it was.
    context.setSampleBank (id, song->tracks.front()->sampleBank);
    return true;
}

void ScriptSoundBanks::removeBank (int id)
{
    context.setSampleBank (id, nullptr);
}

void ScriptSoundBanks::setEnvelope (int id, const std::vector<EnvelopePoint>& points)
{
    context.setEnvelope (id, envelopeOf (points));
}

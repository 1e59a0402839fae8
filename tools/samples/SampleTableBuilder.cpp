// Makes the sample tables of the electric piano and the piano from a General MIDI soundfont:
// every recording of the table's layout is played by fluidsynth at the recording's root key and
// the table's rate, tuned so that its sustain loop holds a whole number of periods, levelled and
// crossfaded into a seamless loop, cut to the layout's length and written, all recordings laid end
// to end, as one 16-bit mono FLAC file. make-sample-tables.sh runs it; the plug-in build only
// reads the FLAC files it writes (resources/instruments/).
//
// A command-line program; everything runs on its one thread.
//
// Usage: SampleTableBuilder <epiano|piano> <soundfont.sf2> <work folder> <output.flac>

#include "instruments/engine/EPianoSamples.h"
#include "instruments/engine/PianoSamples.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <map>
#include <vector>

namespace
{
struct BuildError
{
    juce::String message;
};

[[noreturn]] void fail (const juce::String& message)
{
    throw BuildError { message };
}

/** One instrument's table: its layout and how its recordings are played. */
struct Instrument
{
    juce::String name;
    int rate = 0;
    int tableLength = 0;
    std::vector<KeyGroup> groups;
    std::vector<int> roots;      // per group: the key its recording sounds at
    std::vector<int> velocities; // per group: the velocity it is played with
    int program = 0;             // General MIDI program, from 0

    /** The first sample after a group's loop: the electric piano's voices turn at end - 1, so
        its loop is [end - loop, end) and `end` repeats the loop's first sample; the piano's turn
        at end, so its loop is [end + 1 - loop, end + 1). */
    int loopEndOffset = 0;
};

Instrument electricPiano()
{
    constexpr int layerVelocities[EPianoSamples::numLayers] = { 40, 70, 112 }; // soft, medium, hard

    Instrument instrument;
    instrument.name = "epiano";
    instrument.rate = EPianoSamples::recordingRate;
    instrument.tableLength = EPianoSamples::tableLength;
    instrument.program = 4; // Electric Piano 1
    instrument.loopEndOffset = 0;

    for (int g = 0; g < EPianoSamples::numGroups; ++g)
    {
        const auto& group = EPianoSamples::keyGroups[(size_t) g];
        instrument.groups.push_back (group);
        instrument.roots.push_back (EPianoSamples::keyGroups[(size_t) (g / EPianoSamples::numLayers * 3)].root);
        instrument.velocities.push_back (layerVelocities[g % EPianoSamples::numLayers]);
    }

    return instrument;
}

Instrument piano()
{
    constexpr int velocity = 96;

    Instrument instrument;
    instrument.name = "piano";
    instrument.rate = PianoSamples::recordingRate;
    instrument.tableLength = PianoSamples::tableLength;
    instrument.program = 0; // Acoustic Grand Piano
    instrument.loopEndOffset = 1;

    for (const auto& group : PianoSamples::keyGroups)
    {
        instrument.groups.push_back (group);
        instrument.roots.push_back (group.root);
        instrument.velocities.push_back (velocity);
    }

    return instrument;
}

//==============================================================================
/** A MIDI file that plays one note of the program from time 0 for holdSeconds. */
void writeNoteFile (const juce::File& file, int program, int key, int velocity, double holdSeconds)
{
    constexpr int ticksPerQuarter = 960;
    constexpr double microsecondsPerQuarter = 500000.0; // 120 beats per minute

    const auto holdTicks = holdSeconds * 1.0e6 / microsecondsPerQuarter * ticksPerQuarter;

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent ((int) microsecondsPerQuarter), 0.0);
    track.addEvent (juce::MidiMessage::programChange (1, program), 0.0);
    track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, key), holdTicks);
    track.addEvent (juce::MidiMessage::endOfTrack(), holdTicks + ticksPerQuarter);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    midi.addTrack (track);

    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! midi.writeTo (out))
        fail ("cannot write " + file.getFullPathName());
}

/** fluidsynth's rendering of a MIDI file, mixed to mono. Reverb and chorus are off. */
std::vector<double> renderWithFluidsynth (const juce::File& soundfont, const juce::File& midiFile,
                                          const juce::File& wavFile, int rate)
{
    wavFile.deleteFile();

    juce::ChildProcess fluidsynth;
    const juce::StringArray command { "fluidsynth",
                                      "-n",
                                      "-i",
                                      "-q",
                                      "-R",
                                      "0",
                                      "-C",
                                      "0",
                                      "-g",
                                      "0.5",
                                      "-r",
                                      juce::String (rate),
                                      "-O",
                                      "float",
                                      "-F",
                                      wavFile.getFullPathName(),
                                      soundfont.getFullPathName(),
                                      midiFile.getFullPathName() };

    if (! fluidsynth.start (command) || ! fluidsynth.waitForProcessToFinish (120000) || fluidsynth.getExitCode() != 0)
        fail ("fluidsynth failed on " + midiFile.getFullPathName() + ": " + fluidsynth.readAllProcessOutput());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile), true));

    if (reader == nullptr || (int) std::lround (reader->sampleRate) != rate)
        fail ("cannot read fluidsynth's " + wavFile.getFullPathName());

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    std::vector<double> mono ((size_t) audio.getNumSamples());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            mono[(size_t) i] += audio.getSample (c, i) / audio.getNumChannels();

    return mono;
}

//==============================================================================
/** x at a fractional position, by a Blackman-windowed sinc of 64 taps (0 outside x). */
double interpolate (const std::vector<double>& x, double position)
{
    constexpr int halfWidth = 32;
    const auto centre = (int) std::floor (position);
    const auto fraction = position - centre;
    double sum = 0.0;

    for (int k = -halfWidth + 1; k <= halfWidth; ++k)
    {
        const auto index = centre + k;
        if (index < 0 || index >= (int) x.size())
            continue;

        const auto t = (double) k - fraction;
        const auto sinc = std::abs (t) < 1.0e-9
                              ? 1.0
                              : std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
        const auto w = (t + halfWidth) / (2.0 * halfWidth);
        const auto window = 0.42 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * w)
                            + 0.08 * std::cos (2.0 * juce::MathConstants<double>::twoPi * w);
        sum += x[(size_t) index] * sinc * window;
    }

    return sum;
}

/** The lag near `target` (within half a period) at which x repeats best over `window` samples
    from `from`, with sub-sample precision. */
double findRepeatLag (const std::vector<double>& x, int from, int window, int target, double period)
{
    const auto correlation = [&] (int lag) {
        double product = 0.0, energyA = 0.0, energyB = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const auto a = x[(size_t) (from + i)];
            const auto b = x[(size_t) (from + i + lag)];
            product += a * b;
            energyA += a * a;
            energyB += b * b;
        }
        return energyA > 0.0 && energyB > 0.0 ? product / std::sqrt (energyA * energyB) : 0.0;
    };

    const auto reach = juce::jmax (1, (int) std::floor (period / 2.0));
    int best = target;
    double bestValue = -2.0;

    for (int lag = target - reach; lag <= target + reach; ++lag)
    {
        const auto value = correlation (lag);
        if (value > bestValue)
        {
            bestValue = value;
            best = lag;
        }
    }

    const auto before = correlation (best - 1), after = correlation (best + 1);
    const auto curvature = before - 2.0 * bestValue + after;
    const auto offset = curvature < 0.0 ? 0.5 * (before - after) / curvature : 0.0;
    return best + juce::jlimit (-0.5, 0.5, offset);
}

/** The least-squares slope of the log level of y over [from, to), per sample. */
double levelSlope (const std::vector<double>& y, int from, int to, int blockLength)
{
    std::vector<std::pair<double, double>> points;

    for (int start = from; start + blockLength <= to; start += blockLength)
    {
        double energy = 0.0;
        for (int i = start; i < start + blockLength; ++i)
            energy += y[(size_t) i] * y[(size_t) i];
        if (energy > 0.0)
            points.emplace_back (start + 0.5 * blockLength, 0.5 * std::log (energy / blockLength));
    }

    if (points.size() < 2)
        return 0.0;

    double meanX = 0.0, meanY = 0.0;
    for (const auto& [px, py] : points)
    {
        meanX += px / (double) points.size();
        meanY += py / (double) points.size();
    }

    double covariance = 0.0, variance = 0.0;
    for (const auto& [px, py] : points)
    {
        covariance += (px - meanX) * (py - meanY);
        variance += (px - meanX) * (px - meanX);
    }

    return variance > 0.0 ? covariance / variance : 0.0;
}

/** What made one recording. */
struct Report
{
    double tuningCents = 0.0;       // the tuning applied so that the loop holds whole periods
    double loopLevelChangeDb = 0.0; // the level the loop region had to be held against
    double gainDb = 0.0;
};

/** One recording of `length` samples whose loop is [loopStart, loopStart + loop) and whose
    samples from loopStart + loop on repeat the loop. */
std::vector<double> makeRecording (const std::vector<double>& rendered, int rate, int root, int length, int loopStart,
                                   int loop, Report& report)
{
    constexpr double onsetThreshold = 1.0e-3; // of the peak
    constexpr double attackSeconds = 0.2;
    constexpr double attackLevel = 0.1;    // RMS of the attack, of full scale
    constexpr double peakLimit = 0.89;     // of full scale
    constexpr double maxLevelChange = 8.0; // of the loop region's level hold

    double peak = 0.0;
    for (auto v : rendered)
        peak = std::max (peak, std::abs (v));
    if (peak <= 0.0)
        fail ("fluidsynth rendered silence for key " + juce::String (root));

    int onset = 0;
    while (onset < (int) rendered.size() && std::abs (rendered[(size_t) onset]) < onsetThreshold * peak)
        ++onset;

    const auto period = rate / (440.0 * std::pow (2.0, (root - 69) / 12.0));
    const auto fade = juce::jmin (loop / 2, loopStart);
    const auto regionStart = loopStart - fade;
    const auto window = juce::jmin (loop, 8192);

    if (onset + loopStart + loop + (int) period + window >= (int) rendered.size())
        fail ("the rendering of key " + juce::String (root) + " is too short");

    // Tune: `loop` samples must hold a whole number of periods, so that the loop repeats seamlessly.
    const auto lag = findRepeatLag (rendered, onset + regionStart, window, loop, period);
    const auto step = lag / loop;
    report.tuningCents = 1200.0 * std::log2 (step);

    std::vector<double> y ((size_t) (loopStart + loop));
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = interpolate (rendered, onset + (double) i * step);

    // Hold the level over the loop region, so that the engine's own envelope shapes the decay.
    const auto blockLength = juce::jmax (256, (int) std::ceil (2.0 * period));
    const auto slope = levelSlope (y, regionStart, loopStart + loop, blockLength);
    const auto regionLength = (double) (loopStart + loop - regionStart);
    const auto change = juce::jlimit (1.0 / maxLevelChange, maxLevelChange, std::exp (-slope * regionLength));
    const auto heldSlope = -std::log (change) / regionLength;
    report.loopLevelChangeDb = 20.0 * std::log10 (change);

    for (int i = regionStart; i < loopStart + loop; ++i)
        y[(size_t) i] *= std::exp (-heldSlope * (i - regionStart));

    // Crossfade the loop's last `fade` samples into the samples before its start.
    std::vector<double> recording ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        if (i < loopStart + loop - fade)
            recording[(size_t) i] = y[(size_t) i];
        else if (i < loopStart + loop)
        {
            const auto t = (i - (loopStart + loop - fade) + 0.5) / fade;
            recording[(size_t) i] = (1.0 - t) * y[(size_t) i] + t * y[(size_t) (i - loop)];
        }
        else
            recording[(size_t) i] = recording[(size_t) (i - loop)];
    }

    // Level: the same attack loudness for every recording, within the peak limit.
    double energy = 0.0, recordingPeak = 0.0;
    const auto attackLength = juce::jmin (length, (int) (attackSeconds * rate));
    for (int i = 0; i < attackLength; ++i)
        energy += recording[(size_t) i] * recording[(size_t) i];
    for (auto v : recording)
        recordingPeak = std::max (recordingPeak, std::abs (v));

    auto gain = attackLevel / std::sqrt (energy / attackLength);
    gain = std::min (gain, peakLimit / recordingPeak);
    report.gainDb = 20.0 * std::log10 (gain);

    for (auto& v : recording)
        v *= gain;

    return recording;
}

//==============================================================================
void writeFlac (const juce::File& file, const std::vector<int16_t>& table, int rate)
{
    constexpr int highestCompression = 8;

    juce::AudioBuffer<float> audio (1, (int) table.size());
    for (size_t i = 0; i < table.size(); ++i)
        audio.setSample (0, (int) i, table[i] / 32768.0f);

    file.deleteFile();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        flac.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, highestCompression));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        fail ("cannot write " + file.getFullPathName());
}

void build (const Instrument& instrument, const juce::File& soundfont, const juce::File& work, const juce::File& output)
{
    constexpr double extraSeconds = 1.0;

    work.createDirectory();
    std::vector<int16_t> table ((size_t) instrument.tableLength, 0);
    std::map<int, bool> made; // by first sample: groups that share a recording are made once

    for (size_t g = 0; g < instrument.groups.size(); ++g)
    {
        const auto& group = instrument.groups[g];
        if (made[group.pos])
            continue;
        made[group.pos] = true;

        // The recording runs up to the next group's first sample (or the table's end).
        auto next = instrument.tableLength;
        for (const auto& other : instrument.groups)
            if (other.pos > group.pos)
                next = std::min (next, other.pos);

        const auto length = next - group.pos;
        const auto loopStart = group.end + instrument.loopEndOffset - group.loop - group.pos;
        const auto root = instrument.roots[g];
        const auto velocity = instrument.velocities[g];

        const auto stem = instrument.name + "-" + juce::String (root) + "-" + juce::String (velocity);
        const auto midiFile = work.getChildFile (stem + ".mid");
        const auto wavFile = work.getChildFile (stem + ".wav");
        writeNoteFile (midiFile, instrument.program, root, velocity, (double) length / instrument.rate + extraSeconds);
        const auto rendered = renderWithFluidsynth (soundfont, midiFile, wavFile, instrument.rate);

        Report report;
        const auto recording = makeRecording (rendered, instrument.rate, root, length, loopStart, group.loop, report);

        for (int i = 0; i < length; ++i)
            table[(size_t) (group.pos + i)] =
                (int16_t) juce::jlimit (-32768, 32767, (int) std::lround (recording[(size_t) i] * 32768.0));

        std::cout << instrument.name << " group " << g << ": key " << root << ", velocity " << velocity << ", "
                  << length << " samples, loop " << group.loop << ", tuned " << juce::String (report.tuningCents, 2)
                  << " cents, loop level held against " << juce::String (report.loopLevelChangeDb, 1) << " dB, gain "
                  << juce::String (report.gainDb, 1) << " dB\n";
    }

    writeFlac (output, table, instrument.rate);
    std::cout << "wrote " << output.getFullPathName() << " (" << output.getSize() << " bytes)\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: SampleTableBuilder <epiano|piano> <soundfont.sf2> <work folder> <output.flac>\n";
        return 2;
    }

    const juce::String kind (argv[1]);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto soundfont = cwd.getChildFile (argv[2]);
    const auto work = cwd.getChildFile (argv[3]);
    const auto output = cwd.getChildFile (argv[4]);

    try
    {
        if (kind != "epiano" && kind != "piano")
            fail ("the instrument is epiano or piano, not " + kind);
        if (! soundfont.existsAsFile())
            fail ("no soundfont at " + soundfont.getFullPathName());

        build (kind == "epiano" ? electricPiano() : piano(), soundfont, work, output);
    }
    catch (const BuildError& error)
    {
        std::cerr << "SampleTableBuilder: " << error.message << "\n";
        return 1;
    }

    return 0;
}

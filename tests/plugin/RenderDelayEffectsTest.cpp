// The delay-line effects as a user renders them: each in the master effect slot (behind a "Direct"
// amp, which starts the guitar chain) over a click track written at 44.1, 48 and 96 kHz, measured
// in the audio the renderer writes:
//  - "Delay" at 100 ms and 50 % feedback: the echoes of a click come 100, 200, 300 ms later, each
//    half the one before, at every rate and for host blocks of 7, 512 and 4096 samples alike;
//  - "Chorus" all wet: each click comes back only through the voices, spread over the delays
//    they wander through around the depth (channel 0 the left and centre voices, channel 1 the
//    right and centre voices, each voice's echo centred on its delay); Depth scales the delays,
//    Rate speeds their wandering; at Dry/Wet 0 the rack plays what "Direct" plays;
//  - "Flanger" all wet with "rate" 1: the sweep tops out at 2.83 ms (125 samples at 44.1 kHz) at every rate, once every
//    10^0.2 s (1.58 s).

#include "RenderRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{
using namespace render;

constexpr int rates[] = { 44100, 48000, 96000 };
constexpr float clickHeight = 0.8f;
constexpr double clickStartSeconds = 0.5; // the player's gains have settled by then
constexpr double masterMix = 0.5;         // the rack's default mix of guitar and instrument

/** Chorus clicks come every 100 ms: longer than any voice's delay (51 ms at Depth 1). */
constexpr int chorusClickSpacing (int rate)
{
    return rate / 10;
}

struct Result
{
    Render render;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

/** A mono 32-bit float WAV file of silence with a click every `spacing` samples from 0.5 s on. */
juce::File writeClicks (const juce::File& folder, int rate, double seconds, int spacing)
{
    const auto file = folder.getChildFile ("clicks-" + juce::String (rate) + "-" + juce::String (spacing) + ".wav");
    juce::AudioBuffer<float> samples (1, (int) (seconds * rate));
    samples.clear();
    for (int t = (int) (clickStartSeconds * rate); t < samples.getNumSamples(); t += spacing)
        samples.setSample (0, t, clickHeight);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }
    return file;
}

/** Renders of the click tracks, made once for the whole suite, three at a time. */
class RenderDelayEffects : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        results = new std::map<juce::String, Result>();
        work = new juce::File (makeTemporaryFolder ("render-delay-effects"));
        std::vector<std::pair<juce::String, juce::StringArray>> jobs;

        const auto add = [&] (const juce::String& name, const juce::File& clicks, juce::StringArray arguments) {
            const auto out = work->getChildFile (name.replaceCharacter (' ', '-') + ".wav");
            juce::StringArray all { "--slot", "amp=Direct" };
            all.addArray (arguments);
            all.addArray ({ "--audio", out.getFullPathName(), clicks.getFullPathName() });
            jobs.emplace_back (name, all);
        };

        for (const int rate : rates)
        {
            const auto single = writeClicks (*work, rate, 2.0, 10 * rate);                 // one click
            const auto sparse = writeClicks (*work, rate, 5.0, chorusClickSpacing (rate)); // every 100 ms
            const auto dense = writeClicks (*work, rate, 4.2, 1000);                       // every 1000 samples
            const juce::String at (rate);

            add ("delay " + at, single,
                 { "--slot", "master-effect=Delay", "--set", "master-effect:Delay Time=100 ms", "--set",
                   "master-effect:Feedback=50%" });
            add ("chorus " + at, sparse, { "--slot", "master-effect=Chorus", "--set", "master-effect:Dry/Wet=100%" });
            add (
                "flanger " + at, dense,
                { "--slot", "master-effect=Flanger", "--set", "master-effect:rate=1", "--set", "master-effect:mix=1" });

            if (rate == 48000)
            {
                for (const char* block : { "7", "4096" })
                    add ("delay 48000 block " + juce::String (block), single,
                         { "--block", block, "--slot", "master-effect=Delay", "--set",
                           "master-effect:Delay Time=100 ms", "--set", "master-effect:Feedback=50%" });

                for (const char* depth : { "0", "1" })
                    add ("chorus depth " + juce::String (depth), sparse,
                         { "--slot", "master-effect=Chorus", "--set", "master-effect:Dry/Wet=100%", "--set",
                           "master-effect:Depth=" + juce::String (depth) });
                for (const char* rateKnob : { "0", "1" })
                    add ("chorus rate " + juce::String (rateKnob), sparse,
                         { "--slot", "master-effect=Chorus", "--set", "master-effect:Dry/Wet=100%", "--set",
                           "master-effect:Rate=" + juce::String (rateKnob) });

                add ("chorus dry", sparse, { "--slot", "master-effect=Chorus", "--set", "master-effect:Dry/Wet=0%" });
                add ("direct", sparse, { "--slot", "master-effect=Direct" });
            }
        }

        // Three renderer processes at a time, started and awaited from this one thread; the notes
        // they recognise go to their own work folders.
        constexpr size_t parallelRenders = 3;
        for (size_t first = 0; first < jobs.size(); first += parallelRenders)
        {
            const size_t last = std::min (jobs.size(), first + parallelRenders);
            std::vector<std::unique_ptr<RunningRender>> running;
            for (size_t j = first; j < last; ++j)
                running.push_back (startRenderer (jobs[j].second, makeTemporaryFolder ("render-home")));

            for (size_t j = first; j < last; ++j)
            {
                const auto& arguments = jobs[j].second;
                Result result;
                result.render = finishRender (*running[j - first]);
                result.audio = readAudioFile (juce::File (arguments[arguments.indexOf ("--audio") + 1]), result.rate);
                (*results)[jobs[j].first] = std::move (result);
            }
        }
    }

    static void TearDownTestSuite()
    {
        delete results;
        delete work;
        results = nullptr;
        work = nullptr;
    }

    static const Result& get (const juce::String& name) { return results->at (name); }

    static std::map<juce::String, Result>* results;
    static juce::File* work;
};

std::map<juce::String, Result>* RenderDelayEffects::results = nullptr;
juce::File* RenderDelayEffects::work = nullptr;

/** The samples of a channel whose magnitude passes `threshold`, as {position, value}. */
std::vector<std::pair<int, float>> peaksOf (const juce::AudioBuffer<float>& audio, int channel, float threshold)
{
    std::vector<std::pair<int, float>> peaks;
    for (int t = 0; t < audio.getNumSamples(); ++t)
        if (std::abs (audio.getSample (channel, t)) > threshold)
            peaks.emplace_back (t, audio.getSample (channel, t));
    return peaks;
}

/** Where each click's echo is centred, in samples after the click: sum (n y[n]) / sum (y[n]) over
    the click's window (the interpolating voices spread an echo over a few samples). */
std::vector<double> echoCentres (const Result& r, int channel, int spacing)
{
    std::vector<double> centres;
    const int first = (int) (clickStartSeconds * r.rate);
    for (int click = first; click + spacing <= r.audio.getNumSamples(); click += spacing)
    {
        double moment = 0.0, sum = 0.0;
        for (int n = 0; n < spacing; ++n)
        {
            const double y = r.audio.getSample (channel, click + n);
            moment += n * y;
            sum += y;
        }
        centres.push_back (moment / sum);
    }
    return centres;
}

struct Summary
{
    double minimum = 1.0e9, maximum = -1.0e9, mean = 0.0, movement = 0.0; // movement: mean |step|
};

Summary summarise (const std::vector<double>& values)
{
    Summary s;
    for (size_t i = 0; i < values.size(); ++i)
    {
        s.minimum = std::min (s.minimum, values[i]);
        s.maximum = std::max (s.maximum, values[i]);
        s.mean += values[i] / (double) values.size();
        if (i > 0)
            s.movement += std::abs (values[i] - values[i - 1]) / (double) (values.size() - 1);
    }
    return s;
}

/** The delay of each click's first echo in an all-wet flanger output, with the click's time; the
    echo is split over two samples by the linear interpolation. Echoes within two samples of their
    click are left out (the feedback's echo crowds them). */
std::vector<std::pair<double, double>> flangerEchoes (const Result& r)
{
    constexpr int spacing = 1000;
    const float threshold = 0.05f * clickHeight * (float) masterMix;
    std::vector<std::pair<double, double>> echoes;
    const int first = (int) (clickStartSeconds * r.rate);

    for (int click = first; click + spacing <= r.audio.getNumSamples(); click += spacing)
    {
        int n = click;
        while (n < click + spacing - 2 && std::abs (r.audio.getSample (0, n)) < threshold)
            ++n;
        const double a = std::abs (r.audio.getSample (0, n)), b = std::abs (r.audio.getSample (0, n + 1));
        const double delay = (n - click) + b / (a + b);
        if (delay >= 2.0)
            echoes.emplace_back (click / r.rate, delay);
    }
    return echoes;
}

/** The top of the sweep around `around` seconds: a parabola fitted through the echoes within a
    quarter period of it, as {time in seconds, delay, period the curvature gives}. */
std::array<double, 3> sweepTop (const std::vector<std::pair<double, double>>& echoes, double around, double period)
{
    // Least squares of delay = a u^2 + b u + c, u = time - around.
    double s[5] = {}, r[3] = {};
    for (const auto& [time, delay] : echoes)
    {
        const double u = time - around;
        if (std::abs (u) > period / 4)
            continue;
        double power = 1.0;
        for (int k = 0; k < 5; ++k, power *= u)
        {
            s[k] += power;
            if (k < 3)
                r[k] += power * delay;
        }
    }

    // The normal equations, solved by Cramer's rule.
    const auto determinant = [] (const std::array<double, 9>& m) {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6])
               + m[2] * (m[3] * m[7] - m[4] * m[6]);
    };
    const std::array<double, 9> normal { s[4], s[3], s[2], s[3], s[2], s[1], s[2], s[1], s[0] };
    const std::array<double, 3> moments { r[2], r[1], r[0] };
    const double whole = determinant (normal);
    if (whole == 0.0)
        return { 0.0, 0.0, 0.0 };

    std::array<double, 3> solution {};
    for (int column = 0; column < 3; ++column)
    {
        auto replaced = normal;
        for (int row = 0; row < 3; ++row)
            replaced[(size_t) (3 * row + column)] = moments[(size_t) row];
        solution[(size_t) column] = determinant (replaced) / whole;
    }

    const double a = solution[0], b = solution[1], c = solution[2];
    const double top = -b / (2.0 * a);
    // delay = longest (1 - (2 u / period)^2): a = -4 longest / period^2.
    const double longest = c - b * b / (4.0 * a);
    return { around + top, longest, std::sqrt (-4.0 * longest / a) };
}
} // namespace

TEST_F (RenderDelayEffects, EachRenderSucceeds)
{
    for (const auto& [name, result] : *results)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (result.render.exitCode, 0) << result.render.err;
        EXPECT_EQ (result.audio.getNumChannels(), 2);
        EXPECT_GT (result.audio.getNumSamples(), 0);
    }
    EXPECT_TRUE (get ("delay 48000").render.out.contains ("rack: master-effect Delay Time = 100 ms"))
        << get ("delay 48000").render.out;
    EXPECT_TRUE (get ("delay 48000").render.out.contains ("rack: master-effect Feedback = 50%"));
}

TEST_F (RenderDelayEffects, DelayEchoesAClickEveryHundredMillisecondsHalvingEachTime)
{
    for (const int rate : rates)
    {
        SCOPED_TRACE (rate);
        const auto& r = get ("delay " + juce::String (rate));
        ASSERT_EQ (r.rate, rate);

        const auto peaks = peaksOf (r.audio, 0, 1.0e-4f);
        ASSERT_GE (peaks.size(), 8u);
        const int click = peaks[0].first;
        EXPECT_EQ (click, (int) (clickStartSeconds * rate));
        EXPECT_FLOAT_EQ (peaks[0].second, clickHeight * (float) masterMix);

        for (size_t k = 1; k < peaks.size(); ++k)
        {
            const double milliseconds = (peaks[k].first - click) * 1000.0 / rate;
            EXPECT_NEAR (milliseconds, 100.0 * (double) k, 1000.0 / rate) << "echo " << k;
            EXPECT_NEAR (peaks[k].second / peaks[k - 1].second, 0.5, 1.0e-5) << "echo " << k;
        }

        EXPECT_EQ (peaksOf (r.audio, 1, 1.0e-4f), peaks) << "the right channel echoes alike";
    }
}

TEST_F (RenderDelayEffects, DelaySoundsTheSameForAnyHostBlock)
{
    const auto& reference = get ("delay 48000").audio;
    for (const char* block : { "7", "4096" })
    {
        const auto& audio = get ("delay 48000 block " + juce::String (block)).audio;
        ASSERT_EQ (audio.getNumSamples(), reference.getNumSamples());
        for (int t = 0; t < audio.getNumSamples(); ++t)
            ASSERT_NEAR (audio.getSample (0, t), reference.getSample (0, t), 1.0e-7f)
                << "blocks of " << block << ", sample " << t;
    }
}

TEST_F (RenderDelayEffects, ChorusVoicesWanderAroundTheDepthAtEveryRate)
{
    // Depth 10.5 ms: the voices' middle delays are 0.6796, 1 and 1.2817 of it, each wandering
    // within 0.01 .. 1.99 of its middle. Channel 0 holds the left and centre voices, channel 1 the
    // right and centre voices: each channel's echo is centred halfway between its two voices.
    constexpr double depthMs = 10.5;
    struct Channel
    {
        int index;
        double sideFactor;
    };

    for (const int rate : rates)
        for (const auto& channel : { Channel { 0, 0.6796 }, Channel { 1, 1.2817 } })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, channel " << channel.index);
            const auto& r = get ("chorus " + juce::String (rate));
            const auto centres = echoCentres (r, channel.index, chorusClickSpacing (rate));
            ASSERT_GE (centres.size(), 40u);

            std::vector<double> milliseconds;
            for (const double c : centres)
                milliseconds.push_back (c * 1000.0 / rate);
            const auto s = summarise (milliseconds);

            const double middle = 0.5 * (channel.sideFactor + 1.0) * depthMs;
            EXPECT_GE (s.minimum, 0.01 * middle);
            EXPECT_LE (s.maximum, 1.99 * middle);
            EXPECT_NEAR (s.mean, middle, 0.5 * middle);
            EXPECT_GT (s.maximum - s.minimum, 0.1 * middle) << "the delays wander";
        }
}

TEST_F (RenderDelayEffects, ChorusDepthScalesTheDelaysAndRateSpeedsThemUp)
{
    constexpr int rate = 48000;
    for (const int channel : { 0, 1 })
    {
        SCOPED_TRACE (channel);
        // The voices' wandering follows the same noise at every depth: Depth 1 (20 ms) sets every
        // delay twenty times Depth 0 (1 ms).
        const auto shallow = echoCentres (get ("chorus depth 0"), channel, chorusClickSpacing (rate));
        const auto deep = echoCentres (get ("chorus depth 1"), channel, chorusClickSpacing (rate));
        ASSERT_EQ (shallow.size(), deep.size());
        for (size_t i = 0; i < deep.size(); ++i)
            EXPECT_NEAR (deep[i] / shallow[i], 20.0, 2.0) << "click " << i;

        // Rate 1 (2.5 Hz) moves them from click to click far more than Rate 0 (0.1 Hz).
        const auto slow = summarise (echoCentres (get ("chorus rate 0"), channel, chorusClickSpacing (rate)));
        const auto fast = summarise (echoCentres (get ("chorus rate 1"), channel, chorusClickSpacing (rate)));
        EXPECT_GT (fast.movement / fast.mean, 5.0 * slow.movement / slow.mean);
    }
}

TEST_F (RenderDelayEffects, ChorusAtDryWetZeroPlaysWhatDirectPlays)
{
    const auto& dry = get ("chorus dry").audio;
    const auto& direct = get ("direct").audio;
    ASSERT_EQ (dry.getNumSamples(), direct.getNumSamples());
    ASSERT_GT (direct.getMagnitude (0, 0, direct.getNumSamples()), 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < dry.getNumSamples(); ++t)
            ASSERT_EQ (dry.getSample (c, t), direct.getSample (c, t)) << "channel " << c << ", sample " << t;
}

TEST_F (RenderDelayEffects, FlangerSweepsUpToTwoPointEightMillisecondsEveryPointFiveEightSecondsAtEveryRate)
{
    const double period = std::pow (10.0, 2.0 - 3.0 * 0.6); // "rate" 1

    for (const int rate : rates)
    {
        SCOPED_TRACE (rate);
        const double longestDelay = 125.0 * rate / 44100.0; // 2.83 ms: 125 samples at 44.1 kHz
        const auto echoes = flangerEchoes (get ("flanger " + juce::String (rate)));
        ASSERT_GT (echoes.size(), 100u);

        double longest = 0.0;
        for (const auto& echo : echoes)
        {
            EXPECT_LE (echo.second, longestDelay + 0.05);
            longest = std::max (longest, echo.second);
        }
        EXPECT_NEAR (longest, longestDelay, 0.5);
        EXPECT_NEAR (longest * 1000.0 / rate, 2.834, 0.012) << "ms";

        // The tops of the sweep, one period apart (the render starts at a top). Near a top the delay
        // stays above half its longest; a shorter "echo" there is the fourth echo of the click
        // before, which the feedback brings back more than a click spacing later at 96 kHz.
        std::vector<std::pair<double, double>> nearTops;
        for (const auto& echo : echoes)
            if (echo.second > longestDelay / 2)
                nearTops.push_back (echo);
        const auto first = sweepTop (nearTops, period, period);
        const auto second = sweepTop (nearTops, 2.0 * period, period);
        EXPECT_NEAR (first[1], longestDelay, 0.5);
        EXPECT_NEAR (second[1], longestDelay, 0.5);
        EXPECT_NEAR (second[0] - first[0], period, 0.01 * period);
        EXPECT_NEAR (first[2], period, 0.02 * period) << "the period the sweep's curvature gives";
    }
}

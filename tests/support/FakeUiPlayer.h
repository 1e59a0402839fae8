#pragma once

// A player (UiContext::Player) whose values a test sets: the tuning it keeps (and how often it was
// set), the input peak, the recognised-note count, the frame it hands over (refusing while busy),
// a velocity stage giving every note a fixed velocity and a flat tone factor, and the output levels
// it hands over (refusing while busy), and a frequency-response capture that counts its starts and
// stops and hands over the response the test sets once it has one.
//
// Message thread only (the test's thread).

#include "model/TarvexFrame.h"
#include "ui/bridge/UiContext.h"

#include <algorithm>
#include <vector>

namespace fixtures
{
class FakeUiPlayer : public UiContext::Player
{
public:
    Tuning getTuning() override { return tuning; }

    void setTuning (const Tuning& newTuning) override
    {
        tuning = newTuning;
        ++tuningsSet;
    }

    float getInputPeak() override { return inputPeak; }
    int getRecognisedNoteCount() override { return noteCount; }

    bool copyRecognitionFrame (TarvexFrame& out) override
    {
        if (busy)
            return false;

        out = frame;
        return true;
    }

    float computeVelocity (int, float) override { return velocity; }
    float getVelocityToneFactor (int) override { return toneFactor; }

    bool copyOutputLevels (OutputLevels& out) override
    {
        ++levelReads;
        if (busy)
            return false;

        out = levels;
        return true;
    }

    bool isCapturingResponse() override { return capturing; }

    void setCapturingResponse (bool capture) override
    {
        if (capture == capturing)
            return;

        capturing = capture;
        ++(capture ? captureStarts : captureStops);
        response.clear(); // a new capture starts with no measurement
    }

    bool copyResponse (float* magnitudes, int count) override
    {
        if (! capturing || response.empty())
            return false;

        std::copy_n (response.begin(), std::min (count, (int) response.size()), magnitudes);
        return true;
    }

    /** Puts a sounding note of this pitch into the frame handed over. */
    void addNote (int pitch)
    {
        frame.notes.push_back (TrackedNote::create (1, pitch, velocity));
        noteCount = (int) frame.notes.size();
    }

    Tuning tuning;
    int tuningsSet = 0;
    float inputPeak = 0.0f;
    int noteCount = 0;
    TarvexFrame frame;
    bool busy = false;
    float velocity = 127.0f;
    float toneFactor = 1.0f;
    OutputLevels levels;
    int levelReads = 0;
    bool capturing = false;
    int captureStarts = 0;
    int captureStops = 0;
    std::vector<float> response; // the capture's measurement; empty: none yet
};
} // namespace fixtures

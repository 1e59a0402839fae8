/*
 * Turns held notes into arpeggio notes, block by block. process() takes away the arpeggio notes of
 * ended sources, then fireSteps() works out a note's degree, chord quality and phase and adds the
 * steps whose frame equals that phase. sourcePitch links an output pitch to the input pitch that
 * last played it, which is how the release finds its notes. clockCounter moves on after the
 * firing, so the first block of a cycle has phase 0.
 */
#include "midimachines/ArpeggiatorProcessor.h"

#include "midimachines/MachineParameters.h"

#include <cmath>

namespace
{
// A sixteenth is a quarter of a beat, 60000 / 4 ms at one BPM. At 120 BPM a step lasts 125 ms.
constexpr double sixteenthNoteMsAtOneBpm = 15000.0;
constexpr double earlyStartMs = 50.0; // a note this soon after the cycle start begins at once

const char* const rootNames[ArpeggiatorProcessor::numRoots] = { "C",  "C#", "D",  "D#", "E",  "F",
                                                                "F#", "G",  "G#", "A",  "A#", "B" };

const char* const modeNames[ArpeggiatorProcessor::numModes] = { "Ionian",  "Dorian",     "Phrygian",
                                                                "Lydian",  "Mixolydian", "Aeolian",
                                                                "Locrian", "Melodic",    "Harmonic" };

/** Semitones from each scale degree to the next. */
const int modeSteps[ArpeggiatorProcessor::numModes][ArpeggiatorProcessor::numDegrees] = {
    { 2, 2, 1, 2, 2, 2, 1 }, { 2, 1, 2, 2, 2, 1, 2 }, { 1, 2, 2, 2, 1, 2, 2 },
    { 2, 2, 2, 1, 2, 2, 1 }, { 2, 2, 1, 2, 2, 1, 2 }, { 2, 1, 2, 2, 1, 2, 2 },
    { 1, 2, 2, 1, 2, 2, 2 }, { 2, 1, 2, 2, 2, 2, 1 }, { 2, 1, 2, 2, 1, 3, 1 },
};

using Quality = ArpeggiatorProcessor::ChordQuality;

/** The qualities of the seven degrees of the first mode; each mode rotates them. */
const Quality qualityCycle[ArpeggiatorProcessor::numDegrees] = { Quality::major,     Quality::minor, Quality::minor,
                                                                 Quality::major,     Quality::major, Quality::minor,
                                                                 Quality::diminished };

const int qualityIntervals[4][ArpeggiatorProcessor::maxSteps] = {
    { 0, 4, 7, 12, 16, 19 }, // major
    { 0, 3, 7, 12, 15, 19 }, // minor
    { 0, 3, 6, 12, 15, 18 }, // diminished
    { 0, 4, 8, 12, 16, 20 }, // augmented
};

/** floor(x + 0.5) held to 0..maxFrameCount. */
int64_t roundedFrames (double x) noexcept
{
    const double rounded = std::floor (x + 0.5);
    // Written as a negated test so that NaN also ends here as 0.
    if (! (rounded > 0.0))
        return 0;
    if (rounded >= (double) ArpeggiatorProcessor::maxFrameCount)
        return ArpeggiatorProcessor::maxFrameCount;
    return (int64_t) rounded;
}
} // namespace

ArpeggiatorProcessor::ArpeggiatorProcessor()
    : MidiProcessor (EditorKind::parameters)
{
}

ArpeggiatorProcessor::~ArpeggiatorProcessor() = default;

//==============================================================================
juce::String ArpeggiatorProcessor::getParameterName (int index)
{
    switch (index)
    {
        case rootParameter:
            return "Tonic/Root";
        case modeParameter:
            return "Mode";
        case stepsParameter:
            return "Steps";
        case tempoParameter:
            return "BPM";
        case repeatParameter:
            return "Repeat";
        case masterClockParameter:
            return "Master clock";
        default:
            return {};
    }
}

double ArpeggiatorProcessor::getParameter (int index)
{
    switch (index)
    {
        case rootParameter:
            return root.load() / (double) (numRoots - 1);
        case modeParameter:
            return mode.load() * 0.125;
        case stepsParameter:
            // Steps count from 1, so 4 steps read as 3 / 5 = 0.6; setParameter() adds the 1 back.
            return (steps.load() - 1) / (double) (maxSteps - 1);
        case tempoParameter:
            return tempo.load() / (double) maxTempo;
        case repeatParameter:
            return repeat.load() ? 1.0 : 0.0;
        case masterClockParameter:
            return masterClock.load() ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

void ArpeggiatorProcessor::setParameter (int index, double value)
{
    if (! MachineParameters::readNormalised (value))
        return;

    switch (index)
    {
        case rootParameter:
            root = MachineParameters::scaledSetting (value, numRoots - 1);
            break;
        case modeParameter:
            mode = MachineParameters::scaledSetting (value, numModes - 1);
            break;
        case stepsParameter:
            steps = MachineParameters::scaledSetting (value, maxSteps - 1) + 1;
            break;
        case tempoParameter:
            tempo = MachineParameters::scaledSetting (value, maxTempo);
            break;
        case repeatParameter:
            repeat = MachineParameters::switchSetting (value);
            break;
        case masterClockParameter:
            masterClock = MachineParameters::switchSetting (value);
            break;
        default:
            break;
    }
}

void ArpeggiatorProcessor::getParameterLayout (int, std::vector<int>& layout)
{
    layout.insert (layout.end(), { rootParameter, modeParameter, layoutGroupBreak, stepsParameter, tempoParameter,
                                   layoutGroupBreak, repeatParameter, masterClockParameter });
}

void ArpeggiatorProcessor::getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete)
{
    minimum = 0.0;
    maximum = 1.0;
    discrete = true;

    switch (index)
    {
        case rootParameter:
            step = (double) (1.0f / (numRoots - 1));
            break;
        case modeParameter:
            step = 1.0 / (numModes - 1);
            break;
        case stepsParameter:
            step = (double) (1.0f / (maxSteps - 1));
            break;
        case tempoParameter:
            step = 1.0 / maxTempo;
            discrete = false;
            break;
        default:
            step = 1.0;
            break;
    }
}

juce::String ArpeggiatorProcessor::getParameterText (int index)
{
    switch (index)
    {
        case rootParameter:
            return rootNames[juce::jlimit (0, numRoots - 1, root.load())];
        case modeParameter:
            return modeNames[juce::jlimit (0, numModes - 1, mode.load())];
        case stepsParameter:
            return juce::String (steps.load());
        case tempoParameter:
            return juce::String (tempo.load());
        case repeatParameter:
            return repeat.load() ? "Yes" : "No";
        case masterClockParameter:
            return masterClock.load() ? "Sync" : "Don't Sync";
        default:
            return {};
    }
}

void ArpeggiatorProcessor::getState (juce::MemoryBlock& state)
{
    MachineParameters::appendState (*this, state);
}

void ArpeggiatorProcessor::setState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes != olderStateBytes)
    {
        MachineParameters::applyState (*this, data, sizeInBytes);
        return;
    }

    // Relies on the first four parameters being numbered in the order of the stored floats. Going
    // through setParameter() gives stored values the same checks as live ones.
    for (int i = rootParameter; i <= tempoParameter; ++i)
        setParameter (i, (double) MachineParameters::stateValue (data, i));

    // Four floats fill the 16 bytes, so these two switches are set here rather than left as they
    // were.
    repeat = false;
    masterClock = false;
}

//==============================================================================
ArpeggiatorProcessor::Timing ArpeggiatorProcessor::timingFor (int numSteps, int bpm, double frameMs) noexcept
{
    Timing timing;
    timing.frameMs = frameMs;

    // Returns with running false, so process() fires nothing and holds the clock at 0.
    if (bpm <= 0 || ! (frameMs > 0.0) || ! std::isfinite (frameMs))
        return timing;

    numSteps = juce::jlimit (1, maxSteps, numSteps);
    const double stepMs = sixteenthNoteMsAtOneBpm / bpm;

    timing.running = true;
    // At least 1, because phaseOf() takes a remainder by it.
    timing.periodFrames = juce::jmax ((int64_t) 1, roundedFrames (numSteps * stepMs / frameMs));

    // With 4 steps at 120 BPM and 10 ms frames, the period is 50 frames and the steps fall on 0,
    // 13, 25 and 38 (12.5 and 37.5 round up). Each place is rounded from the cycle start, so
    // rounding errors don't add up.
    for (int i = 0; i < maxSteps; ++i)
        timing.stepFrames[(size_t) i] = roundedFrames (i * stepMs / frameMs);

    return timing;
}

int ArpeggiatorProcessor::scaleDegree (int pitch, int rootNote, int modeNumber) noexcept
{
    if (pitch < 0 || rootNote < 0 || modeNumber < 0 || modeNumber >= numModes)
        return -1;

    const int pitchClass = pitch % 12;
    // Walks up the scale from the root, comparing pitch classes. In G (7) Ionian the walk goes 7,
    // 9, 11, 12, 14, 16, 18; pitch 66 has class 6, which equals 18 % 12, so its degree is 6. The
    // mode's last step is not walked, as it would lead back to the root.
    int above = rootNote;

    if (pitchClass == above % 12)
        return 0;

    for (int degree = 1; degree < numDegrees; ++degree)
    {
        above += modeSteps[modeNumber][degree - 1];
        if (pitchClass == above % 12)
            return degree;
    }

    return -1;
}

ArpeggiatorProcessor::ChordQuality ArpeggiatorProcessor::chordQuality (int modeNumber, int degree) noexcept
{
    // Dorian is mode 1, so its first degree takes entry 1, minor. The second remainder keeps the
    // index within 0..6 even for a negative sum.
    return qualityCycle[(size_t) (((modeNumber + degree) % numDegrees + numDegrees) % numDegrees)];
}

int ArpeggiatorProcessor::stepInterval (ChordQuality quality, int step) noexcept
{
    return qualityIntervals[(size_t) quality][(size_t) juce::jlimit (0, maxSteps - 1, step)];
}

int ArpeggiatorProcessor::sourceOf (int outputPitch) const noexcept
{
    return isMidiPitch (outputPitch) ? sourcePitch[(size_t) outputPitch] : 0;
}

//==============================================================================
ArpeggiatorProcessor::Settings ArpeggiatorProcessor::loadSettings() const noexcept
{
    Settings settings;
    settings.root = root.load (std::memory_order_relaxed);
    settings.mode = mode.load (std::memory_order_relaxed);
    // Held to the range because fireSteps() indexes stepFrames up to this count.
    settings.steps = juce::jlimit (1, maxSteps, steps.load (std::memory_order_relaxed));
    settings.tempo = tempo.load (std::memory_order_relaxed);
    settings.repeat = repeat.load (std::memory_order_relaxed);
    settings.masterClock = masterClock.load (std::memory_order_relaxed);
    return settings;
}

int64_t ArpeggiatorProcessor::phaseOf (const TrackedNote& note, const Settings& settings,
                                       const Timing& timing) const noexcept
{
    const int64_t sinceOnset = (int64_t) note.frames - 1;

    // On the shared clock a note takes the clock's phase. Without repeat, a note that is a full
    // cycle old gets its own age instead, which keeps growing past the steps, so the arpeggio ends
    // wherever in the cycle it began.
    if (settings.masterClock)
        return sinceOnset >= timing.periodFrames && ! settings.repeat ? sinceOnset : clockCounter;

    // With a period of 50, a note's 51st block has phase 50 % 50 = 0 and the steps start over;
    // without repeat the phase just keeps growing.
    return settings.repeat ? sinceOnset % timing.periodFrames : sinceOnset;
}

void ArpeggiatorProcessor::releaseArpeggiosOf (const std::vector<NoteKey>& ended)
{
    // Every output pitch is searched, 127 included, so that no arpeggio note outlives its source.
    for (const auto& key : ended)
    {
        for (int pitch = 0; pitch < (int) sourcePitch.size(); ++pitch)
        {
            if (sourcePitch[(size_t) pitch] != key.pitch)
                continue;

            TarvexFrame::removeNote (outputFrame.notes, arpeggioChannel, pitch);
            sourcePitch[(size_t) pitch] = 0;
        }
    }
}

void ArpeggiatorProcessor::fireSteps (const TrackedNote& note, const Settings& settings, const Timing& timing)
{
    const int degree = scaleDegree (note.pitch, settings.root, settings.mode);
    if (degree < 0)
        return;

    const auto quality = chordQuality (settings.mode, degree);
    const int64_t phase = phaseOf (note, settings, timing);
    // A note landing just after the shared cycle start need not wait for the next cycle to get its
    // first step. With 10 ms frames, phases 0 to 4 start it at once and phase 5 (50 ms) doesn't.
    const bool startsEarly = note.frames == 1 && (double) phase * timing.frameMs < earlyStartMs;

    for (int step = 0; step < settings.steps; ++step)
    {
        // Tests for equality, so a step fires in one block of the cycle, and steps that round to
        // the same frame fire together.
        if (phase != timing.stepFrames[(size_t) step] && ! (step == 0 && startsEarly))
            continue;

        // Note 60 in C Ionian gets a major chord: 84, 88, 91, 96, 100 and 103. From note 104 up,
        // even the first step lies above 127.
        const int pitch = note.pitch + stepInterval (quality, step) + arpeggioOffset;
        if (! isMidiPitch (pitch))
            continue;

        // A note still sounding on this pitch starts again.
        TarvexFrame::removeNote (outputFrame.notes, arpeggioChannel, pitch);
        // The newest source owns the pitch: when an earlier source ends, its number is no longer
        // found here and the note plays on.
        sourcePitch[(size_t) pitch] = note.pitch;
        addOutputNoteBeforeRefresh (arpeggioChannel, pitch, false, (float) note.velocity());
    }
}

void ArpeggiatorProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    applyRequestedOutputClear();

    if (frame == nullptr)
        return;

    const auto& input = *frame;
    const auto settings = loadSettings();
    const auto timing = timingFor (settings.steps, settings.tempo, (double) input.frameDuration);

    // previousNoteKeys still holds the last block's notes at this point; collecting this block's
    // keys first would overwrite them.
    const auto& ended = findEndedNotes (input);
    TarvexFrame::collectNoteKeys (input, previousNoteKeys);
    copyFrameData (input);

    // Comes before the firing, or it would remove notes just fired from the same input pitch, as
    // when a pitch ends on one channel and starts on another.
    releaseArpeggiosOf (ended);

    if (timing.running)
        for (const auto& note : input.notes)
            if (isMidiPitch (note.pitch))
                fireSteps (note, settings, timing);

    // An output note gets its own pitch and latest level back, so it holds its level whatever its
    // source does.
    for (auto& note : outputFrame.notes)
        note.updateLevel (note.currentPitch(), note.levelHistory.latest(), input.frameDuration);

    // Without a tempo the clock waits at the start of its cycle.
    clockCounter = timing.running && clockCounter + 1 < timing.periodFrames ? clockCounter + 1 : 0;
}

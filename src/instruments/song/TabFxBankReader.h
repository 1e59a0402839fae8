#pragma once

// Reads the sample bank record of a .tabfx file's data section (after its track number): the
// bank's gain, its sound and groove records (key and velocity ranges, loops, tuning, groove
// positions) and its audio, one Ogg Vorbis stream that is decoded into the sounds and grooves in
// order. Counts and lengths are checked against what is left of the file and against the audio
// before anything is allocated; loop points are brought inside their sound. A bank that cannot be
// read refuses the whole file (TabFxCursor::Refusal); audio that does not open as Ogg Vorbis
// leaves the sounds and grooves without samples.
//
// Threads: message thread (allocates, decodes Ogg Vorbis).

#include "instruments/samples/SampleBank.h"
#include "instruments/song/TabFxCursor.h"

#include <set>

class TabFxBankReader
{
public:
    /** The longest sound or groove (samples): about six minutes at 44.1 kHz. */
    static constexpr int maxSoundSamples = 1 << 24;

    /** The most decoded sample values (frames times channels) one bank may hold. */
    static constexpr juce::int64 maxBankValues = (juce::int64) 1 << 28;

    /** The bank that starts at the cursor; stereoSounds chooses StereoSound over MonoSound. */
    static SampleBank::Ptr read (TabFxCursor& input, bool stereoSounds);

private:
    TabFxBankReader (TabFxCursor& input, bool stereoSounds);

    /** One sound record as the file gives it, before it becomes a sound or a groove. */
    struct SoundRecord
    {
        int32_t length = 0;
        std::set<int32_t> positions;
        int32_t channel = 0, lowKey = 0, highKey = 0, rootKey = 0, lowVelocity = 0, highVelocity = 0;
        int32_t loopStart = 0, loopEnd = 0, tuneCents = 0, auxValue = 0;
    };

    SampleBank::Ptr readBank();
    SoundRecord readSoundRecord();
    void addToBank (SampleBank& bank, const SoundRecord& record);
    void decode (SampleBank& bank);

    TabFxCursor& in;
    const bool stereo;
};

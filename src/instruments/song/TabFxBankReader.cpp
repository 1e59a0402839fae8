/*
 * Builds a SampleBank from one bank record, moving the caller's cursor past it. readBank takes the
 * gain and the two counts, then the sound records, the groove records and the tagged audio bytes,
 * and decode fills the finished lists from that audio. The records carry lengths but no offsets,
 * so the order of the bank's lists decides which stretch of audio each entry gets. A refusal
 * thrown on the way leaves through read to its caller, and the half-built bank is released.
 */
#include "instruments/song/TabFxBankReader.h"

#include "instruments/samples/MonoSound.h"
#include "instruments/samples/StereoSound.h"
#include "instruments/song/TabFxTags.h"

#include <cmath>

namespace Tags = TabFxTags;

namespace
{
constexpr int numMarkedChannels = 7;      // channels 1 to 7 get the open low key rule
// Four bytes of length and one of end tag, for a record without any other tags.
constexpr size_t minSoundRecordBytes = 5; // its length and its end tag
} // namespace

SampleBank::Ptr TabFxBankReader::read (TabFxCursor& input, bool stereoSounds)
{
    TabFxBankReader reader (input, stereoSounds);
    return reader.readBank();
}

TabFxBankReader::TabFxBankReader (TabFxCursor& input, bool stereoSounds)
    : in (input),
      stereo (stereoSounds)
{
}

SampleBank::Ptr TabFxBankReader::readBank()
{
    SampleBank::Ptr bank = new SampleBank();
    const auto gain = in.readFloat();
    // An infinite or NaN gain becomes 1; other values, zero and negative ones included, are kept
    // as given.
    bank->gain = std::isfinite (gain) ? gain : 1.0f;

    const auto soundCount = in.readInt32();
    const auto grooveCount = in.readInt32();
    const auto records = (juce::int64) soundCount + (juce::int64) grooveCount;

    // The counts are added as 64-bit values, so two large ones cannot overflow. With 3 sounds and
    // 1 groove, at least 4 * 5 = 20 bytes must be left; a smaller remainder is refused before the
    // record loops start.
    if (soundCount < 0 || grooveCount < 0 || records * (juce::int64) minSoundRecordBytes > (juce::int64) in.remaining())
        TabFxCursor::refuse ("a sample bank of " + juce::String (soundCount) + " sounds and "
                             + juce::String (grooveCount) + " grooves with "
                             + juce::String ((juce::int64) in.remaining()) + " bytes left");

    // Collected first instead of going straight into the bank, because the low key rule below has
    // to compare all of them.
    std::vector<SoundRecord> sounds;
    for (int32_t i = 0; i < soundCount; ++i)
        sounds.push_back (readSoundRecord());

    // On each channel 1 to 7 the first sound with the lowest key reaches down to key 0.
    for (int channel = 1; channel <= numMarkedChannels; ++channel)
    {
        // The strict comparison keeps the earlier sound on a tie: of low keys 40, 40 and 52 the
        // first 40 becomes 0. The root key stays, so only the range grows, not the tuning.
        SoundRecord* lowest = nullptr;
        for (auto& sound : sounds)
            if (sound.channel == channel && sound.positions.empty()
                && (lowest == nullptr || sound.lowKey < lowest->lowKey))
                lowest = &sound;

        if (lowest != nullptr)
            lowest->lowKey = 0;
    }

    for (const auto& sound : sounds)
        addToBank (*bank, sound);

    for (int32_t i = 0; i < grooveCount; ++i)
        addToBank (*bank, readSoundRecord());

    bool hasData = false;

    // Audio split over several data records is joined in file order before decoding. Other tags
    // are passed over as a single byte, so a new tag that carries a value needs its own branch to
    // consume it.
    for (int tag = in.readInt8(); tag != Tags::end; tag = in.readInt8())
    {
        if (tag == Tags::Bank::data)
        {
            const auto block = in.readBlock();
            bank->data.append (block->getData(), block->getSize());
            hasData = true;
        }
    }

    // Has to come after all records are in the bank, since their lengths say how the audio is
    // divided. A bank without audio bytes skips this and its length checks.
    if (hasData && bank->data.getSize() > 0)
        decode (*bank);

    return bank;
}

// Reads tags until the end tag. Positions, keys and velocities build up over repeated tags; for
// the others the last one counts.
TabFxBankReader::SoundRecord TabFxBankReader::readSoundRecord()
{
    SoundRecord record;
    record.length = in.readInt32();

    // A length of zero or more is also what the loop limits at the end of this method rely on.
    if (record.length < 0 || record.length > maxSoundSamples)
        TabFxCursor::refuse ("a sound of " + juce::String (record.length) + " samples (at most "
                             + juce::String (maxSoundSamples) + ")");

    for (int tag = in.readInt8(); tag != Tags::end; tag = in.readInt8())
    {
        switch (tag)
        {
            // The set sorts the positions and drops duplicates; a single one is enough to make the
            // record a groove.
            case Tags::Sound::position:
                record.positions.insert (in.readInt32());
                break;
            case Tags::Sound::channel:
                record.channel = in.readInt8();
                break;

            case Tags::Sound::key:
            {
                // Zero means "not set yet" in the three key fields, so keys of zero or below are
                // raised to 1.
                const int key = juce::jmax (1, (int) in.readInt8());
                for (auto* unset : { &record.lowKey, &record.highKey, &record.rootKey })
                    if (*unset == 0)
                        *unset = key;

                // A key that widens the range pushes the old edge into the root, and one inside
                // the range becomes the root. Three different keys thus give low, root and high in
                // whatever order they come: 40, 52, 45 goes from 40/40/40 to low 40, root 40, high
                // 52, and then the root becomes 45.
                if (key < record.lowKey)
                {
                    record.rootKey = record.lowKey;
                    record.lowKey = key;
                }
                else if (key > record.highKey)
                {
                    record.rootKey = record.highKey;
                    record.highKey = key;
                }
                else
                {
                    record.rootKey = key;
                }
                break;
            }

            case Tags::Sound::velocity:
            {
                // Raised to 1 for the same reason as the key. Velocities 80 and then 30 give the
                // range 30 to 80.
                const int velocity = juce::jmax (1, (int) in.readInt8());
                if (record.lowVelocity == 0)
                    record.lowVelocity = velocity;
                if (record.highVelocity == 0)
                    record.highVelocity = velocity;
                record.lowVelocity = juce::jmin (record.lowVelocity, velocity);
                record.highVelocity = juce::jmax (record.highVelocity, velocity);
                break;
            }

            case Tags::Sound::loop:
                record.loopStart = in.readInt32();
                record.loopEnd = in.readInt32();
                break;

            case Tags::Sound::tuneCents:
                record.tuneCents = in.readInt8();
                break;

            case Tags::Sound::keyRange:
            {
                // The file's order is root, low, high, and the three replace what earlier key tags
                // gathered. A low key above the high one is lowered to it: low 70 with high 64
                // gives 64 to 64.
                record.rootKey = in.readInt8();
                const int low = in.readInt8();
                record.highKey = in.readInt8();
                record.lowKey = juce::jmin (low, record.highKey);
                break;
            }

            case Tags::Sound::auxValue:
                record.auxValue = in.readInt32();
                break;
            default:
                break;
        }
    }

    // Loop points stay inside the sound; a loop start beyond its end plays no loop.
    record.loopEnd = juce::jlimit (0, record.length, record.loopEnd);
    // Uses the loop end just limited, so the end must be done first. In a sound of 1000 samples a
    // loop from 1200 to 1500 becomes 1000 to 1000, which is empty.
    record.loopStart = juce::jlimit (0, record.loopEnd, record.loopStart);
    return record;
}

void TabFxBankReader::addToBank (SampleBank& bank, const SoundRecord& record)
{
    // The positions decide the kind, not the count the record was read under. A groove takes over
    // only positions and length.
    if (! record.positions.empty())
    {
        Groove::Ptr groove = new Groove();
        groove->positions = record.positions;
        groove->length = record.length;
        bank.grooves.push_back (groove);
        return;
    }

    Sampler::Sound::Ptr sound;
    if (stereo)
        sound = new StereoSound();
    else
        sound = new MonoSound();

    sound->numSamples = record.length;
    sound->channel = record.channel;
    sound->lowKey = record.lowKey;
    sound->highKey = record.highKey;
    sound->rootKey = record.rootKey;
    sound->lowVelocity = record.lowVelocity;
    sound->highVelocity = record.highVelocity;
    sound->loopStart = record.loopStart;
    sound->loopEnd = record.loopEnd;
    sound->tuneCents = record.tuneCents;
    sound->auxValue = record.auxValue;
    bank.sounds.push_back (sound);
}

void TabFxBankReader::decode (SampleBank& bank)
{
    // The stream reads bank.data in place without a copy, so the data must not change while the
    // reader lives. If opening fails, createReaderFor deletes the stream.
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatReader> reader (
        ogg.createReaderFor (new juce::MemoryInputStream (bank.data, false), true));

    // Audio that does not open leaves the sounds and grooves without samples.
    if (reader == nullptr || reader->numChannels == 0 || ! (reader->sampleRate > 0.0))
        return;

    // Needs 64 bits: 128 sounds of the greatest length, 1 << 24 samples, already exceed an int.
    juce::int64 total = 0;
    for (const auto& sound : bank.sounds)
        total += sound->numSamples;
    for (const auto& groove : bank.grooves)
        total += groove->length;

    // Audio longer than the sum is accepted and its tail stays unread.
    if (total > reader->lengthInSamples)
        TabFxCursor::refuse ("the sample bank's sounds and grooves last " + juce::String (total)
                             + " samples, its audio " + juce::String (reader->lengthInSamples));

    // Checked before sample buffers are allocated; with two channels the limit is 1 << 27 frames.
    if (total * (juce::int64) reader->numChannels > maxBankValues)
        TabFxCursor::refuse ("the sample bank's audio is too long");

    // Runs on through both loops, sounds first. Sounds of 1000 and 500 samples and a groove of
    // 2000 are read from 0, 1000 and 1500.
    juce::int64 start = 0;

    for (auto& sound : bank.sounds)
    {
        const int length = sound->numSamples;
        sound->sampleRate = reader->sampleRate;
        sound->readSamples (*reader, start, length);
        start += length;
    }

    for (auto& groove : bank.grooves)
    {
        auto audio = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, groove->length);
        // AudioBuffer does not zero its memory when it is made.
        audio->clear();
        reader->read (audio.get(), 0, groove->length, start, true, true);
        groove->setAudio (std::move (audio));
        start += groove->length;
    }
}
